#pragma once

#include <string>
#include <string_view>

namespace filter {

// A command-line argument in double quotes, made safe to print on a
// terminal, which would act on control characters in it: a line feed, a
// tab, a backslash and a double quote read \n, \t, \\ and \"; every other
// control character (C0, DEL, and C1 in its UTF-8 form), every bidi
// formatting character (which would turn the rest of the line around) and
// every byte that is not part of valid UTF-8 reads \xHH, a byte at a time.
// Printable UTF-8, such as a name with accents, is kept as it is.
std::string QuotedArgument(std::string_view argument);

// Appends each byte as \xHH, with upper-case digits.
void AppendHexEscapes(std::string& out, std::string_view bytes);

}  // namespace filter
