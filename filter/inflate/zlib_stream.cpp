/*
 * Runs a zlib stream through a small state machine, one stage at a time, keeping its place between
 * calls so that a piece may end anywhere. The fixed-size fields are collected in field_ by Gather,
 * while the compressed data goes straight to the inflater, whose output feeds a running Adler-32
 * that the trailer is compared with at the end. A stage that finishes sets stage_ and returns no
 * result, so the loop in Inflate goes on to the next with what is left of the input.
 */
#include "filter/inflate/zlib_stream.h"

#include <algorithm>
#include <utility>

#include <libdeflate.h>

#include "filter/png/big_endian.h"

namespace filter {
namespace {

// The header: CMF, whose low 4 bits are the method and high 4 bits the
// window size, then FLG; read as a big-endian number the two are a
// multiple of 31.
constexpr std::size_t kHeaderSize = 2;
constexpr uint8_t kDeflateMethod = 8;
constexpr uint8_t kLargestWindowField = 7;  // a window of 2^(7 + 8) bytes
constexpr uint8_t kPresetDictionaryFlag = 0x20;
constexpr uint16_t kHeaderCheckDivisor = 31;
// The dictionary identifier; only the empty dictionary, whose Adler-32 is
// 1, is known.
constexpr std::size_t kDictionaryIdSize = 4;
constexpr uint32_t kEmptyDictionaryAdler = 1;
constexpr std::size_t kTrailerSize = 4;

}  // namespace

ZlibStream::Step ZlibStream::Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end) {
  const std::size_t offered = in.size();
  uint8_t* const out_begin = out;
  Stop stop;
  while (!stop) {
    switch (stage_) {
      case Stage::kHeader:
        stop = TakeHeader(in);
        break;
      case Stage::kDictionaryId:
        stop = TakeDictionaryId(in);
        break;
      case Stage::kData:
        stop = InflateData(in, out, out_end);
        break;
      case Stage::kTrailer:
        stop = TakeTrailer(in);
        break;
      case Stage::kEnded:
        stop = Result::kEnded;
        break;
      case Stage::kFailed:
        stop = Result::kFailed;
        break;
    }
  }
  // Every stage trims what it used from the front of in, so the shrinkage is the count of bytes
  // consumed.
  return {offered - in.size(), static_cast<std::size_t>(out - out_begin), *stop};
}

// Progress lives in gathered_, so a call cut short must be repeated with the same n, which may not
// exceed the 4 bytes of field_. A 4-byte trailer arriving as 3 bytes and then 1 returns false with
// gathered_ at 3, then true with it back at 0 for the next field.
bool ZlibStream::Gather(std::span<const uint8_t>& in, std::size_t n) {
  const std::size_t taken = std::min(n - gathered_, in.size());
  std::copy_n(in.data(), taken, field_ + gathered_);
  gathered_ += taken;
  in = in.subspan(taken);
  if (gathered_ < n) return false;
  gathered_ = 0;
  return true;
}

ZlibStream::Stop ZlibStream::TakeHeader(std::span<const uint8_t>& in) {
  if (!Gather(in, kHeaderSize)) return Result::kNeedsInput;
  const bool deflate = (field_[0] & 0x0F) == kDeflateMethod;
  const bool window_ok = (field_[0] >> 4) <= kLargestWindowField;
  // For example, 0x78 0x9C passes: method 8, window field 7, and 0x789C is 30876, or 31 * 996.
  if (!deflate || !window_ok || LoadBig16(field_) % kHeaderCheckDivisor != 0) {
    return Fail(Error(ErrorKind::kZlibInvalidHeader));
  }
  stage_ = (field_[1] & kPresetDictionaryFlag) != 0 ? Stage::kDictionaryId : Stage::kData;
  return std::nullopt;
}

ZlibStream::Stop ZlibStream::TakeDictionaryId(std::span<const uint8_t>& in) {
  if (!Gather(in, kDictionaryIdSize)) return Result::kNeedsInput;
  if (LoadBig32(field_) != kEmptyDictionaryAdler) {
    return Fail(Error(ErrorKind::kZlibInvalidDictionary));
  }
  offset_ = kDictionaryIdSize;
  stage_ = Stage::kData;
  return std::nullopt;
}

ZlibStream::Stop ZlibStream::InflateData(std::span<const uint8_t>& in, uint8_t*& out,
                                         uint8_t* out_end) {
  // With no room the data waits: a caller checks the header this way
  // before it has memory for the output.
  if (out == out_end) return Result::kOutputFull;
  const Inflater::Step step = inflater_.Inflate(in, out, out_end);
  in = in.subspan(step.consumed);
  offset_ += step.consumed;
  // The sum must take in the new bytes before out moves past them.
  adler_ = libdeflate_adler32(adler_, out, step.produced);
  out += step.produced;
  switch (step.result) {
    case Inflater::Result::kNeedsInput:
      return Result::kNeedsInput;
    case Inflater::Result::kOutputFull:
      return Result::kOutputFull;
    case Inflater::Result::kCorrupt:
      // offset_ already includes this step's bytes, so it tells how far the inflater got before
      // the fault.
      return Fail(Error(ErrorKind::kFlateCorruptInput, {static_cast<int64_t>(offset_)}));
    case Inflater::Result::kEnded:
      break;
  }
  stage_ = Stage::kTrailer;
  return std::nullopt;
}

ZlibStream::Stop ZlibStream::TakeTrailer(std::span<const uint8_t>& in) {
  if (!Gather(in, kTrailerSize)) return Result::kNeedsInput;
  if (LoadBig32(field_) != adler_) return Fail(Error(ErrorKind::kZlibInvalidChecksum));
  stage_ = Stage::kEnded;
  return std::nullopt;
}

ZlibStream::Result ZlibStream::Fail(Error error) {
  // The stage is never left again, so later calls return kFailed and failure_ keeps the first
  // error.
  stage_ = Stage::kFailed;
  failure_ = std::move(error);
  return Result::kFailed;
}

}  // namespace filter
