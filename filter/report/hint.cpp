#include "filter/report/hint.h"

#include <algorithm>

#include "filter/png/chunk_types.h"
#include "filter/report/error_texts.h"

namespace filter {
namespace {

using namespace std::string_view_literals;

// The formats most often handed to a PNG filter by mistake, by the bytes
// that open them ('?' stands for any byte, ' ' for any white space), and the
// hint that says how to convert them. The decoder reads only the eight bytes
// of a signature, which cannot show the "WEBP" of a WebP image: any RIFF
// file (WAV and AVI too) opens the same way.
struct Signature {
  std::string_view format;
  std::string_view extension;
  std::string_view bytes;
  Hint hint = Hint::kOtherFormat;
};
constexpr Signature kSignatures[] = {
    {"a JPEG image", "jpg", "\xFF\xD8\xFF"sv},
    {"a GIF image", "gif", "GIF8"sv},
    {"a RIFF file (such as a WebP image)", "webp", "RIFF"sv},
    {"a TIFF image", "tif", "II*\0"sv},
    {"a TIFF image", "tif", "MM\0*"sv},
    // A BMP file's size, then two reserved fields of zero.
    {"a BMP image", "bmp", "BM????\0\0"sv},
    // Netpbm's magic numbers, plain and raw, then white space.
    {"a PBM image", "pbm", "P1 "sv, Hint::kNetpbmFormat},
    {"a PGM image", "pgm", "P2 "sv, Hint::kNetpbmFormat},
    {"a PPM image", "ppm", "P3 "sv, Hint::kNetpbmFormat},
    {"a PBM image", "pbm", "P4 "sv, Hint::kNetpbmFormat},
    {"a PGM image", "pgm", "P5 "sv, Hint::kNetpbmFormat},
    {"a PPM image", "ppm", "P6 "sv, Hint::kNetpbmFormat},
    {"a PAM image", "pam", "P7 "sv, Hint::kNetpbmFormat},
};

bool IsWhiteSpace(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool Opens(std::span<const uint8_t> start, std::string_view bytes) {
  if (start.size() < bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '?') continue;
    if (bytes[i] == ' ' ? !IsWhiteSpace(start[i]) : start[i] != static_cast<uint8_t>(bytes[i])) {
      return false;
    }
  }
  return true;
}

// A PNG signature whose input then ran out: the end came inside the image.
bool EndedAfterSignature(const InputSeen& input) {
  return input.ended && std::ranges::equal(input.start, kPngSignature);
}

const Signature* SignatureOf(std::span<const uint8_t> start) {
  for (const Signature& signature : kSignatures) {
    if (Opens(start, signature.bytes)) return &signature;
  }
  return nullptr;
}

bool AsksForHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "--version";
}

// The output keeps what IHDR, PLTE, tRNS and IDAT say and nothing else: an
// ancillary chunk (a lower-case first letter) other than tRNS is dropped.
bool IsDroppedAnyway(uint32_t type) {
  constexpr uint32_t kAncillaryBit = uint32_t{0x20} << 24;
  return (type & kAncillaryBit) != 0 && type != kTRNS;
}

}  // namespace

std::optional<std::string> HintFor(const Error& error, std::string_view program,
                                   const InputSeen& input) {
  HintDetail detail{.program = program};
  switch (error.Kind()) {
    case ErrorKind::kUnexpectedEof:
      if (input.bytes == 0) return HintText(Hint::kEmptyInput, detail);
      if (EndedAfterSignature(input)) return HintText(Hint::kCutShort, detail);
      break;
    case ErrorKind::kNotEnoughPixelData:
      if (EndedAfterSignature(input)) return HintText(Hint::kCutShort, detail);
      break;
    case ErrorKind::kNotPng:
      if (const Signature* signature = SignatureOf(input.start)) {
        detail.format = signature->format;
        detail.extension = signature->extension;
        return HintText(signature->hint, detail);
      }
      break;
    case ErrorKind::kUnexpectedArgument:
      if (AsksForHelp(error.Detail().argument)) return HintText(Hint::kManualPage, detail);
      if (error.Detail().argument == "-") return HintText(Hint::kDashForStandardInput, detail);
      break;
    case ErrorKind::kInvalidChecksum:
      detail.chunk_type = error.Detail().chunk_type;
      return HintText(IsDroppedAnyway(detail.chunk_type) ? Hint::kChecksumOfDroppedChunk
                                                         : Hint::kChecksumOfKeptChunk,
                      detail);
    case ErrorKind::kFlateCorruptInput:
      return HintText(Hint::kCorruptCompressedData, detail);
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace filter
