#include "filter/process/sandbox.h"

#include <libdeflate.h>
#include <linux/futex.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "filter/process/fatal.h"
#include "filter/process/system_call_names.h"
#include "filter/report/errno_text.h"
#include "filter/report/internal_fault.h"

namespace filter {
namespace {

struct Rule {
  int call;
  std::vector<scmp_arg_cmp> conditions{};
  uint32_t action = SCMP_ACT_ALLOW;
};

constexpr scmp_arg_cmp ArgumentIs(unsigned argument, uint64_t value) {
  return {argument, SCMP_CMP_EQ, value, 0};
}

constexpr scmp_arg_cmp ArgumentLacks(unsigned argument, uint64_t bits) {
  return {argument, SCMP_CMP_MASKED_EQ, bits, 0};
}

constexpr scmp_arg_cmp ArgumentHas(unsigned argument, uint64_t bits) {
  return {argument, SCMP_CMP_MASKED_EQ, bits, bits};
}

// Every call that a run makes once it is confined, each with the arguments
// it is made with, and one that fails instead; the fatal paths were found by
// running them confined.
// `self` is this process: it may signal itself and no one else.
std::vector<Rule> AllowedCalls(pid_t self) {
  return {
      // The decoder reads standard input.
      {SCMP_SYS(read), {ArgumentIs(0, STDIN_FILENO)}},
      // The encoder writes standard output.
      {SCMP_SYS(write), {ArgumentIs(0, STDOUT_FILENO)}},
      // The error report and the fatal diagnostics go to standard error.
      {SCMP_SYS(write), {ArgumentIs(0, STDERR_FILENO)}},
      // The C library's own fatal messages (a failed fortify check, a
      // smashed stack, a corrupted heap) precede its abort.
      {SCMP_SYS(writev), {ArgumentIs(0, STDERR_FILENO)}},
      // A standard stream inherited in non-blocking mode is waited on; ARM64
      // has only ppoll.
      {SCMP_SYS(poll)},
      {SCMP_SYS(ppoll)},
      // The allocator: the heap grows with brk; large blocks and the
      // image-sized buffers are mapped and unmapped, never executable and
      // never from a file, since a mapping of a descriptor reaches the file
      // behind it (standard input opened for writing too, say).
      {SCMP_SYS(brk)},
#ifdef __s390x__
      // s390x passes mmap's arguments in memory, behind a pointer that a
      // filter cannot follow: the registers it would check hold only what
      // the caller left there. So mmap fails as if memory ran out, and the
      // C allocator grows its heap with brk for large blocks too.
      {SCMP_SYS(mmap), {}, SCMP_ACT_ERRNO(ENOMEM)},
#else
      {SCMP_SYS(mmap), {ArgumentLacks(2, PROT_EXEC), ArgumentHas(3, MAP_ANONYMOUS)}},
#endif
      // 32-bit machines map through mmap2, whose offset counts pages.
      {SCMP_SYS(mmap2), {ArgumentLacks(2, PROT_EXEC), ArgumentHas(3, MAP_ANONYMOUS)}},
      {SCMP_SYS(munmap)},
      // Advice of two kinds only, since others reach further: MADV_DONTFORK
      // and MADV_WIPEONFORK change what a child would get, and run as root,
      // MADV_HWPOISON and MADV_SOFT_OFFLINE act on the host's physical pages.
      // Huge pages for the image-sized buffers (and for the C allocator's
      // heap where its hugetlb tunable asks for them): the only advice that
      // runs were seen to give. MADV_DONTNEED, which only drops pages of
      // this process's own: the C allocator returns the free pages of a heap
      // it mapped itself with it, which no single-threaded run was seen to do.
      {SCMP_SYS(madvise), {ArgumentIs(2, MADV_HUGEPAGE)}},
      {SCMP_SYS(madvise), {ArgumentIs(2, MADV_DONTNEED)}},
      // A heap grown in place has its pages committed, which no run was
      // seen to need.
      {SCMP_SYS(mprotect), {ArgumentLacks(2, PROT_EXEC)}},
      // mremap fails as if memory ran out. It would let realloc move a large
      // mapped block, but it grows a mapping of a file just as well (the
      // program's own code, a library's), and its arguments cannot tell the
      // two apart. Refused, realloc moves the block by copying; no run was
      // seen to ask.
      {SCMP_SYS(mremap), {}, SCMP_ACT_ERRNO(ENOMEM)},
      // SIGPIPE is ignored while standard error is written, and restored to
      // its default to die of a broken pipe.
      {SCMP_SYS(rt_sigaction), {ArgumentIs(0, SIGPIPE)}},
      // raise and abort block signals around the kill; dying of a broken
      // pipe unblocks SIGPIPE.
      {SCMP_SYS(rt_sigprocmask)},
      // raise signals this thread of this process: SIGPIPE for a broken
      // pipe, SIGABRT from abort.
      {SCMP_SYS(getpid)},
      {SCMP_SYS(gettid)},
      {SCMP_SYS(tgkill), {ArgumentIs(0, static_cast<uint64_t>(self)), ArgumentIs(2, SIGPIPE)}},
      {SCMP_SYS(tgkill), {ArgumentIs(0, static_cast<uint64_t>(self)), ArgumentIs(2, SIGABRT)}},
      // The first exception thrown (std::bad_alloc where the C allocator,
      // zlib or libdeflate finds no memory) sets up the unwinder once, and
      // the once-only guard wakes its waiters, of which there are none.
      {SCMP_SYS(futex), {ArgumentIs(1, FUTEX_WAKE_PRIVATE)}},
      // The return from a signal handler. Ours end the process instead, but
      // a handler that returned would otherwise be refused on its way out.
      {SCMP_SYS(rt_sigreturn)},
      // The end of the process, by exit or _exit, and of a thread (the run
      // has only one).
      {SCMP_SYS(exit_group)},
      {SCMP_SYS(exit)},
  };
}

// The kernel's si_code of a SIGSYS that a seccomp filter raised.
constexpr int kSeccompTrap = 1;

uint32_t native_architecture = 0;

// Appends text to a line being built in a fixed buffer.
class LineBuilder {
 public:
  void Add(std::string_view text) {
    for (const char c : text) {
      if (size_ < sizeof line_) line_[size_++] = c;
    }
  }
  void AddNumber(long number) {
    // Unsigned, so that the magnitude of the most negative number fits too.
    auto magnitude = static_cast<unsigned long>(number);
    if (number < 0) {
      Add("-");
      magnitude = 0 - magnitude;
    }
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
      Add(std::string_view(&digits[--count], 1));
  }
  std::string_view Text() const { return {line_, size_}; }

 private:
  char line_[160];
  std::size_t size_ = 0;
};

// Names the refused call and ends the process; only writes and exits, since
// the call may have come from anywhere, from inside the allocator too.
void OnRefusedCall(int, siginfo_t* info, void*) {
  LineBuilder line;
  line.Add("internal fault: ");
  if (info->si_code != kSeccompTrap) {
    line.Add("bad system call (SIGSYS)");
  } else {
    line.Add("system call ");
    const bool native = info->si_arch == native_architecture;
    const std::string_view name = native
                                      ? SystemCallName(info->si_syscall)
                                      : OtherArchitectureCallName(info->si_arch, info->si_syscall);
    if (!name.empty()) {
      line.Add(name);
      line.Add(" (");
    }
    line.AddNumber(info->si_syscall);
    if (!name.empty()) line.Add(")");
    if (!native) {
      line.Add(" of another architecture");
    } else if (IsX32SystemCall(info->si_syscall)) {
      line.Add(" of the x32 interface");
    }
    line.Add(" refused by the sandbox");
  }
  DieFatal(line.Text());
}

struct ReleaseFilter {
  void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, ReleaseFilter>;

// The filter, not yet loaded: every call traps but those allowed, and so
// does any call of another architecture's numbering.
Filter BuildFilter() {
  Filter filter(seccomp_init(SCMP_ACT_TRAP));
  if (filter == nullptr) DieFatal("out of memory");
  if (seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_TRAP) != 0) {
    DieInternalFault("sandbox filter attribute refused");
  }
  for (const Rule& rule : AllowedCalls(getpid())) {
    const int added = seccomp_rule_add_array(filter.get(), rule.action, rule.call,
                                             static_cast<unsigned>(rule.conditions.size()),
                                             rule.conditions.data());
    if (added == -ENOMEM) DieFatal("out of memory");
    if (added != 0) DieInternalFault("sandbox rule refused: " + ErrnoText(-added));
  }
  return filter;
}

// Closes every descriptor above the standard three that the process was
// started with (a shell's `3<>file`, a build tool's jobserver pipe), so that
// no code running in it later can reach the files behind them. The run opens
// none of its own. Where the kernel lacks close_range (before Linux 5.9) or a
// container's filter refuses it, each descriptor up to the limit on open
// descriptors is closed in turn; one left above it by a limit lowered after
// it was opened stays open.
void CloseInheritedFds() {
  constexpr unsigned kFirstInherited = 3;
  if (close_range(kFirstInherited, ~0U, 0) == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  for (rlim_t fd = kFirstInherited; fd < limit.rlim_cur; ++fd)
    close(static_cast<int>(fd));
}

// libdeflate learns the processor's features on its first call: on ARM by
// opening /proc/self/auxv, which the filter refuses. One checksum of one
// byte makes that first call here; the features serve every later call,
// the compressor's too.
void SetUpLibdeflate() {
  const uint8_t byte = 0;
  libdeflate_crc32(0, &byte, 1);
}

}  // namespace

bool EnterSandbox() {
  if constexpr (!kSandboxBuild) return false;
  // Level 1, which every kernel with seccomp filters has, is all the filter
  // needs; told so, libseccomp loads it with prctl instead of first probing
  // the kernel with a row of seccomp calls, most of them failing.
  seccomp_api_set(1);
  SetUpLibdeflate();
  const Filter filter = BuildFilter();
  CloseInheritedFds();
  native_architecture = seccomp_arch_native();

  struct sigaction action {};
  action.sa_sigaction = OnRefusedCall;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGSYS, &action, &previous);
  // A trap while SIGSYS is blocked would kill the process unreported.
  sigset_t sigsys, mask;
  sigemptyset(&sigsys);
  sigaddset(&sigsys, SIGSYS);
  sigprocmask(SIG_UNBLOCK, &sigsys, &mask);

  if (seccomp_load(filter.get()) == 0) return true;
  sigaction(SIGSYS, &previous, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return false;
}

}  // namespace filter
