/*
 * Computes CRC-32 with libdeflate, continuing from the value passed in.
 */
#include "filter/crc32.h"

#include <libdeflate.h>

namespace filter {

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data) {
  return libdeflate_crc32(crc, data.data(), data.size());
}

}  // namespace filter
