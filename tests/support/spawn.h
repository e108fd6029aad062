#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace filter::test {

// What one of a child's standard descriptors is at its start.
struct Endpoint {
  enum class Kind { kPipe, kClosed, kDescriptor };
  Kind kind = Kind::kPipe;
  int fd = -1;  // kDescriptor: the caller's descriptor, duplicated onto the standard one
  bool nonblocking = false;  // kPipe: the child's end of the pipe is in non-blocking mode

  static Endpoint Pipe() { return {}; }
  static Endpoint NonblockingPipe() { return {Kind::kPipe, -1, true}; }
  static Endpoint Closed() { return {Kind::kClosed}; }
  static Endpoint Descriptor(int fd) { return {Kind::kDescriptor, fd}; }
};

enum class SigpipeAtStart { kDefault, kIgnored, kBlocked };

struct SpawnOptions {
  std::vector<std::string> arguments{};  // after the program's own name
  Endpoint in{}, out{}, err{};
  // If not -1, a descriptor of the caller's that the child also has, as
  // descriptor 3, as a shell's 3<>file gives it.
  int inherited = -1;
  std::vector<uint8_t> input{};  // what a piped standard input delivers before its end
  std::size_t input_piece = 0;   // if not 0, input goes in pieces this large, with pauses
  SigpipeAtStart sigpipe = SigpipeAtStart::kDefault;
  // RLIMIT_FSIZE of the child. SIGXFSZ has its default action in the child,
  // as after a shell's ulimit -f: a write past the limit kills a program that
  // does not ignore the signal itself.
  std::optional<uint64_t> file_size_limit{};
  // RLIMIT_AS of the child, in bytes: its allocations beyond it fail.
  std::optional<uint64_t> address_space_limit{};
  // Called with the child's process id once it has read the first piece of
  // its input, so that it has surely started; its standard input stays open
  // until the call returns.
  std::function<void(pid_t)> after_first_read{};
};

struct SpawnResult {
  std::vector<uint8_t> out;  // what a piped standard output received
  std::string err;           // what a piped standard error received
  int exit_status = -1;      // when the child exited
  int signal = 0;            // when a signal ended the child
  bool timed_out = false;    // killed because it ran too long
  long peak_rss_kib = 0;     // the child's peak resident memory (with the emulator's, under one)
};

// Whether the programs run under an emulator: a cross build's tests on the
// build machine, where the emulator is installed. Decided when the tests
// run, since the same test programs also run on a kernel of their own
// architecture, booted without an emulator, and start the programs directly.
bool Emulated();

// Runs a program as a child with the given descriptors, input and signal
// disposition, collects its output and waits for its end. A child that runs
// for more than a quarter of an hour is killed. Under an emulator the
// child is the emulator running the program.
SpawnResult Spawn(const std::string& program, const SpawnOptions& options = {});

}  // namespace filter::test
