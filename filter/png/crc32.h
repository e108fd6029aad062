#pragma once

#include <cstdint>
#include <span>

namespace filter {

// Extends the PNG chunk CRC-32 (start from 0) over data.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data);

}  // namespace filter
