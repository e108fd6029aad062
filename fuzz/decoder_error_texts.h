#pragma once

#include "filter/error.h"

namespace fuzz {

// Whether error is one that the decoder may give: a kind of the decoder's
// rows of the error-text table, with a detail its checks allow, and the text
// that the table makes of them, plain or as the end-of-data check reports it.
bool IsDecoderError(const filter::Error& error);

// Whether error's text is the end-of-data check's form of its kind's text.
bool IsAtEndOfData(const filter::Error& error);

}  // namespace fuzz
