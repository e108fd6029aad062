// How a zlib stream is split into IDAT chunks.
#include "filter/encode/chunk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <vector>

#include "filter/png/chunk_types.h"
#include "support/failing_sink.h"
#include "support/memory_stream.h"
#include "support/png_chunks.h"

namespace filter {
namespace {

// In each case the two lists have the same sum, since chunking moves boundaries but neither drops
// nor adds a byte.
struct SplitCase {
  const char* name;
  // Sizes of the successive Append calls; their sum is the stream length.
  std::vector<std::size_t> pieces;
  // Data lengths of the IDAT chunks expected, in order. For pieces 100 and 70000, the second gives
  // 32668 bytes to fill the buffer to 32768, and the 37332 left exceed a buffer, so they form one
  // chunk.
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
    // The i / 251 term shifts the pattern as it goes, so it does not simply repeat every 256 bytes
    // and a misplaced piece shows.
    for (std::size_t i = 0; i < stream.size(); ++i)
      stream[i] = static_cast<uint8_t>(i * 7 + i / 251);

    test::MemorySink sink;
    ChunkWriter chunks(sink);
    chunks.WriteSignature();
    {
      IdatWriter idat(chunks);
      std::size_t at = 0;
      for (const std::size_t piece : c.pieces) {
        idat.Append(std::span(stream).subspan(at, piece));
        at += piece;
      }
      // Pieces of 100 and 200 never fill the buffer, so their 300 bytes must come out by this
      // call, ahead of the IEND below.
      idat.Close();
    }
    chunks.WriteChunk(kIEND, {});
    ASSERT_TRUE(chunks.ok());

    const test::PngChunks parsed = test::ParsePngChunks(sink.bytes());
    ASSERT_TRUE(parsed.ok);
    std::vector<std::size_t> sizes;
    // The signature is one write of 8 bytes.
    std::vector<std::size_t> writes = {8};
    for (const test::PngChunk& chunk : parsed.chunks) {
      EXPECT_EQ(chunk.crc, chunk.computed_crc) << chunk.type;
      if (chunk.type == "IDAT") sizes.push_back(chunk.data.size());
      // Length and type go out together, then the data, then the CRC. IEND counts too, with a data
      // write of 0 bytes.
      writes.insert(writes.end(), {8, chunk.data.size(), 4});
    }
    EXPECT_EQ(sizes, c.chunks);
    EXPECT_EQ(parsed.IdatStream(), stream);
    EXPECT_EQ(sink.write_sizes(), writes);
  }
}

// A stream held whole gives the chunks that the buffer makes of it in
// pieces of a full chunk each, with the same writes.
TEST(WriteIdatChunks, SendsTheChunksOfTheBufferedWriter) {
  // Sizes on both sides of one full chunk, one byte past two, and 100000, which ends in a partial
  // chunk of 1696.
  for (const std::size_t size : {std::size_t{1}, std::size_t{32767}, std::size_t{32768},
                                 std::size_t{32769}, std::size_t{65537}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> stream(size);
    for (std::size_t i = 0; i < size; ++i)
      stream[i] = static_cast<uint8_t>(i * 13 + i / 509);
    test::MemorySink buffered_sink;
    ChunkWriter buffered(buffered_sink);
    IdatWriter idat(buffered);
    for (std::size_t at = 0; at < size; at += IdatWriter::kCapacity)
      idat.Append(std::span(stream).subspan(at, std::min(IdatWriter::kCapacity, size - at)));
    idat.Close();
    test::MemorySink whole_sink;
    ChunkWriter whole(whole_sink);
    WriteIdatChunks(whole, stream);
    EXPECT_EQ(whole_sink.bytes(), buffered_sink.bytes());
    // Equal bytes could still have been cut into different writes, so the sizes are compared as
    // well.
    EXPECT_EQ(whole_sink.write_sizes(), buffered_sink.write_sizes());
  }
}

TEST(WriteIdatChunks, StopsAtTheFirstFailedWrite) {
  const std::vector<uint8_t> stream(100000, 7);
  test::FailingSink sink(5, Error(ErrorKind::kWriteFailed, {EIO}));
  ChunkWriter chunks(sink);
  WriteIdatChunks(chunks, stream);
  // The whole stream would take 12 writes, three for each of four chunks. No signature is written
  // here, so the fifth is the data of the second chunk.
  EXPECT_EQ(sink.writes(), 5u);
  EXPECT_FALSE(chunks.ok());
}

}  // namespace
}  // namespace filter
