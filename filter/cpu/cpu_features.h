#pragma once

namespace filter {

// The instruction sets beyond the build's baseline that a kernel set needs,
// asked of the processor at run time. Advanced SIMD is part of every ARMv8-A
// processor, so the ARM64 kernels need no question.
enum class CpuFeature {
  kSse41,  // x86-64
  kAvx2,   // x86-64
};

// Whether the processor this process runs on has the feature; false on a
// processor of another architecture.
bool CpuHas(CpuFeature feature);

}  // namespace filter
