#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/png/filter_type.h"

namespace filter {

// Undoes one row's filter: dst receives the n bytes of src with filter type
// `type` (at most kLastFilterType) undone, given the previous row's unfiltered
// bytes in prev (all zero for the first row of an image or pass). n is a
// multiple of the distance, as every PNG row is. dst shares no bytes with
// src or prev.
using UnfilterRowFn = void (*)(uint8_t type, const uint8_t* src, const uint8_t* prev, uint8_t* dst,
                               std::size_t n);

// The row function for a distance to the byte on the left of 1 to 8 bytes,
// chosen once per image.
UnfilterRowFn UnfilterFor(int distance);

// The textbook Paeth predictor, with PNG's tie order;
// tests hold the fast form to it.
uint8_t PaethReference(uint8_t a, uint8_t b, uint8_t c);
// A plain byte-at-a-time row filter undo built on PaethReference.
void UnfilterRowReference(uint8_t type, const uint8_t* src, const uint8_t* prev, uint8_t* dst,
                          std::size_t n, int distance);

}  // namespace filter
