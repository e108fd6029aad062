/*
 * Measures a file by seeking to its end, where its offset stays, then reads it with one pread.
 */
#include "support/file_contents.h"

#include <unistd.h>

#include <cstdlib>

namespace filter::test {

std::vector<uint8_t> ContentsOf(int fd) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
  if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
  return bytes;
}

}  // namespace filter::test
