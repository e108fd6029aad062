#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "filter/byte_stream.h"
#include "filter/decode/image_format.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/row_filter.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"

namespace bench {

// Standard output without the system call: counts what it is given.
class CountingSink : public filter::ByteSink {
 public:
  filter::Status Write(std::span<const uint8_t> data) override {
    bytes_ += data.size();
    return {};
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// The bytes of one file of the benchmark image set (bench/make_images.sh),
// read once: from $BENCH_IMAGES, else the set's default place (see
// bench/image_set.sh). Empty when the file is missing.
const std::vector<uint8_t>& ImageFile(const std::string& name);

// A PNG file decoded by our decoder.
filter::Expected<filter::DecodedImage> Decode(const std::vector<uint8_t>& png);

// The same file decoded once by our decoder; null when it is missing or
// does not decode.
const filter::DecodedImage* DecodedFile(const std::string& name);

// The bytes of pixel memory that our decoder holds for an image.
std::size_t StoredPixelBytes(const filter::DecodedImage& image);

// The zlib stream of a PNG file: the data of its IDAT chunks in order; empty
// when its chunks do not read to the end.
std::vector<uint8_t> IdatData(const std::vector<uint8_t>& png);

// The filtered row stream of a PNG file: its IDAT data inflated with zlib.
std::vector<uint8_t> InflatedRows(const std::vector<uint8_t>& png);

// The fields of a PNG file's IHDR, unchecked; all zero when the file is too
// short to hold one.
filter::ImageHeader ReadHeader(const std::vector<uint8_t>& png);

// A row filter as the encoder makes one for the plan.
filter::RowFilter RowFilterFor(const filter::EncodingPlan& plan);

}  // namespace bench
