#pragma once

// The whole-stream path's row pass on its own, so that the benchmark can
// time it apart from the compression; defined in encode_rows.cpp beside the
// path that uses it.

#include <cstdint>

#include "filter/encode/encode_rows.h"
#include "filter/encode/row_filter.h"

namespace filter {

// A row filter whose distance is the form's bytes per pixel, and every row
// converted and filtered whole into out, one after another, each
// 1 + RowBytes(plan) bytes with its type byte first; row y is written only
// after row y is converted. scratch is RowBytes(plan) bytes for the
// filter's candidates.
RowFilter RowFilterFor(const EncodingPlan& plan);
void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& row_filter,
                    uint8_t* scratch, uint8_t* out);

}  // namespace filter
