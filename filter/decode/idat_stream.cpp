#include "filter/decode/idat_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"

namespace filter {
namespace {

constexpr std::size_t kMinRowCapacity = 256 * 1024;

}  // namespace

IdatStream::IdatStream(ChunkReader& chunks, uint32_t first_length, std::size_t longest_row)
    : chunks_(chunks),
      untaken_(first_length),
      row_capacity_(std::max(kMinRowCapacity, longest_row)) {}

Expected<std::span<const uint8_t>> IdatStream::Buffered() {
  if (ahead_begin_ == ahead_end_) {
    if (Status s = Refill(); !s) return s.error();
  }
  return std::span<const uint8_t>(ahead_ + ahead_begin_, ahead_end_ - ahead_begin_);
}

// Fills the read-ahead up to the smaller of its size and the rest of the
// chunk, so that what is taken never depends on how the input arrives.
Status IdatStream::Refill() {
  if (read_error_) return *read_error_;
  while (untaken_ == 0) {
    if (Status s = EnterNextChunk(); !s) return s;
  }
  ahead_begin_ = ahead_end_ = 0;
  const std::size_t target = std::min<std::size_t>(sizeof ahead_, untaken_);
  while (ahead_end_ < target) {
    Expected<std::size_t> n =
        chunks_.ReadSomeData(std::span<uint8_t>(ahead_ + ahead_end_, target - ahead_end_));
    if (!n || *n == 0) {
      Error error = n ? Error(ErrorKind::kUnexpectedEof) : n.error();
      if (ahead_end_ == 0) return error;
      read_error_ = std::move(error);
      break;
    }
    ahead_end_ += *n;
    untaken_ -= static_cast<uint32_t>(*n);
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

Status IdatStream::ReadCompressed(std::span<uint8_t> out) {
  while (!out.empty()) {
    Expected<std::span<const uint8_t>> in = Buffered();
    if (!in) return in.error();
    const std::size_t n = std::min(out.size(), in->size());
    std::copy_n(in->data(), n, out.data());
    Consume(n);
    out = out.subspan(n);
  }
  return {};
}

Status IdatStream::ReadZlibHeader() {
  uint8_t header[2];
  if (Status s = ReadCompressed(header); !s) return s;
  const bool deflate = (header[0] & 0x0F) == 8;
  const bool window_ok = (header[0] >> 4) <= 7;
  if (!deflate || !window_ok || LoadBig16(header) % 31 != 0) {
    return Error(ErrorKind::kZlibInvalidHeader);
  }
  if (header[1] & 0x20) {
    uint8_t dictionary[4];
    if (Status s = ReadCompressed(dictionary); !s) return s;
    // Only the empty dictionary, whose Adler-32 is 1, is known.
    if (LoadBig32(dictionary) != 1) return Error(ErrorKind::kZlibInvalidDictionary);
    offset_ = sizeof dictionary;
  }
  return {};
}

// Runs the raw inflater until out is full, the DEFLATE data ends or an error
// turns up (kept in inflate_error_). Returns the number of bytes produced.
std::size_t IdatStream::RunInflater(std::span<uint8_t> out) {
  std::size_t produced = 0;
  while (produced < out.size()) {
    Expected<std::span<const uint8_t>> in = Buffered();
    if (!in) {
      inflate_error_ = in.error();
      break;
    }
    const Inflater::Step step = inflater_.InflateInto(*in, out.subspan(produced));
    Consume(step.consumed);
    offset_ += step.consumed;
    produced += step.produced;
    if (step.outcome == Inflater::Outcome::kEnded) {
      stage_ = Stage::kTrailer;
      break;
    }
    if (step.outcome == Inflater::Outcome::kCorrupt) {
      inflate_error_ = Error(ErrorKind::kFlateCorruptInput, {static_cast<int64_t>(offset_)});
      break;
    }
  }
  adler_ = libdeflate_adler32(adler_, out.data(), produced);
  return produced;
}

Status IdatStream::CheckTrailer() {
  uint8_t trailer[4];
  if (Status s = ReadCompressed(trailer); !s) return s;
  if (LoadBig32(trailer) != adler_) return Error(ErrorKind::kZlibInvalidChecksum);
  return {};
}

Expected<std::size_t> IdatStream::InflateSome(std::span<uint8_t> out) {
  if (stage_ == Stage::kData && !inflate_error_) {
    const std::size_t produced = RunInflater(out);
    if (produced > 0) return produced;
  }
  if (inflate_error_) return *inflate_error_;
  if (stage_ == Stage::kTrailer) {
    if (Status s = CheckTrailer(); !s) {
      inflate_error_ = s.error();
      return *inflate_error_;
    }
    stage_ = Stage::kEnded;
  }
  return std::size_t{0};
}

Expected<const uint8_t*> IdatStream::ReadRow(std::size_t n) {
  if (rows_end_ - rows_begin_ < n) {
    if (!rows_) rows_ = std::make_unique_for_overwrite<uint8_t[]>(row_capacity_);
    std::memmove(rows_.get(), rows_.get() + rows_begin_, rows_end_ - rows_begin_);
    rows_end_ -= rows_begin_;
    rows_begin_ = 0;
    while (rows_end_ < n) {
      Expected<std::size_t> got =
          InflateSome(std::span<uint8_t>(rows_.get() + rows_end_, row_capacity_ - rows_end_));
      if (!got && got.error().Kind() != ErrorKind::kUnexpectedEof) return got.error();
      if (!got || *got == 0) return Error(ErrorKind::kNotEnoughPixelData);
      rows_end_ += *got;
    }
  }
  const uint8_t* bytes = rows_.get() + rows_begin_;
  rows_begin_ += n;
  return bytes;
}

Status IdatStream::Finish() {
  if (rows_begin_ < rows_end_) return Error(ErrorKind::kTooMuchPixelData);
  uint8_t byte;
  Expected<std::size_t> got = InflateSome(std::span<uint8_t>(&byte, 1));
  if (!got) return got.error().AsEndOfData();
  if (*got > 0 || untaken_ > 0) return Error(ErrorKind::kTooMuchPixelData);
  return chunks_.CheckCrc();
}

}  // namespace filter
