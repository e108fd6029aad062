/*
 * Builds the message texts for errors and hints from two constant tables whose rows are found by
 * using the enum value as an index. ErrorText and HintText each pick a row and hand its pattern to
 * AppendExpanded, which walks it once and calls back for every "%" and letter; the two callbacks
 * differ in the letters they know. ErrorText puts the group's prefix first, while hint texts have
 * none. The lookups make no range check and rely on compile-time checks of the row order. No state
 * changes between calls, so they can be made in any order.
 */
#include "filter/report/error_texts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "filter/png/big_endian.h"
#include "filter/report/errno_text.h"
#include "filter/report/quoted_argument.h"

namespace filter {
namespace {

using enum ErrorKind;
using enum ErrorGroup;
using enum ErrorOrigin;

// A new kind needs its row at the position of its enum value. A pattern has no escape for a
// literal "%", and may use "%d" and "%m" at most twice together, since the detail carries two
// numbers.
constexpr std::array<ErrorTextEntry, kErrorKindCount> kTable = {{
    {kNotPng, kFormat, kDecoder, "not a PNG file"},
    {kChunkOutOfOrder, kFormat, kDecoder, "chunk out of order"},
    {kBadIhdrLength, kFormat, kDecoder, "bad IHDR length"},
    {kInvalidInterlaceMethod, kFormat, kDecoder, "invalid interlace method"},
    {kNonPositiveDimension, kFormat, kDecoder, "non-positive dimension"},
    {kBadPlteLength, kFormat, kDecoder, "bad PLTE length"},
    {kPlteColorTypeMismatch, kFormat, kDecoder, "PLTE, color type mismatch"},
    {kBadTrnsLength, kFormat, kDecoder, "bad tRNS length"},
    {kTrnsColorTypeMismatch, kFormat, kDecoder, "tRNS, color type mismatch"},
    {kNotEnoughPixelData, kFormat, kDecoder, "not enough pixel data"},
    {kBadFilterType, kFormat, kDecoder, "bad filter type"},
    {kTooMuchPixelData, kFormat, kDecoder, "too much pixel data"},
    {kInvalidChecksum, kFormat, kDecoder, "invalid checksum"},
    {kBadIendLength, kFormat, kDecoder, "bad IEND length"},
    {kBadChunkLength, kFormat, kDecoder, "Bad chunk length: %d"},
    {kCompressionMethod, kUnsupported, kDecoder, "compression method"},
    {kFilterMethod, kUnsupported, kDecoder, "filter method"},
    {kDimensionOverflow, kUnsupported, kDecoder, "dimension overflow"},
    {kBitDepthColorType, kUnsupported, kDecoder, "bit depth %d, color type %d"},
    {kUnexpectedEof, kOwn, kDecoder, "unexpected EOF"},
    {kZlibInvalidHeader, kOwn, kDecoder, "zlib: invalid header"},
    {kZlibInvalidDictionary, kOwn, kDecoder, "zlib: invalid dictionary"},
    {kZlibInvalidChecksum, kOwn, kDecoder, "zlib: invalid checksum"},
    {kFlateCorruptInput, kOwn, kDecoder, "flate: corrupt input before offset %d"},
    {kInvalidImageSize, kFormat, kEncoder, "invalid image size: %dx%d"},
    {kReadFailed, kOwn, kStreams, "read /dev/stdin: %m"},
    {kWriteFailed, kOwn, kStreams, "write /dev/stdout: %m"},
    {kWriteEnded, kOwn, kStreams, "write /dev/stdout: unexpected EOF"},
    {kStdoutIsTerminal, kOwn, kStreams,
     "write /dev/stdout: refusing to write a PNG image to a terminal"},
    {kStdinIsTerminal, kOwn, kStreams,
     "read /dev/stdin: refusing to read a PNG image from a terminal"},
    {kUnexpectedArgument, kOwn, kCommandLine,
     "unexpected argument %q: the image is read from standard input"},
}};

// One row for every hint. In the pattern "%p" stands for the program's name,
// "%f" for the format's, "%x" for its extension, "%c" for the chunk type (its
// four letters, or in quotes with each byte that is not a letter as \xHH).
struct HintEntry {
  // Read only by the order check below; HintText finds a row by its position.
  Hint hint;
  std::string_view pattern;
};

// kHintCount is derived from kCorruptCompressedData, so a hint declared after that one would be
// indexed past the end of this array unless the count is changed with it.
constexpr std::array<HintEntry, kHintCount> kHints = {{
    {Hint::kEmptyInput, "standard input was empty"},
    {Hint::kCutShort, "the input ends before the image does: the file is cut short"},
    {Hint::kOtherFormat,
     "standard input holds %f, not a PNG one; convert it first, as in: "
     "convert input.%x png:- | %p > output.png"},
    {Hint::kNetpbmFormat,
     "standard input holds %f, a netpbm format, not PNG; convert it first, as in: "
     "pnmtopng input.%x | %p > output.png"},
    {Hint::kManualPage, "%p takes no options; its manual page tells what it does: man %p"},
    {Hint::kDashForStandardInput,
     "standard input is already where the image is read from; leave out the \"-\": "
     "%p < input.png > output.png"},
    {Hint::kChecksumOfDroppedChunk,
     "the CRC of the %c chunk does not match its data; %c is an ancillary chunk, which the "
     "output would have dropped anyway"},
    {Hint::kChecksumOfKeptChunk,
     "the CRC of the %c chunk does not match its data: the file is damaged"},
    {Hint::kCorruptCompressedData, "the compressed image data is corrupt: the file is damaged"},
}};

// Also catches a forgotten row: std::array fills the missing tail with zeros, so the last row's
// kind would be 0 instead of its index and the build stops.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].kind) != i) return false;
  }
  return true;
}
static_assert(InKindOrder(), "the table is indexed by kind");

constexpr bool InHintOrder() {
  for (std::size_t i = 0; i < kHints.size(); ++i) {
    if (static_cast<std::size_t>(kHints[i].hint) != i) return false;
  }
  return true;
}
static_assert(InHintOrder(), "the hints are indexed by hint");

// Compares ASCII ranges directly, so the result does not depend on the locale, and bytes from 0x80
// up fail whether char is signed or not.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A chunk type as its four letters. A type is four ASCII letters, so any
// other byte in one is shown as \xHH, and the whole in quotes: printed as it
// is, it could be a control or a bidi formatting character.
std::string ChunkName(uint32_t type) {
  uint8_t bytes[4];
  // The most significant byte goes first, which gives the letters in file order: 0x49444154
  // becomes "IDAT".
  StoreBig32(bytes, type);
  const std::string as_is(std::begin(bytes), std::end(bytes));
  if (std::ranges::all_of(as_is, IsLetter)) return as_is;
  std::string name = "\"";
  for (const char c : as_is) {
    if (IsLetter(c)) {
      name += c;
    } else {
      // Escapes one byte at a time, so letters around it stay readable: 0x49440A54 becomes
      // "ID\x0AT", quotes included.
      AppendHexEscapes(name, {&c, 1});
    }
  }
  name += '"';
  return name;
}

// Appends pattern to text, each "%" and the letter after it replaced by what
// expand(text, letter) appends; a "%" that ends the pattern stands for itself.
template <class Expand>
void AppendExpanded(std::string& text, std::string_view pattern, Expand expand) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The second test keeps the read of the following letter inside the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    // Steps over the letter too, so in "%dx%d" the "x" is copied as plain text: 640 and 480 give
    // "640x480". Only the pattern is scanned, so a "%" inside inserted text is never expanded.
    expand(text, pattern[++i]);
  }
}

}  // namespace

// A group without a case here would get an empty prefix, as kOwn does.
std::string_view PrefixOf(ErrorGroup group) {
  switch (group) {
    case kFormat:
      return kFormatPrefix;
    case kUnsupported:
      return kUnsupportedPrefix;
    case kOwn:
      break;
  }
  return {};
}

// The span points into static storage and stays valid for the whole run.
std::span<const ErrorTextEntry> ErrorTextTable() {
  return kTable;
}

std::string HintText(Hint hint, const HintDetail& detail) {
  const std::string_view pattern = kHints[static_cast<std::size_t>(hint)].pattern;
  std::string text;
  AppendExpanded(text, pattern, [&detail](std::string& out, char letter) {
    switch (letter) {
      case 'p':
        out += detail.program;
        break;
      case 'f':
        out += detail.format;
        break;
      case 'x':
        out += detail.extension;
        break;
      // Takes "%c" and also any letter not listed above, so a mistyped letter in a hint shows the
      // chunk type.
      default:
        out += ChunkName(detail.chunk_type);
    }
  });
  return text;
}

std::string ErrorText(ErrorKind kind, const ErrorDetail& detail) {
  const ErrorTextEntry& entry = kTable[static_cast<std::size_t>(kind)];
  const int64_t numbers[] = {detail.first, detail.second};
  // Shared by all callbacks of one call: "%d" and "%m" each consume a number, "%q" consumes none.
  // With first 3 and second 2, "bit depth %d, color type %d" reads "bit depth 3, color type 2".
  std::size_t next = 0;
  std::string text(PrefixOf(entry.group));
  AppendExpanded(text, entry.pattern, [&](std::string& out, char letter) {
    switch (letter) {
      case 'q':
        out += QuotedArgument(detail.argument);
        break;
      case 'm':
        // The detail holds 64-bit numbers, while an errno is an int.
        out += ErrnoText(static_cast<int>(numbers[next++]));
        break;
      default:
        out += std::to_string(numbers[next++]);
    }
  });
  return text;
}

}  // namespace filter
