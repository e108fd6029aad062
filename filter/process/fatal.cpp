#include "filter/process/fatal.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <new>

#include "filter/process/standard_streams.h"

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

void DieFatal(std::string_view what) {
  WriteStandardError("fatal error: ");
  WriteStandardError(what);
  WriteStandardError("\n");
  _exit(2);
}

namespace {

// The sanitizer keeps its own fault handlers, whose reports say more.
constexpr bool kSanitizerHandlesFaults = NEGATE_UNDER_ASAN;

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

struct Fault {
  int signal;
  std::string_view line;
};

constexpr Fault kFaults[] = {
    {SIGSEGV, "fatal error: internal fault: invalid memory access (SIGSEGV)\n"},
    {SIGBUS, "fatal error: internal fault: bus error (SIGBUS)\n"},
    {SIGFPE, "fatal error: internal fault: arithmetic exception (SIGFPE)\n"},
    {SIGILL, "fatal error: internal fault: illegal instruction (SIGILL)\n"},
    {SIGABRT, "fatal error: internal fault: aborted (SIGABRT)\n"},
};

// Room for the handler even when the fault is a stack overflow.
alignas(16) char fault_stack[64 * 1024];

void OnFault(int signal) {
  for (const Fault& fault : kFaults) {
    if (fault.signal == signal) WriteStandardError(fault.line);
  }
  _exit(2);
}

void CatchFaultSignals() {
  if constexpr (kSanitizerHandlesFaults) return;
  stack_t stack{};
  stack.ss_sp = fault_stack;
  stack.ss_size = sizeof fault_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnFault;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);
  // A fault whose signal is blocked would bypass the handler and dump core.
  sigset_t faults;
  sigemptyset(&faults);
  for (const Fault& fault : kFaults) {
    sigaction(fault.signal, &action, nullptr);
    sigaddset(&faults, fault.signal);
  }
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}

}  // namespace

void CatchInternalFaults() {
  std::set_new_handler(OnOutOfMemory);
  IgnoreFileSizeSignal();
  CatchFaultSignals();
}

}  // namespace filter
