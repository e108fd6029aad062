#pragma once

#include <cstdint>
#include <vector>

namespace filter::test {

// Every byte of the file open on fd, read from its start whatever its
// offset; aborts if they cannot be read.
std::vector<uint8_t> ContentsOf(int fd);

}  // namespace filter::test
