#pragma once

#include <cstddef>
#include <cstdint>

namespace filter {

// The PNG row filter types, by their type byte.
enum FilterType : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };
inline constexpr uint8_t kLastFilterType = kFilterPaeth;

// How many bytes back the byte lies that a row filter predicts a byte from
// (its left neighbour): a pixel's bytes, and one for pixels of less than a
// byte. Not to be taken for DEFLATE's match distances.
using FilterDistance = std::size_t;

}  // namespace filter
