#pragma once

#include <cstdint>

namespace filter {

// The PNG row filter types, by their type byte.
enum FilterType : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };
inline constexpr uint8_t kLastFilterType = kFilterPaeth;

}  // namespace filter
