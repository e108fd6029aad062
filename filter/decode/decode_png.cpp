#include "filter/decode/decode_png.h"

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

Status RefuseIf(bool wrong, ErrorKind kind) {
  if (wrong) return Error(kind);
  return {};
}

class PngDecoder {
 public:
  explicit PngDecoder(ByteSource& stream) : chunks_(stream) {}

  Expected<DecodedImage> Decode() {
    while (stage_ != ChunkStage::kEnd) {
      if (Status s = ReadChunk(); !s) return s.error();
    }
    return std::move(*image_);
  }

 private:
  // One chunk, its checks in their order: the type against the stage and
  // the length, before any data is read; then the data and what it says;
  // the CRC last, so an error in the data comes before a wrong CRC. The
  // image data reads its own chunks.
  Status ReadChunk() {
    Expected<ChunkHeader> chunk = chunks_.ReadHeader();
    if (!chunk) return chunk.error();
    const Action action = Dispatch(chunk->type, stage_, header_.color_type);
    if (action == Action::kImageData) return ReadImageData(chunk->length);
    if (Status s = Admit(action, chunk->length); !s) return s;
    // Admit leaves at most a full palette's bytes to hold; a skipped
    // chunk's data only passes through the CRC.
    uint8_t data[768];
    const std::span<uint8_t> bytes(data, action == Action::kSkip ? 0 : chunk->length);
    const Status read =
        action == Action::kSkip ? chunks_.SkipData(chunk->length) : chunks_.ReadData(bytes);
    if (!read) return read;
    if (Status s = Take(action, bytes); !s) return s;
    return chunks_.CheckCrc();
  }

  // The checks that need only the type and the length.
  Status Admit(Action action, uint32_t length) const {
    switch (action) {
      case Action::kIhdr:
        return RefuseIf(length != 13, ErrorKind::kBadIhdrLength);
      case Action::kPlte:
        return AdmitPlte(length);
      case Action::kTrns:
        return AdmitTrns(length);
      case Action::kIend:
        return RefuseIf(length != 0, ErrorKind::kBadIendLength);
      case Action::kSkip:
        if (length > kLongestSkippedChunk) return Error(ErrorKind::kBadChunkLength, {length});
        return {};
      case Action::kImageData:
      case Action::kOutOfOrder:
        break;
    }
    return Error(ErrorKind::kChunkOutOfOrder);
  }

  Status AdmitPlte(uint32_t length) const {
    const uint32_t n = length / 3;
    return RefuseIf(length % 3 != 0 || n < 1 || n > 256 || n > (uint32_t{1} << header_.bit_depth),
                    ErrorKind::kBadPlteLength);
  }

  Status AdmitTrns(uint32_t length) const {
    switch (header_.color_type) {
      case kGreyscale:
        return RefuseIf(length != 2, ErrorKind::kBadTrnsLength);
      case kTruecolour:
        return RefuseIf(length != 6, ErrorKind::kBadTrnsLength);
      case kIndexed:
        return RefuseIf(length > 256, ErrorKind::kBadTrnsLength);
      default:
        return Error(ErrorKind::kTrnsColorTypeMismatch);
    }
  }

  // What an admitted chunk's data says, and the stage it moves on to.
  Status Take(Action action, std::span<const uint8_t> data) {
    switch (action) {
      case Action::kIhdr:
        stage_ = ChunkStage::kHeader;
        return TakeIhdr(data);
      case Action::kPlte:
        stage_ = ChunkStage::kPalette;
        return TakePlte(data);
      case Action::kTrns:
        stage_ = ChunkStage::kTransparency;
        TakeTrns(data);
        return {};
      case Action::kIend:
        stage_ = ChunkStage::kEnd;
        return {};
      default:
        return {};
    }
  }

  Status TakeIhdr(std::span<const uint8_t> data) {
    if (data[10] != 0) return Error(ErrorKind::kCompressionMethod);
    if (data[11] != 0) return Error(ErrorKind::kFilterMethod);
    if (data[12] > 1) return Error(ErrorKind::kInvalidInterlaceMethod);
    const auto width = static_cast<int32_t>(LoadBig32(data.data()));
    const auto height = static_cast<int32_t>(LoadBig32(data.data() + 4));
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
    return {};
  }

  Status TakePlte(std::span<const uint8_t> data) {
    switch (header_.color_type) {
      case kIndexed:
        palette_.plte_entries = data.size() / 3;
        for (std::size_t i = 0; i < palette_.plte_entries; ++i) {
          palette_.colours.entries[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
        }
        return {};
      case kTruecolour:
      case kTruecolourAlpha:
        return {};
      default:
        return Error(ErrorKind::kPlteColorTypeMismatch);
    }
  }

  // AdmitTrns has let through only the colour types that have a key or a
  // palette.
  void TakeTrns(std::span<const uint8_t> data) {
    if (header_.color_type == kIndexed) {
      for (std::size_t i = 0; i < data.size(); ++i)
        palette_.colours.entries[i].A = data[i];
      palette_.trns_entries = data.size();
      return;
    }
    for (std::size_t i = 0; i < data.size() / 2; ++i)
      key_.value[i] = LoadBig16(data.data() + 2 * i);
    key_.present = true;
  }

  Status ReadImageData(uint32_t length) {
    stage_ = ChunkStage::kData;
    Expected<DecodedImage> image = DecodeImageData(chunks_, length, header_, key_, palette_);
    if (!image) return image.error();
    image_.emplace(std::move(*image));
    return {};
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
  // A fresh decoder for each call, so no palette, key or stage carries over from one image to the
  // next.
  return PngDecoder(stream).Decode();
}

}  // namespace filter
