#include "filter/process/fatal.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "filter/process/standard_streams.h"
#include "filter/report/internal_fault.h"

// GCC says it builds with AddressSanitizer one way, clang another.
#if defined(__SANITIZE_ADDRESS__)
#define NEGATE_UNDER_ASAN true
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEGATE_UNDER_ASAN true
#endif
#endif
#ifndef NEGATE_UNDER_ASAN
#define NEGATE_UNDER_ASAN false
#endif

namespace filter {
namespace {

// The sanitizer keeps its own crash handlers, whose reports say more.
constexpr bool kSanitizerHandlesCrashes = NEGATE_UNDER_ASAN;

// Written piece by piece: a broken invariant may leave no memory to join
// them in.
void WriteFatalLine(std::string_view kind, std::string_view what) {
  WriteStandardError("fatal error: ");
  WriteStandardError(kind);
  WriteStandardError(what);
  WriteStandardError("\n");
}

}  // namespace

void DieFatal(std::string_view what) {
  WriteFatalLine({}, what);
  _exit(2);
}

void DieInternalFault(std::string_view invariant) noexcept {
  WriteFatalLine("internal fault: ", invariant);
  if constexpr (kSanitizerHandlesCrashes) std::abort();
  _exit(2);
}

namespace {

// Replaces std::bad_alloc: where memory is so short that the runtime cannot
// allocate the exception itself, throwing it would end in std::terminate.
[[noreturn]] void OnOutOfMemory() {
  DieFatal("out of memory");
}

// A write past the file-size limit then fails with EFBIG, which the run
// reports like any failed write, instead of killing the process unreported.
void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

struct CrashSignal {
  int signal;
  std::string_view line;
};

constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "fatal error: internal fault: invalid memory access (SIGSEGV)\n"},
    {SIGBUS, "fatal error: internal fault: bus error (SIGBUS)\n"},
    {SIGFPE, "fatal error: internal fault: arithmetic exception (SIGFPE)\n"},
    {SIGILL, "fatal error: internal fault: illegal instruction (SIGILL)\n"},
    {SIGABRT, "fatal error: internal fault: aborted (SIGABRT)\n"},
};

// Room for the handler even when the crash is a stack overflow.
alignas(16) char crash_stack[64 * 1024];

void OnCrash(int signal) {
  for (const CrashSignal& crash : kCrashSignals) {
    if (crash.signal == signal) WriteStandardError(crash.line);
  }
  _exit(2);
}

void CatchCrashSignals() {
  if constexpr (kSanitizerHandlesCrashes) return;
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnCrash;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);
  // A crash whose signal is blocked would bypass the handler and dump core.
  sigset_t crashes;
  sigemptyset(&crashes);
  for (const CrashSignal& crash : kCrashSignals) {
    sigaction(crash.signal, &action, nullptr);
    sigaddset(&crashes, crash.signal);
  }
  sigprocmask(SIG_UNBLOCK, &crashes, nullptr);
}

}  // namespace

void CatchInternalFaults() {
  std::set_new_handler(OnOutOfMemory);
  IgnoreFileSizeSignal();
  CatchCrashSignals();
}

}  // namespace filter
