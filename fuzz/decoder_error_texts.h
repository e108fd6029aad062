#pragma once

#include <string_view>

namespace fuzz {

// Whether text is one that the decoder may give: a datastream or unsupported
// feature detail with its prefix, an error of the input, zlib or DEFLATE
// layer, or one of these behind the prefix that the end-of-data check adds;
// the decoder's rows of the error-text table say which they are.
bool IsDecoderErrorText(std::string_view text);

}  // namespace fuzz
