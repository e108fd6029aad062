// The sandbox: a confined child that makes a call the run never makes ends
// with a diagnostic naming it; the ends that no input can bring about still
// give their own diagnostics when confined; and both programs run confined.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "filter/png/chunk_types.h"
#include "filter/process/sandbox.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

const std::string kProbe = SANDBOX_PROBE_PROGRAM;

// Why a test that needs the filter cannot run in this build, or empty.
std::string WhyNoFilter() {
  if (!kSandboxBuild) return "this build leaves the sandbox off";
  if (Emulated()) return "the emulator refuses to install a seccomp filter";
  return "";
}

std::string Refused(const std::string& name, long number) {
  return "fatal error: internal fault: system call " + name + " (" + std::to_string(number) +
         ") refused by the sandbox\n";
}

// The calls that the C library maps memory and makes a socket with: 32-bit
// machines map through mmap2, and 32-bit x86 and s390x reach the socket
// calls through socketcall.
// s390x passes mmap's arguments behind a pointer, out of the filter's
// reach, so there every mmap fails with ENOMEM instead of being trapped.
#ifdef __s390x__
constexpr bool kEveryMapFails = true;
#else
constexpr bool kEveryMapFails = false;
#endif
#if __SIZEOF_POINTER__ == 4
const std::string kMapped = Refused("mmap2", SYS_mmap2);
#else
const std::string kMapped = Refused("mmap", SYS_mmap);
#endif
#if defined(__i386__) || defined(__s390x__)
const std::string kSocket = Refused("socketcall", SYS_socketcall);
#else
const std::string kSocket = Refused("socket", SYS_socket);
#endif

// What the probe is told to do, and the diagnostic it must end with.
struct ProbeCase {
  const char* action;
  std::string diagnostic;
};

void ExpectEachEnd(std::span<const ProbeCase> cases) {
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.action);
    const SpawnResult r = Spawn(kProbe, {.arguments = {c.action}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, c.diagnostic);
  }
}

TEST(Sandbox, RefusesEveryOtherCallWithADiagnosticNamingIt) {
  if (const std::string why = WhyNoFilter(); !why.empty()) GTEST_SKIP() << why;
  const ProbeCase cases[] = {
      {"open", Refused("openat", SYS_openat)},
      {"socket", kSocket},
      {"execve", Refused("execve", SYS_execve)},
      {"read another descriptor", Refused("read", SYS_read)},
#ifndef __s390x__
      {"map executable memory", kMapped},
#endif
      {"make memory executable", Refused("mprotect", SYS_mprotect)},
      {"give a stray advice", Refused("madvise", SYS_madvise)},
      {"signal another process", Refused("kill", SYS_kill)},
      {"ask for the parent", Refused("getppid", SYS_getppid)},
#ifdef __s390x__
      // s390x keeps a call's number in 16 bits.
      {"call number -1", "fatal error: internal fault: system call 65535 refused by the sandbox\n"},
#else
      {"call number -1", "fatal error: internal fault: system call -1 refused by the sandbox\n"},
#endif
#ifdef __x86_64__
      // The 32-bit interface numbers its calls otherwise; none is allowed.
      {"call through the 32-bit interface",
       "fatal error: internal fault: system call getpid (20) of another architecture refused "
       "by the sandbox\n"},
      // The x32 interface takes x86-64's entry, with a bit of the number set.
      {"call through the x32 interface", "fatal error: internal fault: system call openat (" +
                                             std::to_string(__X32_SYSCALL_BIT | SYS_openat) +
                                             ") of the x32 interface refused by the sandbox\n"},
#endif
  };
  ExpectEachEnd(cases);
}

// A file that the process has open, as standard input opened for reading
// and writing or as a descriptor inherited above the standard three, is
// never mapped: not to change it, nor to read it.
TEST(Sandbox, MapsNoFile) {
  if (const std::string why = WhyNoFilter(); !why.empty()) GTEST_SKIP() << why;
  const std::string content = "a file that must stay as it is\n";
  struct MapCase {
    const char* action;
    bool as_input;  // else inherited
  };
  const MapCase cases[] = {
      {"map another descriptor shared", false},
      {"map another descriptor private", false},
      {"map standard input shared", true},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.action);
    const int file = memfd_create("victim", MFD_CLOEXEC);
    ASSERT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    SpawnOptions options{.arguments = {c.action}};
    if (c.as_input) {
      options.in = Endpoint::Descriptor(file);
    } else {
      options.inherited = file;
    }
    const SpawnResult r = Spawn(kProbe, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, kEveryMapFails ? 0 : 2);
    EXPECT_EQ(r.err, kEveryMapFails ? "" : kMapped);
    EXPECT_TRUE(r.out.empty());
    std::string after(content.size() + 1, '\0');
    after.resize(static_cast<std::size_t>(pread(file, after.data(), after.size(), 0)));
    EXPECT_EQ(after, content);
    close(file);
  }
}

// mremap would grow a mapping of a file the process has mapped (its own
// code, a library's) as readily as the C allocator's own blocks, so it
// fails; the allocator then grows a large block by copying it.
TEST(Sandbox, GrowsNoMappingOfAFile) {
  if (const std::string why = WhyNoFilter(); !why.empty()) GTEST_SKIP() << why;
  struct GrowCase {
    const char* action;
    const char* said;
  };
  const GrowCase cases[] = {
      {"grow a mapping of the program's file", "refused\n"},
      {"grow a large block", "kept\n"},
  };
  for (const GrowCase& c : cases) {
    SCOPED_TRACE(c.action);
    const SpawnResult r = Spawn(kProbe, {.arguments = {c.action}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.said);
    EXPECT_EQ(r.err, "");
  }
}

// Ends that come from the runtime rather than from input: each must reach
// its own diagnostic through the calls the filter allows.
TEST(Sandbox, LetsTheRuntimesOwnFatalEndsThrough) {
  if (const std::string why = WhyNoFilter(); !why.empty()) GTEST_SKIP() << why;
  const std::string aborted = "fatal error: internal fault: aborted (SIGABRT)\n";
  const ProbeCase cases[] = {
      {"abort", aborted},
      {"terminate", "terminate called without an active exception\n" + aborted},
      {"fail a fortify check", "*** buffer overflow detected ***: terminated\n" + aborted},
  };
  ExpectEachEnd(cases);
}

std::string StatusLine(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return line;
  }
  return "";
}

// The names of the process's open descriptors, in order.
std::vector<std::string> OpenDescriptors(pid_t pid) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Waits until the process is stopped by a signal, without reaping it.
void AwaitStop(pid_t pid) {
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT);
}

// Both programs are confined, and keep none of the descriptors they were
// started with but the standard three.
TEST(Sandbox, ConfinesBothProgramsBeforeTheyRead) {
  if (const std::string why = WhyNoFilter(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<uint8_t> signature(std::begin(kPngSignature), std::end(kPngSignature));
  const int inherited = memfd_create("inherited", MFD_CLOEXEC);
  for (const std::string program : {NEGATE_PROGRAM, TINTWRAP_PROGRAM}) {
    SCOPED_TRACE(program);
    std::string seccomp;
    std::vector<std::string> descriptors;
    const auto observe = [&](pid_t pid) {
      seccomp = StatusLine(pid, "Seccomp");
      descriptors = OpenDescriptors(pid);
      // Stopped and continued as a shell's job control does, while it waits
      // on the pipe.
      kill(pid, SIGSTOP);
      AwaitStop(pid);
      kill(pid, SIGCONT);
    };
    const SpawnResult r =
        Spawn(program, {.inherited = inherited, .input = signature, .after_first_read = observe});
    EXPECT_EQ(seccomp, "Seccomp:\t2");
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
    // The rest of the input never comes: the ordinary report of a cut input.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_TRUE(r.err.starts_with("panic: unexpected EOF\n")) << r.err;
  }
  close(inherited);
}

}  // namespace
}  // namespace filter::test
