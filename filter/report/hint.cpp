#include "filter/report/hint.h"

#include "filter/png/chunk_types.h"
#include "filter/report/error_texts.h"

namespace filter {
namespace {

using namespace std::string_view_literals;

// The formats most often handed to a PNG filter by mistake, by the bytes
// that open them ('?' stands for any byte). The decoder reads only the eight
// bytes of a signature, so WebP is known by its RIFF container alone.
struct Signature {
  std::string_view format;
  std::string_view extension;
  std::string_view bytes;
};
constexpr Signature kSignatures[] = {
    {"a JPEG image", "jpg", "\xFF\xD8\xFF"sv},
    {"a GIF image", "gif", "GIF8"sv},
    {"a WebP image (a RIFF file)", "webp", "RIFF"sv},
    {"a TIFF image", "tif", "II*\0"sv},
    {"a TIFF image", "tif", "MM\0*"sv},
    // A BMP file's size, then two reserved fields of zero.
    {"a BMP image", "bmp", "BM????\0\0"sv},
};

bool Opens(std::span<const uint8_t> start, std::string_view bytes) {
  if (start.size() < bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '?' && start[i] != static_cast<uint8_t>(bytes[i])) return false;
  }
  return true;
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
      break;
    case ErrorKind::kNotPng:
      if (const Signature* signature = SignatureOf(input.start)) {
        detail.format = signature->format;
        detail.extension = signature->extension;
        return HintText(Hint::kOtherFormat, detail);
      }
      break;
    case ErrorKind::kUnexpectedArgument:
      if (AsksForHelp(error.Detail().argument)) return HintText(Hint::kManualPage, detail);
      break;
    case ErrorKind::kInvalidChecksum:
      detail.chunk_type = error.Detail().chunk_type;
      return HintText(IsDroppedAnyway(detail.chunk_type) ? Hint::kChecksumOfDroppedChunk
                                                         : Hint::kChecksumOfKeptChunk,
                      detail);
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace filter
