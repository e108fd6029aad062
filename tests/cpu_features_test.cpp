// The processor's answer against the kernel's: the flags /proc/cpuinfo
// lists for the first processor.
#include "filter/cpu/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace filter {
namespace {

#if defined(__x86_64__)
std::string FlagsOfTheFirstProcessor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // The text after the colon begins with a space and the added one closes the last flag, so
    // searching for a name between two spaces matches whole flags wherever they stand.
    if (line.rfind("flags", 0) == 0) return line.substr(line.find(':') + 1) + " ";
  }
  return {};
}

TEST(CpuHas, SaysWhatTheKernelListsForTheProcessor) {
  const std::string flags = FlagsOfTheFirstProcessor();
  // An empty list would read as a processor with neither feature, so the comparison is skipped.
  if (flags.empty()) GTEST_SKIP() << "no flags in /proc/cpuinfo";
  EXPECT_EQ(CpuHas(CpuFeature::kSse41), flags.find(" sse4_1 ") != std::string::npos);
  EXPECT_EQ(CpuHas(CpuFeature::kAvx2), flags.find(" avx2 ") != std::string::npos);
}
#else
TEST(CpuHas, AsksNothingOfAnotherArchitecture) {
  EXPECT_FALSE(CpuHas(CpuFeature::kSse41));
  EXPECT_FALSE(CpuHas(CpuFeature::kAvx2));
}
#endif

}  // namespace
}  // namespace filter
