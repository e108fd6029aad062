#include "filter/decode/decode_png.h"

#include <cstring>
#include <optional>
#include <utility>

#include "filter/decode/chunk_reader.h"
#include "filter/decode/image_format.h"
#include "filter/decode/row_decoder.h"
#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"

namespace filter {
namespace {

// How far the datastream has come; the order table below moves it on.
enum class ChunkStage { kStart, kHeader, kPalette, kTransparency, kData, kEnd };

enum class Action { kIhdr, kPlte, kTrns, kImageData, kIend, kSkip, kOutOfOrder };

// A chunk length is at most 2^31 - 1 in the PNG format; a skipped chunk
// that claims more is refused rather than read.
constexpr uint32_t kLongestSkippedChunk = 2147483647u;

// The order table: what a chunk of each type means in each stage. Types the
// decoder does not interpret are skipped everywhere, before IHDR included.
Action Dispatch(uint32_t type, ChunkStage stage, uint8_t color_type) {
  const auto either = [](bool accepted, Action action) {
    return accepted ? action : Action::kOutOfOrder;
  };
  switch (type) {
    case kIHDR:
      return either(stage == ChunkStage::kStart, Action::kIhdr);
    case kPLTE:
      return either(stage == ChunkStage::kHeader, Action::kPlte);
    case kTRNS:
      if (stage == ChunkStage::kStart) return Action::kOutOfOrder;
      if (color_type == kIndexed) return either(stage == ChunkStage::kPalette, Action::kTrns);
      if (color_type == kTruecolour) {
        return either(stage == ChunkStage::kHeader || stage == ChunkStage::kPalette, Action::kTrns);
      }
      return either(stage == ChunkStage::kHeader, Action::kTrns);
    case kIDAT:
      // The image data ends with the zlib stream, which may end before the
      // last IDAT chunk; the chunks after it only need their CRC.
      if (stage == ChunkStage::kData) return Action::kSkip;
      return either(stage == ChunkStage::kPalette || stage == ChunkStage::kTransparency ||
                        (stage == ChunkStage::kHeader && color_type != kIndexed),
                    Action::kImageData);
    case kIEND:
      return either(stage == ChunkStage::kData, Action::kIend);
    default:
      return Action::kSkip;
  }
}

bool AllowedDepth(uint8_t color_type, uint8_t depth) {
  switch (color_type) {
    case kGreyscale:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kTruecolour:
    case kGreyscaleAlpha:
    case kTruecolourAlpha:
      return depth == 8 || depth == 16;
    case kIndexed:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
      return false;
  }
}

class PngDecoder {
 public:
  explicit PngDecoder(ByteSource& stream) : chunks_(stream) {}

  Expected<DecodedImage> Decode() {
    if (Status s = ReadSignature(); !s) return s.error();
    while (stage_ != ChunkStage::kEnd) {
      Expected<ChunkHeader> header = chunks_.ReadHeader();
      if (!header) return header.error();
      if (Status s = ReadChunk(*header); !s) return s.error();
    }
    return std::move(*image_);
  }

 private:
  Status ReadSignature() {
    uint8_t signature[8];
    if (Status s = chunks_.ReadExact(signature); !s) return s;
    if (std::memcmp(signature, kPngSignature, 8) != 0) return Error(ErrorKind::kNotPng);
    return {};
  }

  Status ReadChunk(const ChunkHeader& chunk) {
    switch (Dispatch(chunk.type, stage_, header_.color_type)) {
      case Action::kIhdr:
        return ReadIhdr(chunk.length);
      case Action::kPlte:
        return ReadPlte(chunk.length);
      case Action::kTrns:
        return ReadTrns(chunk.length);
      case Action::kImageData:
        return ReadImageData(chunk.length);
      case Action::kIend:
        return ReadIend(chunk.length);
      case Action::kSkip:
        return Skip(chunk.length);
      case Action::kOutOfOrder:
        break;
    }
    return Error(ErrorKind::kChunkOutOfOrder);
  }

  Status ReadIhdr(uint32_t length) {
    stage_ = ChunkStage::kHeader;
    if (length != 13) return Error(ErrorKind::kBadIhdrLength);
    uint8_t data[13];
    if (Status s = chunks_.ReadData(data); !s) return s;
    if (data[10] != 0) return Error(ErrorKind::kCompressionMethod);
    if (data[11] != 0) return Error(ErrorKind::kFilterMethod);
    if (data[12] > 1) return Error(ErrorKind::kInvalidInterlaceMethod);
    const auto width = static_cast<int32_t>(LoadBig32(data));
    const auto height = static_cast<int32_t>(LoadBig32(data + 4));
    if (width <= 0 || height <= 0) return Error(ErrorKind::kNonPositiveDimension);
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >= (uint64_t{1} << 60)) {
      return Error(ErrorKind::kDimensionOverflow);
    }
    const uint8_t depth = data[8];
    const uint8_t color_type = data[9];
    if (!AllowedDepth(color_type, depth)) {
      return Error(ErrorKind::kBitDepthColorType, {depth, color_type});
    }
    header_ = {width, height, depth, color_type, data[12] == 1};
    return chunks_.CheckCrc();
  }

  Status ReadPlte(uint32_t length) {
    stage_ = ChunkStage::kPalette;
    const uint32_t n = length / 3;
    if (length % 3 != 0 || n < 1 || n > 256 || n > (uint32_t{1} << header_.bit_depth)) {
      return Error(ErrorKind::kBadPlteLength);
    }
    uint8_t data[768];
    if (Status s = chunks_.ReadData(std::span<uint8_t>(data, length)); !s) return s;
    switch (header_.color_type) {
      case kIndexed:
        for (uint32_t i = 0; i < n; ++i) {
          palette_.colours.entries[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
        }
        palette_.plte_entries = n;
        break;
      case kTruecolour:
      case kTruecolourAlpha:
        break;
      default:
        return Error(ErrorKind::kPlteColorTypeMismatch);
    }
    return chunks_.CheckCrc();
  }

  Status ReadTrns(uint32_t length) {
    stage_ = ChunkStage::kTransparency;
    switch (header_.color_type) {
      case kGreyscale:
        return ReadKey(length, 1);
      case kTruecolour:
        return ReadKey(length, 3);
      case kIndexed:
        return ReadPaletteAlpha(length);
      default:
        return Error(ErrorKind::kTrnsColorTypeMismatch);
    }
  }

  Status ReadKey(uint32_t length, uint32_t values) {
    if (length != 2 * values) return Error(ErrorKind::kBadTrnsLength);
    uint8_t data[6];
    if (Status s = chunks_.ReadData(std::span<uint8_t>(data, length)); !s) return s;
    for (uint32_t i = 0; i < values; ++i)
      key_.value[i] = LoadBig16(data + 2 * i);
    key_.present = true;
    return chunks_.CheckCrc();
  }

  Status ReadPaletteAlpha(uint32_t length) {
    if (length > 256) return Error(ErrorKind::kBadTrnsLength);
    uint8_t alpha[256];
    if (Status s = chunks_.ReadData(std::span<uint8_t>(alpha, length)); !s) return s;
    for (uint32_t i = 0; i < length; ++i)
      palette_.colours.entries[i].A = alpha[i];
    palette_.trns_entries = length;
    return chunks_.CheckCrc();
  }

  Status ReadImageData(uint32_t length) {
    stage_ = ChunkStage::kData;
    Expected<DecodedImage> image = DecodeImageData(chunks_, length, header_, key_, palette_);
    if (!image) return image.error();
    image_.emplace(std::move(*image));
    return {};
  }

  Status ReadIend(uint32_t length) {
    stage_ = ChunkStage::kEnd;
    if (length != 0) return Error(ErrorKind::kBadIendLength);
    return chunks_.CheckCrc();
  }

  Status Skip(uint32_t length) {
    if (length > kLongestSkippedChunk) return Error(ErrorKind::kBadChunkLength, {length});
    if (Status s = chunks_.SkipData(length); !s) return s;
    return chunks_.CheckCrc();
  }

  ChunkReader chunks_;
  ChunkStage stage_ = ChunkStage::kStart;
  ImageHeader header_;
  PaletteChunks palette_;
  TransparencyKey key_;
  std::optional<DecodedImage> image_;
};

}  // namespace

Expected<DecodedImage> DecodePng(ByteSource& stream) {
  return PngDecoder(stream).Decode();
}

}  // namespace filter
