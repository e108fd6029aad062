#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/png/filter_type.h"

namespace filter {

struct RowFilterLoops;
class RowSource;

// The loops of one kernel set, by filter distance (1, 2, 3, 4, 6 or 8
// bytes).
struct RowFilterKernels {
  const char* name;
  const RowFilterLoops* (*for_distance)(FilterDistance distance);
};

// The kernel sets this processor can run, fastest first; the last is the
// portable one.
std::span<const RowFilterKernels> RowFilterKernelsHere();

// Filters the rows of one image in turn, choosing each row's filter type by
// the smallest sum of byte magnitudes (bytes read as signed 8-bit numbers).
// Candidates are tried as Up, Paeth, None, Sub, Average; a later one wins
// only on a strictly lower cost. It keeps the unfiltered current and
// previous rows with zero bytes to their left and a zero previous row before
// the first, so the filters need no special case at the start of a row or
// on the first row.
//
// A row is filtered in one of two ways: whole, into a row of the caller's
// with a scratch row beside it for the candidates (FilterRow, and FilterRows
// for every row of a source, the whole-stream path), or by choosing
// the type from costs alone and then filtering the row in pieces (Choose,
// Apply, NextRow), which holds no filtered row at all.
class RowFilter {
 public:
  // The filter distance is the output form's bytes per pixel: 1, 2, 3, 4, 6
  // or 8.
  RowFilter(FilterDistance distance, std::size_t row_bytes);
  // The same with the loops of one kernel set (RowFilterKernelsHere), for
  // the tests that compare the sets; the other takes the fastest here.
  RowFilter(FilterDistance distance, std::size_t row_bytes, const RowFilterKernels& kernels);

  // Where the caller puts the next unfiltered row, row_bytes long.
  std::span<uint8_t> Row() { return {current_, row_bytes_}; }

  // Writes the filter type byte and the filtered row (1 + row_bytes bytes)
  // of the row in Row(), then moves on to the next row. The candidates take
  // turns in out and scratch (row_bytes bytes), so the winner is rarely
  // copied.
  void FilterRow(uint8_t* out, uint8_t* scratch);
  // Rows 0 to count - 1 of rows, each converted into Row() in turn and
  // filtered whole by FilterRow into out, one after another, 1 + row_bytes
  // bytes each: row y is written only after row y is converted.
  void FilterRows(RowSource& rows, uint32_t count, uint8_t* out, uint8_t* scratch);

  // The filter type FilterRow would write for the row in Row().
  FilterType Choose() const;
  // Bytes [begin, begin + count) of the row in Row() filtered with type, and
  // their cost.
  uint64_t Apply(FilterType type, std::size_t begin, std::size_t count, uint8_t* out) const;
  // Keeps the row in Row() as the previous one and frees Row() for the next.
  void NextRow();

 private:
  // Room to the left of each row for the widest pixel.
  static constexpr std::size_t kPad = 8;

  std::size_t row_bytes_;
  const RowFilterLoops* loops_;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* current_;
  uint8_t* previous_;
  // Whether the best changed hands an odd number of times on the previous
  // row: the next row most likely does the same, so its first candidate
  // starts in the buffer that then leaves the winner in out, uncopied.
  bool odd_wins_ = false;
};

}  // namespace filter
