// How chunks are written and how a zlib stream is split into IDAT chunks.
#include "filter/encode/idat_writer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "filter/png/chunk_types.h"
#include "support/failing_sink.h"
#include "support/png_chunks.h"
#include "tests/support/memory_stream.h"

namespace filter {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::size_t> pieces;
  std::vector<std::size_t> chunks;
};

const SplitCase kSplitCases[] = {
    {"pieces that fit are gathered", {100, 200}, {300}},
    {"exactly one buffer", {32768}, {32768}},
    {"one byte over twice the buffer", {32768, 32768, 1}, {32768, 32768, 1}},
    {"small pieces fill whole chunks", {30000, 30000, 30000}, {32768, 32768, 24464}},
    {"a large piece into an empty buffer goes out whole", {40000}, {40000}},
    {"a large piece tops up a partial buffer", {100, 40000}, {32768, 7332}},
    {"tops up, then the rest is too large for the empty buffer", {100, 70000}, {32768, 37332}},
    {"nothing gives no chunk", {}, {}},
};

TEST(IdatWriter, SplitsTheStreamIntoChunks) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream(std::accumulate(c.pieces.begin(), c.pieces.end(), std::size_t{0}));
    for (std::size_t i = 0; i < stream.size(); ++i)
      stream[i] = static_cast<uint8_t>(i * 7 + i / 251);

    MemorySink sink;
    ChunkWriter chunks(sink);
    chunks.WriteSignature();
    {
      IdatWriter idat(chunks);
      std::size_t at = 0;
      for (const std::size_t piece : c.pieces) {
        idat.Append(std::span(stream).subspan(at, piece));
        at += piece;
      }
      idat.Close();
    }
    chunks.WriteChunk(kIEND, {});
    ASSERT_TRUE(chunks.ok());

    const testing::PngChunks parsed = testing::ParsePngChunks(sink.bytes());
    ASSERT_TRUE(parsed.ok);
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> writes = {8};
    for (const testing::PngChunk& chunk : parsed.chunks) {
      EXPECT_EQ(chunk.crc, chunk.computed_crc) << chunk.type;
      if (chunk.type == "IDAT") sizes.push_back(chunk.data.size());
      writes.insert(writes.end(), {8, chunk.data.size(), 4});
    }
    EXPECT_EQ(sizes, c.chunks);
    EXPECT_EQ(parsed.IdatStream(), stream);
    EXPECT_EQ(sink.write_sizes(), writes);
  }
}

TEST(ChunkWriter, WritesTheChunkLayout) {
  MemorySink sink;
  ChunkWriter chunks(sink);
  chunks.WriteChunk(kIEND, {});
  const uint8_t data[] = {1, 2, 3};
  chunks.WriteChunk(kIDAT, data);
  ASSERT_TRUE(chunks.ok());
  EXPECT_EQ(sink.bytes(), (std::vector<uint8_t>{0,    0,    0,    0, 'I', 'E',  'N',  'D',  0xAE,
                                                0x42, 0x60, 0x82, 0, 0,   0,    3,    'I',  'D',
                                                'A',  'T',  1,    2, 3,   0x53, 0x37, 0x17, 0xAD}));
  EXPECT_EQ(sink.write_sizes(), (std::vector<std::size_t>{8, 0, 4, 8, 3, 4}));
}

// The write that fails is the last one asked of the sink, whichever it is.
TEST(ChunkWriter, StopsAtTheFirstFailedWrite) {
  const uint8_t data[] = {1, 2, 3};
  for (std::size_t fail_at = 1; fail_at <= 7; ++fail_at) {
    SCOPED_TRACE(fail_at);
    testing::FailingSink sink(fail_at, Error("write /dev/stdout: No space left on device"));
    ChunkWriter chunks(sink);
    chunks.WriteSignature();
    chunks.WriteChunk(kIDAT, data);
    chunks.WriteChunk(kIEND, {});
    EXPECT_EQ(sink.writes(), fail_at);
    ASSERT_FALSE(chunks.ok());
    EXPECT_EQ(chunks.status().error().Text(), "write /dev/stdout: No space left on device");
  }
}

}  // namespace
}  // namespace filter
