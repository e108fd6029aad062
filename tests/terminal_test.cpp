// Both programs refuse a terminal on standard output or standard input, as a
// user meets them at an interactive shell: before reading or writing a byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>

#include <cstdint>
#include <string>
#include <vector>

#include "support/libpng_writer.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

const std::string kPrograms[] = {NEGATE_PROGRAM, TINTWRAP_PROGRAM};

// A pseudo-terminal: the program gets the terminal end, the test keeps the
// other. The terminal end is raw, so typed bytes are readable at once.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) std::abort();
    terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0) std::abort();
    termios mode{};
    tcgetattr(terminal_, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal_, TCSANOW, &mode);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    close(terminal_);
    close(controller_);
  }

  int Terminal() const { return terminal_; }

  // Types bytes and waits until the terminal end can read them.
  void Type(const std::string& keys) const {
    if (write(controller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      std::abort();
    }
    pollfd ready{terminal_, POLLIN, 0};
    poll(&ready, 1, 5000);
  }

  // Bytes typed but not yet read at the terminal end.
  int Unread() const {
    int unread = -1;
    ioctl(terminal_, FIONREAD, &unread);
    return unread;
  }

  // Whether anything written to the terminal end shows up on the screen side
  // within a moment (a pseudo-terminal passes data on asynchronously).
  bool ShowedAnything() const {
    pollfd ready{controller_, POLLIN, 0};
    return poll(&ready, 1, 200) > 0;
  }

 private:
  int controller_ = -1;
  int terminal_ = -1;
};

// A file holding a valid image, as a redirect from a file gives it.
int ImageFile() {
  const std::vector<uint8_t> image = LibpngWrite({.width = 2, .samples = {100, 0}});
  const int fd = memfd_create("image", MFD_CLOEXEC);
  if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
    std::abort();
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string Report(const std::string& program, const std::string& text) {
  return "panic: " + text + "\n\n" + program + ": usage: " + program +
         " < input.png > output.png (version " NEGATE_TEST_VERSION ")\n" + program +
         ": nothing was read from standard input or written to standard output\n";
}

const std::string kWriteRefusal = "write /dev/stdout: refusing to write a PNG image to a terminal";
const std::string kReadRefusal = "read /dev/stdin: refusing to read a PNG image from a terminal";
const std::string kArgumentRefusal =
    R"(unexpected argument "photo.png": the image is read from standard input)";

TEST(Terminals, AreRefusedBeforeAnythingIsReadOrWritten) {
  const struct {
    const char* name;
    bool terminal_in, terminal_out;
    const std::string& text;
    std::vector<std::string> arguments = {};
  } cases[] = {
      {"image file in, terminal out", false, true, kWriteRefusal},
      {"terminal in, pipe out", true, false, kReadRefusal},
      {"terminal in, terminal out: the output is checked first", true, true, kWriteRefusal},
      {"an argument is checked before the terminals", true, true, kArgumentRefusal, {"photo.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : kPrograms) {
      const std::string program = path.substr(path.find_last_of('/') + 1);
      SCOPED_TRACE(program);
      PseudoTerminal keyboard, screen;
      keyboard.Type("\x89PNG typed keys\n");
      const int file = ImageFile();
      const SpawnResult r = Spawn(
          path,
          {.arguments = c.arguments,
           .in = Endpoint::Descriptor(c.terminal_in ? keyboard.Terminal() : file),
           .out = c.terminal_out ? Endpoint::Descriptor(screen.Terminal()) : Endpoint::Pipe()});
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_EQ(r.err, Report(program, c.text));
      EXPECT_TRUE(r.out.empty());
      EXPECT_FALSE(screen.ShowedAnything());
      EXPECT_EQ(keyboard.Unread(), 16);
      EXPECT_EQ(lseek(file, 0, SEEK_CUR), 0);  // not a byte of the image file read
      close(file);
    }
  }
}

// The refusal is for terminals alone: the same run on a file and a pipe works.
TEST(Terminals, AreTheOnlyStreamsRefused) {
  for (const std::string& path : kPrograms) {
    SCOPED_TRACE(path);
    const int file = ImageFile();
    const SpawnResult r = Spawn(path, {.in = Endpoint::Descriptor(file)});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
    close(file);
  }
}

}  // namespace
}  // namespace filter::test
