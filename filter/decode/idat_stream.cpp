#include "filter/decode/idat_stream.h"

#include <algorithm>
#include <cstring>

#include "filter/image/memory_size.h"
#include "filter/png/chunk_types.h"

namespace filter {
namespace {

// The stream's own row buffer holds at least this much besides the window,
// so that it slides rarely and stays in cache.
constexpr std::size_t kRowBufferRoom = 256 * 1024;

}  // namespace

IdatStream::IdatStream(ChunkReader& chunks, uint32_t first_length)
    : chunks_(chunks), untaken_(first_length) {}

// Enters IDAT chunks until one has data left. A failure stays pending.
Status IdatStream::ReachUntakenData() {
  if (pending_) return *pending_;
  while (untaken_ == 0) {
    if (Status s = EnterNextChunk(); !s) {
      pending_ = s.error();
      return s;
    }
  }
  return {};
}

// At least one byte of the current chunk, at most out.size(). An end of the
// input or a failed read stays pending.
Expected<std::size_t> IdatStream::ReadChunkData(std::span<uint8_t> out) {
  Expected<std::size_t> n =
      chunks_.ReadSomeData(out.first(std::min<std::size_t>(out.size(), untaken_)));
  if (!n || *n == 0) {
    pending_ = n ? Error(ErrorKind::kUnexpectedEof) : n.error();
    return *pending_;
  }
  untaken_ -= static_cast<uint32_t>(*n);
  return n;
}

// Fills the read-ahead up to the smaller of its size and the rest of the
// chunk, so that what is taken never depends on how the input arrives.
Status IdatStream::Refill() {
  if (Status s = ReachUntakenData(); !s) return s;
  ahead_begin_ = ahead_end_ = 0;
  const std::size_t target = std::min<std::size_t>(sizeof ahead_, untaken_);
  while (ahead_end_ < target) {
    Expected<std::size_t> n =
        ReadChunkData(std::span<uint8_t>(ahead_ + ahead_end_, target - ahead_end_));
    if (!n) {
      if (ahead_end_ == 0) return n.error();
      break;
    }
    ahead_end_ += *n;
  }
  return {};
}

// The current chunk is used up: check it and move on to the next IDAT chunk.
Status IdatStream::EnterNextChunk() {
  if (Status s = chunks_.CheckCrc(); !s) return s;
  Expected<ChunkHeader> header = chunks_.ReadHeader();
  if (!header) return header.error();
  if (header->type != kIDAT) return Error(ErrorKind::kNotEnoughPixelData);
  untaken_ = header->length;
  return {};
}

// With no room for output the zlib stream goes no further than its header
// and dictionary identifier.
Status IdatStream::ReadZlibHeader() {
  return InflateAtLeast(1, nullptr, nullptr).status;
}

// The filtered rows start `gap` bytes after the first stored row, so row
// y's filtered bytes begin y + gap bytes after its place: with gap at
// least a row, a row never overwrites its own filtered bytes, nor any not
// yet read; with gap at least the window, the unfiltered rows stay more
// than 32 KiB behind the inflater's write position, out of reach of its
// matches. The filtered rows take a byte a row for their filter types, and
// one byte more, which Finish asks the inflater for.
std::size_t IdatStream::InPlaceSpare(std::size_t row_bytes, std::size_t height) {
  const std::size_t gap = std::max(row_bytes, Inflater::kWindowSize);
  return MemorySize(uint64_t{gap} + height + 1);
}

void IdatStream::SetRowsInPlace(std::span<uint8_t> rows_and_spare, std::size_t row_bytes,
                                std::size_t height) {
  const std::span<uint8_t> area = rows_and_spare.last(height * (row_bytes + 1) + 1);
  area_begin_ = read_ = write_ = area.data();
  area_end_ = area.data() + area.size();
}

void IdatStream::SetRowBuffer(std::size_t longest_row) {
  const std::size_t size = 2 * Inflater::kWindowSize + std::max(kRowBufferRoom, longest_row);
  own_buffer_ = std::make_unique_for_overwrite<uint8_t[]>(size);
  area_begin_ = read_ = write_ = own_buffer_.get();
  area_end_ = own_buffer_.get() + size;
}

// Slides the own buffer's contents to its front when the row would not fit
// or the room ahead has grown short, keeping the unread bytes and the
// window. The buffer holds two windows and a row, so afterwards both the
// row and a window's worth of room fit.
void IdatStream::MakeRoom(std::size_t n) {
  // Rows in the image's own memory all fit where they land: nothing slides.
  if (!own_buffer_) return;
  const auto room_for_row = static_cast<std::size_t>(area_end_ - read_);
  if (room_for_row >= n && static_cast<std::size_t>(area_end_ - write_) >= Inflater::kWindowSize)
    return;
  const std::size_t history = std::min<std::size_t>(Inflater::kWindowSize, write_ - area_begin_);
  uint8_t* const keep = std::min(read_, write_ - history);
  const auto kept = static_cast<std::size_t>(write_ - keep);
  std::memmove(area_begin_, keep, kept);
  read_ -= keep - area_begin_;
  write_ = area_begin_ + kept;
}

// More compressed bytes for the inflater: the read-ahead refilled, or the
// bytes of a stored block of at least a read-ahead's size with nothing of it
// in hand, read straight into the output at out (their count is returned;
// 0 for the read-ahead).
Expected<std::size_t> IdatStream::TakeMoreInput(uint8_t* out, uint8_t* out_end) {
  const std::size_t stored =
      std::min<std::size_t>(zlib_.StoredBytesWanted(), static_cast<std::size_t>(out_end - out));
  if (stored < sizeof ahead_) {
    if (Status s = Refill(); !s) return s.error();
    return 0;
  }
  if (Status s = ReachUntakenData(); !s) return s.error();
  return ReadChunkData(std::span<uint8_t>(out, stored));
}

IdatStream::Inflated IdatStream::InflateAtLeast(std::size_t wanted, uint8_t* out,
                                                uint8_t* out_end) {
  std::size_t produced = 0;
  // Stored bytes already in the output at out + produced, the next piece.
  std::size_t in_output = 0;
  for (;;) {
    uint8_t* const at = out + produced;
    const std::span<const uint8_t> piece =
        in_output > 0 ? std::span<const uint8_t>(at, in_output) : Ahead();
    const ZlibStream::Step step = zlib_.Inflate(piece, at, out_end);
    if (in_output == 0) ahead_begin_ += step.consumed;
    in_output = 0;
    produced += step.produced;
    switch (step.result) {
      case ZlibStream::Result::kEnded:
      case ZlibStream::Result::kOutputFull:
        return {produced, {}};
      case ZlibStream::Result::kFailed:
        return {produced, zlib_.failure()};
      case ZlibStream::Result::kNeedsInput: {
        if (produced >= wanted) return {produced, {}};
        Expected<std::size_t> taken = TakeMoreInput(out + produced, out_end);
        if (!taken) return {produced, taken.error()};
        in_output = *taken;
        break;
      }
    }
  }
}

Expected<const uint8_t*> IdatStream::ReadRow(std::size_t n) {
  while (static_cast<std::size_t>(write_ - read_) < n) {
    MakeRoom(n);
    const Inflated got =
        InflateAtLeast(n - static_cast<std::size_t>(write_ - read_), write_, area_end_);
    write_ += got.produced;
    if (static_cast<std::size_t>(write_ - read_) >= n) break;
    if (!got.status && got.status.error().Kind() != ErrorKind::kUnexpectedEof) {
      return got.status.error();
    }
    if (!got.status || got.produced == 0) return Error(ErrorKind::kNotEnoughPixelData);
  }
  const uint8_t* row = read_;
  read_ += n;
  return row;
}

Status IdatStream::Finish() {
  if (write_ > read_) return Error(ErrorKind::kTooMuchPixelData);
  // The one byte more that the rows' memory has room for.
  MakeRoom(1);
  const Inflated got = InflateAtLeast(1, write_, write_ + 1);
  if (got.produced > 0) return Error(ErrorKind::kTooMuchPixelData);
  if (!got.status) return got.status.error().AsEndOfData();
  if (untaken_ > 0) return Error(ErrorKind::kTooMuchPixelData);
  return chunks_.CheckCrc();
}

}  // namespace filter
