#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filter/encode/encode_png.h"
#include "support/memory_stream.h"

namespace filter::test {

// The datastream EncodePng writes for image; a failure fails the test.
template <Image I>
std::vector<uint8_t> EncodeToMemory(const I& image, EncodeOptions options = {}) {
  MemorySink sink;
  const Status status = EncodePng(sink, image, options);
  EXPECT_TRUE(status.ok()) << status.error().Text();
  return sink.bytes();
}

}  // namespace filter::test
