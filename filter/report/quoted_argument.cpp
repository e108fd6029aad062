#include "filter/report/quoted_argument.h"

#include <cstddef>

namespace filter {
namespace {

// The length of the well-formed UTF-8 sequence that starts `bytes` (not
// empty), or 0 when it starts with none: no overlong forms, no surrogates,
// nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto at = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < second_low || at(1) > second_high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// U+0080 to U+009F: terminals read some of them (CSI, OSC) as the start of
// an escape sequence, like ESC.
bool IsC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// U+061C, U+200E-U+200F, U+202A-U+202E and U+2066-U+2069: the marks,
// embeddings, overrides and isolates that reorder what follows on a line.
bool IsBidiFormatting(std::string_view sequence) {
  if (sequence.size() == 2) return sequence == "\xD8\x9C";
  if (sequence.size() != 3 || sequence[0] != '\xE2') return false;
  const auto last = static_cast<unsigned char>(sequence[2]);
  if (sequence[1] == '\x80') return last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE);
  return sequence[1] == '\x81' && last >= 0xA6 && last <= 0xA9;
}

}  // namespace

void AppendHexEscapes(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

std::string QuotedArgument(std::string_view argument) {
  std::string out = "\"";
  while (!argument.empty()) {
    const std::size_t length = Utf8SequenceLength(argument);
    const std::string_view sequence = argument.substr(0, length == 0 ? 1 : length);
    argument.remove_prefix(sequence.size());
    const char c = sequence[0];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (length == 0 || IsC1Control(sequence) || IsBidiFormatting(sequence) ||
               static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
      AppendHexEscapes(out, sequence);
    } else {
      out += sequence;
    }
  }
  out += '"';
  return out;
}

}  // namespace filter
