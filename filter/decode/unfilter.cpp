#include "filter/decode/unfilter.h"

#include "filter/cpu/cpu_features.h"
#include "filter/decode/unfilter_rows.h"

namespace filter {
namespace {

using unfilter_rows::PortablePixels;
using unfilter_rows::RowFunctionFor;

constexpr UnfilterKernels kPortable{"portable", RowFunctionFor<PortablePixels>};

#if defined(__x86_64__)
constexpr UnfilterKernels kAllKernels[] = {{"sse4.1", unfilter_rows::Sse41RowFunctionFor},
                                           kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  return std::span(kAllKernels).subspan(CpuHas(CpuFeature::kSse41) ? 0 : 1);
}
#elif defined(__aarch64__)
// Advanced SIMD is part of every ARMv8-A processor: no check is needed.
constexpr UnfilterKernels kAllKernels[] = {{"neon", unfilter_rows::NeonRowFunctionFor}, kPortable};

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
  static const std::span<const UnfilterKernels> here = KernelsOfThisProcessor();
  return here;
}

UnfilterRowFn UnfilterFor(FilterDistance distance) {
  return UnfilterKernelsHere().front().for_distance(distance);
}

}  // namespace filter
