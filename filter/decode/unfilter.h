#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/png/filter_type.h"

namespace filter {

// Undoes one row's filter: dst receives the n bytes of src with filter type
// `type` (at most kLastFilterType) undone, given the previous row's unfiltered
// bytes in prev (all zero for the first row of an image or pass). n is a
// multiple of the filter distance, as every PNG row is. dst shares no bytes with
// src or prev.
using UnfilterRowFn = void (*)(uint8_t type, const uint8_t* src, const uint8_t* prev, uint8_t* dst,
                               std::size_t n);

// The row functions built for one instruction set, one for each filter
// distance of 1 to 8 bytes.
struct UnfilterKernels {
  const char* name;
  const UnfilterRowFn* rows;  // eight, by the filter distance less one
  UnfilterRowFn for_distance(FilterDistance distance) const { return rows[distance - 1]; }
};

// The kernel sets this processor can run, fastest first. The last is the
// portable one, which every build compiles and every processor runs.
std::span<const UnfilterKernels> UnfilterKernelsHere();

// The row function of the fastest set here for a filter distance of 1 to 8
// bytes, chosen once per image.
UnfilterRowFn UnfilterFor(FilterDistance distance);

}  // namespace filter
