/*
 * Chooses at run time the row function that undoes a PNG row's filter. Each architecture's table
 * of kernel sets ends with the portable one; UnfilterKernelsHere keeps the part this processor can
 * run, and UnfilterFor takes its first set.
 */
#include "filter/decode/unfilter.h"

#include <cstddef>
#include <cstdint>

#include "filter/cpu/cpu_features.h"
#include "filter/decode/unfilter_rows.h"
#include "filter/png/filter_type.h"

namespace filter {
namespace {

// The portable set, which every build compiles: each filter a byte at a time.
template <int Distance>
void PortableRow(uint8_t type, const uint8_t* __restrict src, const uint8_t* __restrict prev,
                 uint8_t* __restrict dst, std::size_t n) {
  // The lambda runs only for Sub, Average and Paeth; UnfilterRowBy finishes None and Up itself.
  unfilter_rows::UnfilterRowBy<Distance>(type, src, prev, dst, n, [&]<FilterType T>() {
    unfilter_rows::UnfilterBytes<Distance, T>(src, prev, dst, n);
  });
}

// Order matters: for_distance(3) reads rows[2], which must be PortableRow<3>.
constexpr UnfilterRowFn kPortableRows[8] = {PortableRow<1>, PortableRow<2>, PortableRow<3>,
                                            PortableRow<4>, PortableRow<5>, PortableRow<6>,
                                            PortableRow<7>, PortableRow<8>};

constexpr UnfilterKernels kPortable{"portable", kPortableRows};

#if defined(__x86_64__)
constexpr UnfilterKernels kAllKernels[] = {{"sse4.1", unfilter_rows::kSse41Rows}, kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  // Without SSE4.1, subspan(1) skips the first entry and leaves kPortable alone, so the SSE4.1 set
  // must stay first.
  return std::span(kAllKernels).subspan(CpuHas(CpuFeature::kSse41) ? 0 : 1);
}
#elif defined(__aarch64__)
// Advanced SIMD is part of every ARMv8-A processor: no check is needed.
constexpr UnfilterKernels kAllKernels[] = {{"neon", unfilter_rows::kNeonRows}, kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  return kAllKernels;
}
#else
constexpr UnfilterKernels kAllKernels[] = {kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  return kAllKernels;
}
#endif

}  // namespace

std::span<const UnfilterKernels> UnfilterKernelsHere() {
  // Initialised on the first call only; the span stays valid because kAllKernels has static
  // storage.
  static const std::span<const UnfilterKernels> here = KernelsOfThisProcessor();
  return here;
}

UnfilterRowFn UnfilterFor(FilterDistance distance) {
  // front() needs a non-empty span, which kPortable in every table guarantees.
  return UnfilterKernelsHere().front().for_distance(distance);
}

}  // namespace filter
