// An argument is shown to the user in the error report, on a terminal: only
// printable UTF-8 may pass raw.

#include "filter/report/quoted_argument.h"

#include <gtest/gtest.h>

#include <string>

namespace filter {
namespace {

// Each case compares the whole result, surrounding quotes included. Bytes that may not pass are
// escaped one by one with two upper-case hex digits, while line feed and tab have short forms and
// carriage return does not. For the sequence cut short, E2 82 is escaped as two bytes, then the
// next E2 starts afresh and E2 82 AC passes raw as one character.
TEST(QuotedArgument, KeepsPrintableUtf8AndEscapesEverythingElse) {
  const struct {
    const char* name;
    // A std::string rather than a C string, because the case of C0 controls ends in a zero byte:
    // its explicit length of 4 keeps that byte, which a plain literal would lose.
    std::string argument;
    // Where escapes and raw bytes mix, the expected text is an ordinary literal with doubled
    // backslashes, since a raw literal could not spell the raw bytes in hex.
    std::string quoted;
  } cases[] = {
      {"a file name", "photo.png", R"("photo.png")"},
      {"the empty argument", "", R"("")"},
      {"spaces and letters of every length: e, CJK, an emoji",
       "my \xC3\xA9 \xE5\x86\x99 \xF0\x9F\x8C\xBC.png",
       "\"my \xC3\xA9 \xE5\x86\x99 \xF0\x9F\x8C\xBC.png\""},
      {"line feed and tab", "a\nb\tc", R"("a\nb\tc")"},
      {"quote and backslash", R"(say "hi" \ )", R"("say \"hi\" \\ ")"},
      {"an escape sequence that would clear the screen", "\x1B[2J", R"("\x1B[2J")"},
      {"other C0 controls and DEL", std::string("\r\x01\x7F\0", 4), R"("\x0D\x01\x7F\x00")"},
      {"C1 controls in UTF-8 (CSI, APC), but not the next character", "\xC2\x9B\xC2\x9F\xC2\xA0",
       "\"\\xC2\\x9B\\xC2\\x9F\xC2\xA0\""},
      {"a lone continuation byte and bytes never valid", "\x9B\xC0\xAF\xFF",
       R"("\x9B\xC0\xAF\xFF")"},
      {"a sequence cut short, then a whole one", "\xE2\x82\xE2\x82\xAC",
       "\"\\xE2\\x82\xE2\x82\xAC\""},
      {"overlong three- and four-byte forms", "\xE0\x9F\xBF\xF0\x8F\xBF\xBF",
       R"("\xE0\x9F\xBF\xF0\x8F\xBF\xBF")"},
      {"the smallest three- and four-byte forms", "\xE0\xA0\x80\xF0\x90\x80\x80",
       "\"\xE0\xA0\x80\xF0\x90\x80\x80\""},
      {"a surrogate, and the character before them", "\xED\xA0\x80\xED\x9F\xBF",
       "\"\\xED\\xA0\\x80\xED\x9F\xBF\""},
      {"U+10FFFF, and beyond it", "\xF4\x8F\xBF\xBF\xF4\x90\x80\x80",
       "\"\xF4\x8F\xBF\xBF\\xF4\\x90\\x80\\x80\""},
      {"a continuation byte that is not one", "\xC3(", R"("\xC3(")"},
      // Each would turn the rest of the line around on a bidi terminal.
      {"the bidi formatting characters",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9",
       R"("\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9")"},
      {"their neighbours: U+061B, U+200D, U+2010, U+2029, U+202F, U+2065, U+206A",
       "\xD8\x9B\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\"\xD8\x9B\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedArgument(c.argument), c.quoted) << c.name;
  }
}

}  // namespace
}  // namespace filter
