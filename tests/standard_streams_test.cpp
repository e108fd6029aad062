/*
 * Checks the wording of errors and the handling of broken or closed standard descriptors. Text is
 * compared directly, but whatever ends the process runs in a death test's child, so closed
 * descriptors and lowered limits never reach the test runner. The parent then judges only the
 * child's exit status and what it wrote to standard error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "filter/process/panic.h"
#include "filter/process/standard_fds.h"
#include "filter/report/errno_text.h"
#include "filter/report/error_report.h"

namespace filter {
namespace {

TEST(ErrnoText, IsTheLinuxDescriptionWithALowerCaseInitial) {
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {5, "input/output error"},
      {9, "bad file descriptor"},
      {11, "resource temporarily unavailable"},
      {21, "is a directory"},
      {28, "no space left on device"},
      {32, "broken pipe"},
      // Numbers without a description never read "Unknown error N".
      {41, "errno 41"},
      {58, "errno 58"},
      {4096, "errno 4096"},
      {-1, "errno -1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrnoText(c.number), c.text) << c.number;
}

TEST(ErrorReport, TabsEveryContinuationLine) {
  EXPECT_EQ(ErrorReport("unexpected EOF", "stage\n"), "panic: unexpected EOF\n\nstage\n");
  // A tab follows each line feed inside the message, even before an empty line, while the second
  // argument's own lines stay untabbed.
  EXPECT_EQ(ErrorReport("one\ntwo\n\nthree", "a\nb\n"), "panic: one\n\ttwo\n\t\n\tthree\n\na\nb\n");
  EXPECT_EQ(ErrorReport("", ""), "panic: \n\n");
}

TEST(PanicDeathTest, WritesTheReportAndExitsWithStatus2) {
  EXPECT_EXIT(Panic(Error(ErrorKind::kReadFailed, {EISDIR}), "where\n"),
              ::testing::ExitedWithCode(2), "^panic: read /dev/stdin: is a directory\n\nwhere\n$");
}

void PanicWithStandardErrorBroken() {
  int fds[2];
  // Status 3 differs from the expected 2, so a failed setup cannot pass for a panic.
  if (pipe(fds) != 0) _exit(3);
  // With no reader left, a write to the pipe raises SIGPIPE, whose default action would kill the
  // child before it could exit with 2.
  close(fds[0]);
  dup2(fds[1], STDERR_FILENO);
  Panic(Error(ErrorKind::kUnexpectedEof), "where\n");
}

TEST(PanicDeathTest, IgnoresABrokenPipeOnStandardError) {
  EXPECT_EXIT(PanicWithStandardErrorBroken(), ::testing::ExitedWithCode(2), "");
}

// With standard output closed and no descriptor number above 0 allowed, the
// open of "/dev/null" that should land on 1 fails.
void OpenWithoutRoomForStandardOutput() {
  close(STDOUT_FILENO);
  // The limit is one above the highest number allowed and binds new descriptors only, so standard
  // error, already open on 2, can still carry the message.
  const rlimit one{1, 1};
  setrlimit(RLIMIT_NOFILE, &one);
  OpenStandardFds();
}

TEST(OpenStandardFdsDeathTest, EndsTheProcessWhenDevNullCannotTakeTheClosedDescriptor) {
  EXPECT_EXIT(OpenWithoutRoomForStandardOutput(), ::testing::ExitedWithCode(2),
              "^fatal error: cannot open standard fds\nopen /dev/null: too many open files\n$");
}

void ReopenInputAndOutputThenUseThem() {
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  OpenStandardFds();
  auto read_write = [](int fd) { return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR; };
  char byte;
  // The null device gives end of file at once and accepts every write, hence 0 and 1. Standard
  // error was not closed and must still be open.
  const bool ok = read_write(STDIN_FILENO) && read_write(STDOUT_FILENO) &&
                  read(STDIN_FILENO, &byte, 1) == 0 && write(STDOUT_FILENO, "x", 1) == 1 &&
                  fcntl(STDERR_FILENO, F_GETFD) >= 0;
  // The result travels in the exit status, and _exit skips the exit handlers and stream buffers
  // copied from the parent.
  _exit(ok ? 0 : 1);
}

TEST(OpenStandardFdsDeathTest, OpensDevNullForReadingAndWritingOnEachClosedDescriptor) {
  EXPECT_EXIT(ReopenInputAndOutputThenUseThem(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace filter
