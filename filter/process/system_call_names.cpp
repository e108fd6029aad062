#include "filter/process/system_call_names.h"

#include <sys/syscall.h>

#include <span>

namespace filter {
namespace {

struct NamedCall {
  long number;
  std::string_view name;
};

constexpr NamedCall kNamedCalls[] = {
    // Files and descriptors.
    {SYS_read, "read"},
    {SYS_write, "write"},
    {SYS_readv, "readv"},
    {SYS_writev, "writev"},
    {SYS_pread64, "pread64"},
    {SYS_pwrite64, "pwrite64"},
    {SYS_openat, "openat"},
    {SYS_openat2, "openat2"},
    {SYS_close, "close"},
    {SYS_dup, "dup"},
    {SYS_dup3, "dup3"},
    {SYS_pipe2, "pipe2"},
    {SYS_fcntl, "fcntl"},
    {SYS_ioctl, "ioctl"},
    {SYS_lseek, "lseek"},
    {SYS_fstat, "fstat"},
    {SYS_newfstatat, "newfstatat"},
    {SYS_statx, "statx"},
    {SYS_faccessat, "faccessat"},
    {SYS_getdents64, "getdents64"},
    {SYS_mkdirat, "mkdirat"},
    {SYS_unlinkat, "unlinkat"},
    {SYS_renameat2, "renameat2"},
    {SYS_fchmodat, "fchmodat"},
    {SYS_ftruncate, "ftruncate"},
    {SYS_memfd_create, "memfd_create"},
    {SYS_ppoll, "ppoll"},
    // Sockets.
    {SYS_socket, "socket"},
    {SYS_connect, "connect"},
    {SYS_bind, "bind"},
    {SYS_listen, "listen"},
    {SYS_accept4, "accept4"},
    {SYS_sendto, "sendto"},
    {SYS_recvfrom, "recvfrom"},
    {SYS_sendmsg, "sendmsg"},
    {SYS_recvmsg, "recvmsg"},
    // Programs, processes and privileges.
    {SYS_execve, "execve"},
    {SYS_execveat, "execveat"},
    {SYS_clone, "clone"},
    {SYS_clone3, "clone3"},
    {SYS_wait4, "wait4"},
    {SYS_ptrace, "ptrace"},
    {SYS_process_vm_writev, "process_vm_writev"},
    {SYS_kill, "kill"},
    {SYS_tgkill, "tgkill"},
    {SYS_prctl, "prctl"},
    {SYS_seccomp, "seccomp"},
    {SYS_bpf, "bpf"},
    {SYS_io_uring_setup, "io_uring_setup"},
    {SYS_mount, "mount"},
    {SYS_setuid, "setuid"},
    // Memory.
    {SYS_mmap, "mmap"},
    {SYS_mprotect, "mprotect"},
    {SYS_munmap, "munmap"},
    {SYS_mremap, "mremap"},
    {SYS_madvise, "madvise"},
    {SYS_brk, "brk"},
    // Signals and the rest of the runtime.
    {SYS_rt_sigaction, "rt_sigaction"},
    {SYS_rt_sigprocmask, "rt_sigprocmask"},
    {SYS_rt_sigreturn, "rt_sigreturn"},
    {SYS_sigaltstack, "sigaltstack"},
    {SYS_futex, "futex"},
    {SYS_clock_nanosleep, "clock_nanosleep"},
    {SYS_getrandom, "getrandom"},
    {SYS_exit, "exit"},
    {SYS_exit_group, "exit_group"},
#ifdef __x86_64__
    // The older calls that x86-64 keeps beside their newer forms.
    {SYS_open, "open"},
    {SYS_creat, "creat"},
    {SYS_stat, "stat"},
    {SYS_access, "access"},
    {SYS_pipe, "pipe"},
    {SYS_dup2, "dup2"},
    {SYS_fork, "fork"},
    {SYS_vfork, "vfork"},
    {SYS_unlink, "unlink"},
    {SYS_rename, "rename"},
    {SYS_chmod, "chmod"},
    {SYS_poll, "poll"},
    {SYS_arch_prctl, "arch_prctl"},
#endif
};

std::string_view Lookup(std::span<const NamedCall> calls, long number) {
  for (const NamedCall& call : calls) {
    if (call.number == number) return call.name;
  }
  return {};
}

#ifdef __x86_64__
constexpr long kX32Bit = __X32_SYSCALL_BIT;

// The x32 interface shares x86-64's numbers but for the calls whose
// arguments differ in layout, which have numbers of their own from 512 up;
// their x86-64 numbers name nothing there.
constexpr NamedCall kX32OwnNumbers[] = {
    {512, "rt_sigaction"}, {513, "rt_sigreturn"}, {514, "ioctl"},       {515, "readv"},
    {516, "writev"},       {517, "recvfrom"},     {518, "sendmsg"},     {519, "recvmsg"},
    {520, "execve"},       {521, "ptrace"},       {525, "sigaltstack"}, {540, "process_vm_writev"},
    {545, "execveat"},
};

// `number` without the x32 bit.
std::string_view X32Name(long number) {
  if (const std::string_view own = Lookup(kX32OwnNumbers, number); !own.empty()) return own;
  const std::string_view shared = Lookup(kNamedCalls, number);
  for (const NamedCall& call : kX32OwnNumbers) {
    if (call.name == shared) return {};
  }
  return shared;
}
#endif

}  // namespace

bool IsX32SystemCall([[maybe_unused]] long number) {
#ifdef __x86_64__
  return number >= 0 && (number & kX32Bit) != 0;
#else
  return false;
#endif
}

std::string_view SystemCallName(long number) {
#ifdef __x86_64__
  if (IsX32SystemCall(number)) return X32Name(number & ~kX32Bit);
#endif
  return Lookup(kNamedCalls, number);
}

}  // namespace filter
