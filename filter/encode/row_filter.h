#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/png/filter_type.h"

namespace filter {

struct RowFilterKernels;

// Filters the rows of one image in turn, choosing each row's filter type by
// the smallest sum of byte magnitudes (bytes read as signed 8-bit numbers).
// It keeps the unfiltered current and previous rows with zero bytes to their
// left and a zero previous row before the first, so the filters need no
// special case at the start of a row or on the first row.
class RowFilter {
 public:
  // bytes_per_pixel is 1, 2, 3, 4, 6 or 8.
  RowFilter(std::size_t bytes_per_pixel, std::size_t row_bytes);

  // Where the caller puts the next unfiltered row, row_bytes long.
  std::span<uint8_t> Row() { return {current_, row_bytes_}; }

  // Writes the filter type byte and the filtered row (1 + row_bytes bytes) of
  // the row in Row(), then keeps that row as the previous one. Candidates are
  // tried as Up, Paeth, None, Sub, Average; a later one wins only on a
  // strictly lower cost, the sum of the filtered bytes' magnitudes.
  void FilterRow(uint8_t* out);

  // The row in Row() filtered with one type (row_bytes bytes, no type byte
  // written) and its cost.
  uint64_t Apply(FilterType type, uint8_t* out) const;

 private:
  // Room to the left of each row for the widest pixel.
  static constexpr std::size_t kPad = 8;

  std::size_t row_bytes_;
  const RowFilterKernels* kernels_;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* current_;
  uint8_t* previous_;
  // The candidates take turns in two buffers, the caller's output row and
  // this one: each writes into the one that does not hold the best so far.
  std::unique_ptr<uint8_t[]> spare_;
  // Whether the best changed hands an odd number of times on the previous
  // row: the next row most likely does the same, so its first candidate
  // starts in the buffer that then leaves the winner in the output, uncopied.
  bool odd_wins_ = false;
};

}  // namespace filter
