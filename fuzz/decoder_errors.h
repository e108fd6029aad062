#pragma once

#include "filter/error.h"

namespace fuzz {

// Whether error is one that the decoder may give: of a kind whose row of the
// error-text table names the decoder as its origin, with a detail the
// decoder's checks allow, and with the table's text for them, or that text
// behind the end-of-data check's prefix once, never twice, for a kind that
// the check can meet.
bool IsDecoderError(const filter::Error& error);

}  // namespace fuzz
