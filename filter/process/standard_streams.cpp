#include "filter/process/standard_streams.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace filter {
namespace {

// Larger transfers are split; Linux moves at most about 2 GiB a call anyway.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits until a descriptor that is in non-blocking mode is ready. Readiness
// may be an error or a hang-up: the next transfer reports it.
int AwaitReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The reader of standard output has gone: die by SIGPIPE's default action,
// even if we were started with SIGPIPE ignored or blocked. The signal that
// write(2) raised is pending if it was blocked; raising it again covers the
// ignored case, and unblocking delivers it.
[[noreturn]] void DieOfBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  raise(SIGPIPE);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  // Not reached: the default action of SIGPIPE ends the process.
  _exit(2);
}

Error ReadError(int error) {
  return Error(ErrorKind::kReadFailed, {error});
}
Error WriteError(int error) {
  return Error(ErrorKind::kWriteFailed, {error});
}

}  // namespace

Expected<std::size_t> StdinSource::Read(std::span<uint8_t> buffer) {
  const std::size_t wanted = std::min(buffer.size(), kMaxTransfer);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), wanted);
    if (n >= 0) {
      Remember(buffer.first(static_cast<std::size_t>(n)));
      if (n == 0 && wanted > 0) reached_end_ = true;
      return static_cast<std::size_t>(n);
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (!WouldBlock(error)) return ReadError(error);
    if (const int poll_error = AwaitReady(STDIN_FILENO, POLLIN)) return ReadError(poll_error);
  }
}

void StdinSource::Remember(std::span<const uint8_t> bytes) {
  bytes_read_ += bytes.size();
  const std::size_t kept = std::min(bytes.size(), first_.size() - first_count_);
  std::copy_n(bytes.begin(), kept, first_.begin() + static_cast<std::ptrdiff_t>(first_count_));
  first_count_ += kept;
}

Status StdoutSink::Write(std::span<const uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = write(STDOUT_FILENO, data.data(), std::min(data.size(), kMaxTransfer));
    if (n > 0) {
      data = data.subspan(static_cast<std::size_t>(n));
      bytes_written_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return Error(ErrorKind::kWriteEnded);
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EPIPE) DieOfBrokenPipe();
    if (!WouldBlock(error)) return WriteError(error);
    if (const int poll_error = AwaitReady(STDOUT_FILENO, POLLOUT)) return WriteError(poll_error);
  }
  return {};
}

void WriteStandardError(std::string_view text) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  while (!text.empty()) {
    const ssize_t n = write(STDERR_FILENO, text.data(), std::min(text.size(), kMaxTransfer));
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && WouldBlock(errno) && AwaitReady(STDERR_FILENO, POLLOUT) == 0) continue;
    return;
  }
}

}  // namespace filter
