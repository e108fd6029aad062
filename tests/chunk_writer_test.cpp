// How chunks are laid out and written, and the first-error rule.
#include "filter/encode/chunk_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "filter/png/chunk_types.h"
#include "support/error_printer.h"
#include "support/failing_sink.h"
#include "support/memory_stream.h"

namespace filter {
namespace {

TEST(ChunkWriter, WritesTheChunkLayout) {
  test::MemorySink sink;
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
  const Error full(ErrorKind::kWriteFailed, {ENOSPC});
  for (std::size_t fail_at = 1; fail_at <= 7; ++fail_at) {
    SCOPED_TRACE(fail_at);
    test::FailingSink sink(fail_at, full);
    ChunkWriter chunks(sink);
    chunks.WriteSignature();
    chunks.WriteChunk(kIDAT, data);
    chunks.WriteChunk(kIEND, {});
    EXPECT_EQ(sink.writes(), fail_at);
    ASSERT_FALSE(chunks.ok());
    EXPECT_EQ(chunks.status().error(), full);
  }
}

}  // namespace
}  // namespace filter
