#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// The input with its checksums made right, so that a mutation inside a chunk
// reaches the code behind the checks instead of stopping at them: the
// Adler-32 that follows the DEFLATE data of the first run of IDAT chunks,
// then the CRC of every complete chunk. Anything that does not parse as
// chunks is left as it is.
std::vector<uint8_t> WithChecksumsRepaired(std::span<const uint8_t> input);

}  // namespace fuzz
