/*
 * Asks the compiler's builtins about the running processor on x86-64; on other architectures the
 * answer is false for each feature.
 */
#include "filter/cpu/cpu_features.h"

namespace filter {

#if defined(__x86_64__)
bool CpuHas(CpuFeature feature) {
  __builtin_cpu_init();
  switch (feature) {
    case CpuFeature::kSse41:
      return __builtin_cpu_supports("sse4.1");
    case CpuFeature::kAvx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
}
#else
bool CpuHas(CpuFeature) {
  return false;
}
#endif

}  // namespace filter
