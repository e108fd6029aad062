#include "spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace filter::test {
namespace {

// Only a guard against a hang: the huge images of the hostile tests take
// minutes in an unoptimised build or under an emulator.
constexpr auto kTimeLimit = std::chrono::minutes(15);
// Between two pieces of a paced input, so that the child's reads find them one at a time.
constexpr auto kPause = std::chrono::milliseconds(2);

// The emulator of a 32-bit machine reserves the guest's whole 4 GiB address
// space when it starts, so that a limit below it stops the emulator, and
// the guest's own mappings fall inside the reservation, which no limit
// counts again. Such a guest runs with no limit but its 4 GiB; the native
// i386 build is where limits are checked at 32 bits. Known in the child
// too, since the parent has asked Emulated() before it forks.
bool Emulated32Bit() {
  return sizeof(void*) == 4 && Emulated();
}

// The words that come before a program's own: none in a native build; under
// an emulator, the emulator's, and before them a native prlimit for an
// address-space limit, since the emulator ignores that limit when the
// emulated child sets it and would run unlimited.
std::vector<std::string> LauncherWords([[maybe_unused]] const SpawnOptions& options) {
#ifdef NEGATE_TEST_EMULATOR
  if (!Emulated()) return {};
  std::vector<std::string> words;
  if (options.address_space_limit && !Emulated32Bit()) {
    words = {NEGATE_TEST_PRLIMIT, "--as=" + std::to_string(*options.address_space_limit), "--"};
  }
  const std::vector<std::string> emulator = NEGATE_TEST_EMULATOR;
  words.insert(words.end(), emulator.begin(), emulator.end());
  return words;
#else
  return {};
#endif
}

}  // namespace

bool Emulated() {
#ifdef NEGATE_TEST_EMULATOR
  static const bool installed =
      access(std::vector<std::string>(NEGATE_TEST_EMULATOR).front().c_str(), X_OK) == 0;
  return installed;
#else
  return false;
#endif
}

namespace {

void SetNonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const SpawnOptions& options, const std::array<int, 3>& sources,
                             int inherited, const std::vector<char*>& argv) {
  struct sigaction action {};
  action.sa_handler = options.sigpipe == SigpipeAtStart::kIgnored ? SIG_IGN : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  // Whatever the test runner was started with, as a shell leaves it.
  action.sa_handler = SIG_DFL;
  sigaction(SIGXFSZ, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  if (options.sigpipe == SigpipeAtStart::kBlocked) sigaddset(&mask, SIGPIPE);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit && !Emulated32Bit()) {
    const rlimit limit{*options.address_space_limit, *options.address_space_limit};
    setrlimit(RLIMIT_AS, &limit);
  }
  // Every source descriptor is above 2, so no dup2 here overwrites another's source.
  for (int n = 0; n < 3; ++n) {
    if (sources[n] >= 0) {
      dup2(sources[n], n);
    } else {
      close(n);
    }
  }
  // Last, since it may replace a standard descriptor's source; its own copy is above 3.
  if (inherited >= 0) dup2(inherited, 3);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

SpawnResult Spawn(const std::string& program, const SpawnOptions& options) {
  // The child may leave before taking all its input; that must not end us.
  signal(SIGPIPE, SIG_IGN);

  const Endpoint* endpoints[3] = {&options.in, &options.out, &options.err};
  std::array<int, 3> child_ends = {-1, -1, -1};   // what becomes descriptor n in the child
  std::array<int, 3> parent_ends = {-1, -1, -1};  // our end of each pipe
  for (int n = 0; n < 3; ++n) {
    const Endpoint& e = *endpoints[n];
    if (e.kind == Endpoint::Kind::kDescriptor) child_ends[n] = fcntl(e.fd, F_DUPFD_CLOEXEC, 3);
    if (e.kind != Endpoint::Kind::kPipe) continue;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    child_ends[n] = n == 0 ? fds[0] : fds[1];
    parent_ends[n] = n == 0 ? fds[1] : fds[0];
    if (e.nonblocking) SetNonblocking(child_ends[n]);
    SetNonblocking(parent_ends[n]);
  }

  const int inherited = options.inherited >= 0 ? fcntl(options.inherited, F_DUPFD_CLOEXEC, 4) : -1;

  std::vector<std::string> words = LauncherWords(options);
  words.push_back(program);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) StartChild(options, child_ends, inherited, argv);
  for (int fd : child_ends) {
    if (fd >= 0) close(fd);
  }
  if (inherited >= 0) close(inherited);

  SpawnResult result;
  std::size_t written = 0;
  const std::size_t piece = options.input_piece ? options.input_piece : options.input.size();
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  auto next_piece = std::chrono::steady_clock::now();
  auto close_end = [&](int n) {
    close(parent_ends[n]);
    parent_ends[n] = -1;
  };
  bool call_pending = static_cast<bool>(options.after_first_read);
  auto input_done = [&] { return written == options.input.size() && !call_pending; };
  if (parent_ends[0] >= 0 && input_done()) close_end(0);

  while (parent_ends[0] >= 0 || parent_ends[1] >= 0 || parent_ends[2] >= 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd entries[3];
    for (int n = 0; n < 3; ++n)
      entries[n] = {parent_ends[n], short(n == 0 ? POLLOUT : POLLIN), 0};
    const bool pausing = options.input_piece != 0 && parent_ends[0] >= 0 && now < next_piece;
    const bool waiting = pausing || written == options.input.size();
    if (waiting) entries[0].fd = -1;
    if (poll(entries, 3, waiting && parent_ends[0] >= 0 ? 1 : 100) < 0 && errno != EINTR) {
      std::abort();
    }
    if (parent_ends[0] >= 0 && !waiting && entries[0].revents != 0) {
      next_piece = std::chrono::steady_clock::now() + kPause;
      const std::size_t n = std::min(piece, options.input.size() - written);
      const ssize_t w = write(parent_ends[0], options.input.data() + written, n);
      if (w > 0) written += static_cast<std::size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || input_done()) close_end(0);
    }
    int unread = 0;
    if (call_pending && written > 0 && ioctl(parent_ends[0], FIONREAD, &unread) == 0 &&
        unread == 0) {
      options.after_first_read(pid);
      call_pending = false;
      if (input_done()) close_end(0);
    }
    for (int n = 1; n < 3; ++n) {
      if (parent_ends[n] < 0 || entries[n].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(parent_ends[n], buffer, sizeof buffer);
      if (got > 0 && n == 1) result.out.insert(result.out.end(), buffer, buffer + got);
      if (got > 0 && n == 2) result.err.append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) close_end(n);
    }
  }
  for (int n = 0; n < 3; ++n) {
    if (parent_ends[n] >= 0) close(parent_ends[n]);
  }

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace filter::test
