// The names of the x32 interface's calls, with the kernel's own numbering of
// that interface as the oracle: this file includes no other numbering.
#include <gtest/gtest.h>

#include <string_view>

#include "filter/process/system_call_names.h"

#ifdef __x86_64__
#include <asm/unistd_x32.h>

namespace filter::test {
namespace {

TEST(SystemCallNames, NameTheCallsOfTheX32Interface) {
  struct NameCase {
    long number;
    std::string_view name;
  };
  const NameCase cases[] = {
      // Numbered as on x86-64, with the x32 bit.
      {__NR_read, "read"},
      {__NR_openat, "openat"},
      {__NR_mmap, "mmap"},
      {__NR_socket, "socket"},
      {__NR_clone, "clone"},
      // Numbered from 512 up, since their arguments are laid out otherwise.
      {__NR_rt_sigaction, "rt_sigaction"},
      {__NR_rt_sigreturn, "rt_sigreturn"},
      {__NR_ioctl, "ioctl"},
      {__NR_readv, "readv"},
      {__NR_writev, "writev"},
      {__NR_recvfrom, "recvfrom"},
      {__NR_sendmsg, "sendmsg"},
      {__NR_recvmsg, "recvmsg"},
      {__NR_execve, "execve"},
      {__NR_ptrace, "ptrace"},
      {__NR_sigaltstack, "sigaltstack"},
      {__NR_process_vm_writev, "process_vm_writev"},
      {__NR_execveat, "execveat"},
      // x86-64's numbers of execve, ioctl and rt_sigaction, which x32 lacks.
      {__X32_SYSCALL_BIT | 59, ""},
      {__X32_SYSCALL_BIT | 16, ""},
      {__X32_SYSCALL_BIT | 13, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_TRUE(IsX32SystemCall(c.number));
    EXPECT_EQ(SystemCallName(c.number), c.name);
  }
}

TEST(SystemCallNames, TakeNoNegativeNumberForAnX32Call) {
  EXPECT_FALSE(IsX32SystemCall(-1));
  EXPECT_EQ(SystemCallName(-1), "");
}

}  // namespace
}  // namespace filter::test
#endif
