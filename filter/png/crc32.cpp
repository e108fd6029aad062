#include "filter/png/crc32.h"

#include <libdeflate.h>

namespace filter {

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data) {
  // libdeflate answers a null buffer with the initial CRC, not with crc.
  if (data.empty()) return crc;
  return libdeflate_crc32(crc, data.data(), data.size());
}

}  // namespace filter
