#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace filter::test {

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// The PngSuite images under tests/data/pngsuite, sorted: the corrupt ones
// (named x*.png) or the valid ones.
std::vector<std::filesystem::path> PngSuiteFiles(bool corrupt);

}  // namespace filter::test
