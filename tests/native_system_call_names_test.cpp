// The names of this architecture's calls, with the numbering of the C
// library's <sys/syscall.h> as the oracle: every call of the kernel's table
// is named, not only those a stray library path would make.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <sys/syscall.h>

#include <string_view>

#include "filter/process/system_call_names.h"

namespace filter::test {
namespace {

struct NameCase {
  long number;
  std::string_view name;
};

TEST(SystemCallNames, NameEveryCallOfThisArchitecture) {
  const NameCase cases[] = {
      {SYS_read, "read"},
      {SYS_openat, "openat"},
      {SYS_exit_group, "exit_group"},
      // Calls no run makes nor a stray path would: named all the same.
      {SYS_getppid, "getppid"},
      {SYS_nanosleep, "nanosleep"},
      {SYS_uname, "uname"},
      {SYS_pidfd_open, "pidfd_open"},
#ifdef SYS_newfstatat
      {SYS_newfstatat, "newfstatat"},
#endif
  // The 32-bit architectures' own forms of calls.
#ifdef SYS_mmap2
      {SYS_mmap2, "mmap2"},
#endif
#ifdef SYS__llseek
      {SYS__llseek, "_llseek"},
#endif
#ifdef SYS_fstat64
      {SYS_fstat64, "fstat64"},
#endif
      // Numbers that the table leaves empty.
      {-1, ""},
      {100000, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_FALSE(IsX32SystemCall(c.number));
    EXPECT_EQ(SystemCallName(c.number), c.name);
  }
}

#ifdef __x86_64__
constexpr bool kTakesThe32BitInterface = true;
#else
constexpr bool kTakesThe32BitInterface = false;
#endif

TEST(SystemCallNames, NameTheCallsOfThe32BitInterfaceOnX8664Only) {
  // The 32-bit interface's own numbering: getpid is 20 there, 39 on x86-64.
  const NameCase cases[] = {{20, "getpid"}, {192, "mmap2"}, {140, "_llseek"}, {3, "read"}};
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(OtherArchitectureCallName(AUDIT_ARCH_I386, c.number),
              kTakesThe32BitInterface ? c.name : "");
  }
  // No other architecture's numbering is named.
  EXPECT_EQ(OtherArchitectureCallName(AUDIT_ARCH_AARCH64, 20), "");
}

}  // namespace
}  // namespace filter::test
