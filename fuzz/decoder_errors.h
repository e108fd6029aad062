#pragma once

#include "filter/error.h"

namespace fuzz {

// Whether error is one that the decoder may give: of a kind whose row of the
// error-text table names the decoder as its origin, with a detail the
// decoder's checks allow, and plain or behind the end-of-data check's prefix
// once, never twice. An error's text is always made from the table, so
// beyond that prefix there is no text to check.
bool IsDecoderError(const filter::Error& error);

}  // namespace fuzz
