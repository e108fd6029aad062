// The two programs as a shell runs them: child processes with chosen
// standard descriptors, their output decoded by libpng.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "filter/png/chunk_types.h"
#include "support/file_contents.h"
#include "support/libpng_oracle.h"
#include "support/libpng_writer.h"
#include "support/png_builder.h"
#include "support/sanitizer.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

const std::string kNegate = NEGATE_PROGRAM;
const std::string kTintwrap = TINTWRAP_PROGRAM;
// This copies the two strings above, so it must stay below them: objects in one file are
// initialised in order of definition.
const std::string kPrograms[] = {kNegate, kTintwrap};

std::string NameOf(const std::string& program) {
  // Without a slash find_last_of returns npos, and adding 1 wraps it to 0, so the whole name is
  // kept.
  return program.substr(program.find_last_of('/') + 1);
}

// A small truecolour-with-alpha image: one opaque, one half transparent and
// one transparent pixel.
std::vector<uint8_t> SmallImage() {
  return LibpngWrite({.width = 3,
                      .height = 1,
                      .color_type = 6,
                      .samples = {10, 200, 255, 255, 200, 100, 50, 128, 9, 9, 9, 0}});
}

// Pseudo-random opaque noise that hardly compresses: its output is larger
// than a pipe holds.
std::vector<uint8_t> NoisyImage() {
  LibpngPicture p{.width = 256, .height = 256, .color_type = 2};
  uint32_t state = 12345;
  for (std::size_t i = 0; i < 256 * 256 * 3; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same image on each call,
    // so outputs of separate runs can be compared.
    state = state * 1103515245u + 12345u;
    p.samples.push_back(static_cast<uint16_t>(state >> 24));
  }
  return LibpngWrite(p);
}

SpawnResult RunOn(const std::string& program, const std::vector<uint8_t>& input,
                  SpawnOptions options = {}) {
  // Replaces whatever input the options carried, so a case that sets its own input has to call
  // Spawn directly.
  options.input = input;
  return Spawn(program, options);
}

void ExpectSuccess(const SpawnResult& r) {
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(r.timed_out);
}

// The report's first line and its empty line are fixed; each line after it
// says, under the program's name, what failed.
void ExpectReport(const SpawnResult& r, const std::string& program, const std::string& text) {
  EXPECT_EQ(r.exit_status, 2);
  const std::string head = "panic: " + text + "\n\n";
  // Fatal, because substr below throws if the text is shorter than head. It returns from this
  // helper only; the calling test goes on.
  ASSERT_TRUE(r.err.starts_with(head)) << r.err;
  std::string_view diagnostics = std::string_view(r.err).substr(head.size());
  // A closing newline guarantees that find succeeds on each pass and that removing line.size() + 1
  // characters stays in range. It also demands at least one diagnostic line, since an empty view
  // does not end with a newline.
  ASSERT_TRUE(diagnostics.ends_with("\n")) << r.err;
  while (!diagnostics.empty()) {
    const std::string_view line = diagnostics.substr(0, diagnostics.find('\n'));
    EXPECT_TRUE(line.starts_with(NameOf(program) + ": ")) << r.err;
    diagnostics.remove_prefix(line.size() + 1);
  }
}

// An unnamed file of our own, open for reading and writing.
int TemporaryFile() {
  char path[] = "/tmp/programs_test_XXXXXX";
  const int fd = mkostemp(path, O_CLOEXEC);
  // GoogleTest's fatal checks need a function returning void, so a failed set-up aborts here.
  if (fd < 0) std::abort();
  // The name goes at once, while the file lasts until its last descriptor is closed, so nothing is
  // left in /tmp even when a test stops early.
  unlink(path);
  return fd;
}

int OpenOrDie(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

// One input with the samples expected from each program. Depth and colour type are shared, because
// both programs are to choose the same form for an input. Fields that an input leaves out make it
// one pixel wide and high, 8-bit and greyscale.
struct PixelCase {
  const char* name;
  LibpngPicture input;
  int color_type, bit_depth;  // of the output
  std::vector<uint16_t> negated, reshaded;
};

// The negated samples are 255 minus the premultiplied channel; the reshaded ones add 19 to blue
// modulo 256. In the first case red 200 over alpha 128 premultiplies to 100, negates to 155, and
// divides back as 65535 * 155 / 128 - 65536 = 13822, whose high byte is 53. Blue 50 becomes 25,
// then 44 when reshaded, then 22527, stored as 87. 16-bit input is cut to its high bytes on the
// way: 51455 counts as 200, negates to 55 and is written as 55 * 257 = 14135.
const PixelCase kPixelCases[] = {
    {"partly transparent truecolour with alpha 8",
     {.width = 2, .color_type = 6, .samples = {200, 100, 50, 128, 255, 255, 255, 128}},
     6,
     8,
     {53, 153, 203, 128, 253, 253, 253, 128},
     {199, 99, 87, 128, 255, 255, 37, 128}},
    {"opaque truecolour with alpha 8 loses its alpha",
     {.color_type = 6, .samples = {10, 200, 255, 255}},
     2,
     8,
     {245, 55, 0},
     {10, 200, 18}},
    {"a transparent pixel becomes all zero",
     {.width = 2, .color_type = 6, .samples = {9, 9, 9, 0, 1, 2, 3, 255}},
     6,
     8,
     {0, 0, 0, 0, 254, 253, 252, 255},
     {0, 0, 0, 0, 1, 2, 22, 255}},
    {"truecolour 8, blue at the wrap",
     {.height = 2, .color_type = 2, .samples = {0, 0, 236, 0, 0, 237}},
     2,
     8,
     {255, 255, 19, 255, 255, 18},
     {0, 0, 255, 0, 0, 0}},
    {"greyscale 8 stays grey", {.width = 2, .samples = {100, 0}}, 0, 8, {155, 255}, {102, 2}},
    {"greyscale 16 stays grey 16", {.bit_depth = 16, .samples = {25700}}, 0, 16, {39835}, {26257}},
    {"greyscale 1 is written as greyscale 8",
     {.width = 2, .bit_depth = 1, .samples = {1, 0}},
     0,
     8,
     {0, 255},
     {228, 2}},
    {"opaque greyscale with alpha becomes truecolour",
     {.color_type = 4, .samples = {100, 255}},
     2,
     8,
     {155, 155, 155},
     {100, 100, 119}},
    {"palette becomes truecolour 16",
     {.width = 2, .color_type = 3, .samples = {0, 1}, .palette = {{200, 10, 0}, {0, 0, 250}}},
     2,
     16,
     {14135, 62965, 65535, 65535, 65535, 1285},
     {51400, 2570, 4883, 0, 0, 3341}},
    {"palette with transparency becomes truecolour with alpha 16",
     {.color_type = 3, .samples = {0}, .palette = {{200, 100, 50}}, .palette_alpha = {128}},
     6,
     16,
     {13822, 39422, 52222, 32896},
     {51199, 25599, 22527, 32896}},
    {"16-bit alpha from 65280 reads as opaque",
     {.color_type = 6, .bit_depth = 16, .samples = {65535, 0, 0, 65280}},
     2,
     16,
     {0, 65535, 65535},
     {65535, 0, 4883}},
    {"truecolour 16 keeps only the high bytes",
     {.color_type = 2, .bit_depth = 16, .samples = {51455, 511, 65535}},
     2,
     16,
     {14135, 65278, 0},
     {51400, 257, 4626}},
    {"interlaced input, plain output",
     {.width = 3,
      .height = 2,
      .color_type = 2,
      .interlaced = true,
      .samples = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 250}},
     2,
     8,
     {255, 254, 253, 252, 251, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240, 239, 5},
     {0, 1, 21, 3, 4, 24, 6, 7, 27, 9, 10, 30, 12, 13, 33, 15, 16, 13}},
};

TEST(Programs, FilterEveryPixelIntoTheFormTheKindAndOpacityCallFor) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> input = LibpngWrite(c.input);
    for (const std::string& program : kPrograms) {
      SCOPED_TRACE(NameOf(program));
      const SpawnResult r = RunOn(program, input);
      ExpectSuccess(r);
      const LibpngImage out = LibpngReadRaw(r.out);
      ASSERT_TRUE(out.ok) << out.error;
      EXPECT_EQ(out.width, c.input.width);
      EXPECT_EQ(out.height, c.input.height);
      EXPECT_EQ(out.color_type, c.color_type);
      EXPECT_EQ(out.bit_depth, c.bit_depth);
      EXPECT_EQ(out.interlace, 0);
      EXPECT_EQ(out.samples, program == kNegate ? c.negated : c.reshaded);
    }
  }
}

TEST(Programs, ReportStreamFailures) {
  // Opening a directory for reading succeeds; it is the read that fails, with EISDIR.
  const int directory = OpenOrDie(NEGATE_TEST_DATA_DIR, O_RDONLY | O_DIRECTORY);
  const int full = OpenOrDie("/dev/full", O_WRONLY);
  const struct {
    const char* name;
    SpawnOptions options;
    std::string text;
    std::string hint = {};  // the hint line after the diagnostic lines, if any
  } cases[] = {
      {"empty standard input", {}, "unexpected EOF", ": hint: standard input was empty\n"},
      {"standard input closed",
       {.in = Endpoint::Closed()},
       "unexpected EOF",
       ": hint: standard input was empty\n"},
      {"a directory on standard input",
       {.in = Endpoint::Descriptor(directory)},
       "read /dev/stdin: is a directory"},
      {"a full device on standard output",
       {.out = Endpoint::Descriptor(full), .input = SmallImage()},
       "write /dev/stdout: no space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& program : kPrograms) {
      const std::string name = NameOf(program);
      SCOPED_TRACE(name);
      const SpawnResult r = Spawn(program, c.options);
      ExpectReport(r, program, c.text);
      const std::string hint = c.hint.empty() ? "" : name + c.hint;
      // Matching the end fixes the hint as the last line and shows its absence in the cases
      // without one.
      EXPECT_TRUE(r.err.ends_with(": nothing was written to standard output\n" + hint)) << r.err;
      EXPECT_TRUE(r.out.empty());
    }
  }
  close(directory);
  close(full);
}

// The report's last line counts what reached standard output.
TEST(Programs, KeepWhatWasWrittenBeforeAWriteFailsAndSaySo) {
  const std::vector<uint8_t> input = NoisyImage();
  const SpawnResult whole = RunOn(kNegate, input);
  ExpectSuccess(whole);
  const struct {
    // The second limit also pins the singular wording, "1 byte that is".
    uint64_t limit;
    std::string last_line;
  } cases[] = {
      // The limit cuts a write in two: its first part lands, the rest fails.
      {1000, "negate: standard output received 1000 bytes that are not a complete image\n"},
      {1, "negate: standard output received 1 byte that is not a complete image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const int file = TemporaryFile();
    const SpawnResult cut =
        RunOn(kNegate, input, {.out = Endpoint::Descriptor(file), .file_size_limit = c.limit});
    ExpectReport(cut, kNegate, "write /dev/stdout: file too large");
    EXPECT_TRUE(cut.err.ends_with(c.last_line)) << cut.err;
    const std::vector<uint8_t> kept = ContentsOf(file);
    // With the size settled first, the comparison below reads at most 1000 bytes of whole.out and
    // proves the kept bytes to be its beginning.
    ASSERT_EQ(kept.size(), c.limit);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.out.begin()));
    close(file);
  }
}

TEST(Programs, ReportTheDecodersErrorText) {
  std::vector<uint8_t> input = SmallImage();
  input[0] = 'X';
  ExpectReport(RunOn(kNegate, input), kNegate, "png: invalid format: not a PNG file");
}

// A hint follows the diagnostic lines, which stay as they are.
TEST(Programs, HintAtTheCauseAfterTheDiagnosticLines) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const SpawnResult not_png = RunOn(kTintwrap, jpeg);
  EXPECT_EQ(not_png.err,
            "panic: png: invalid format: not a PNG file\n\n"
            "tintwrap: failed while decoding the image on standard input\n"
            "tintwrap: nothing was written to standard output\n"
            "tintwrap: hint: standard input holds a JPEG image, not a PNG one; convert it first, "
            "as in: convert input.jpg png:- | tintwrap > output.png\n");

  // The CRC of an ancillary chunk that the output would not have kept.
  const std::vector<uint8_t> text = {'a', 0, 'b'};
  // No IDAT or IEND follows, as the bad checksum is to end decoding before either would be needed.
  const std::vector<uint8_t> bad_text =
      PngBuilder().Ihdr(1, 1, 8, 0).AddWithBadCrc("tEXt", text).bytes();
  const SpawnResult bad_crc = RunOn(kNegate, bad_text);
  ExpectReport(bad_crc, kNegate, "png: invalid format: invalid checksum");
  EXPECT_TRUE(bad_crc.err.ends_with(
      "negate: nothing was written to standard output\n"
      "negate: hint: the CRC of the tEXt chunk does not match its data; tEXt is an ancillary "
      "chunk, which the output would have dropped anyway\n"))
      << bad_crc.err;

  // An image cut short inside its pixel data and inside its chunk headers:
  // the hint needs the end of standard input, which only the run sees.
  const std::vector<uint8_t> whole = NoisyImage();
  // Half the file falls in the compressed pixels; 10 bytes are the 8-byte signature and half of
  // the first chunk's length field.
  for (const std::size_t kept : {whole.size() / 2, std::size_t{10}}) {
    SCOPED_TRACE(kept);
    const std::vector<uint8_t> cut(whole.begin(),
                                   whole.begin() + static_cast<std::ptrdiff_t>(kept));
    const SpawnResult short_file = RunOn(kNegate, cut);
    EXPECT_EQ(short_file.exit_status, 2);
    EXPECT_TRUE(short_file.err.ends_with(
        "negate: nothing was written to standard output\n"
        "negate: hint: the input ends before the image does: the file is cut short\n"))
        << short_file.err;
  }
}

TEST(Programs, SucceedWithStandardOutputClosedAtStart) {
  // A closed descriptor 1 counts as success and stays silent, unlike one that is open but cannot
  // be written, as the /dev/full case shows.
  ExpectSuccess(RunOn(kNegate, SmallImage(), {.out = Endpoint::Closed()}));
}

TEST(Programs, IgnoreAFailingStandardError) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // With the read end closed, writing the report to fds[1] raises SIGPIPE, or gives EPIPE if that
  // is ignored. The run has something to report because its input is empty.
  close(fds[0]);
  const SpawnResult broken = Spawn(kNegate, {.err = Endpoint::Descriptor(fds[1])});
  EXPECT_EQ(broken.exit_status, 2);
  // Losing the report must not change how the run ends: status 2, and no death by SIGPIPE.
  EXPECT_EQ(broken.signal, 0);
  close(fds[1]);
  EXPECT_EQ(Spawn(kTintwrap, {.err = Endpoint::Closed()}).exit_status, 2);
}

TEST(Programs, DieBySigpipeWhenTheReaderHasGone) {
  // An ignored or blocked SIGPIPE is inherited across exec. The program has to undo either one, or
  // the failed write would give EPIPE and a report in place of the signal.
  const SigpipeAtStart dispositions[] = {SigpipeAtStart::kDefault, SigpipeAtStart::kIgnored,
                                         SigpipeAtStart::kBlocked};
  for (const SigpipeAtStart disposition : dispositions) {
    SCOPED_TRACE(static_cast<int>(disposition));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    const SpawnResult r =
        RunOn(kNegate, SmallImage(), {.out = Endpoint::Descriptor(fds[1]), .sigpipe = disposition});
    close(fds[1]);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Programs, TakeInputAFewBytesAtATimeAndWaitOnNonblockingStreams) {
  const std::vector<uint8_t> small = SmallImage();
  const SpawnResult plain = RunOn(kNegate, small);
  ExpectSuccess(plain);
  // Pieces of 3 bytes split even the 4-byte fields of a chunk, so reads can come back short; on
  // the nonblocking pipe a read may also find nothing yet and has to wait.
  const SpawnOptions paced[] = {
      {.input_piece = 3},
      {.in = Endpoint::NonblockingPipe(), .input_piece = 5},
  };
  for (const SpawnOptions& options : paced) {
    const SpawnResult r = RunOn(kNegate, small, options);
    ExpectSuccess(r);
    EXPECT_EQ(r.out, plain.out);
  }

  // More output than a pipe holds, so that writes find it full.
  const std::vector<uint8_t> noisy = NoisyImage();
  const SpawnResult blocking = RunOn(kTintwrap, noisy);
  ExpectSuccess(blocking);
  // A Linux pipe holds 65,536 bytes by default, so an output over twice that cannot be handed over
  // in one go, and the nonblocking run depends on the reader making room.
  ASSERT_GT(blocking.out.size(), 2u * 65536);
  const SpawnResult nonblocking = RunOn(kTintwrap, noisy, {.out = Endpoint::NonblockingPipe()});
  ExpectSuccess(nonblocking);
  EXPECT_EQ(nonblocking.out, blocking.out);
}

// A file name where `<` was meant, or an option, must not let the run filter
// standard input instead and report success: any argument is refused before
// a byte is read. The pipe keeps what the program did not read.
TEST(Programs, RefuseEveryArgumentBeforeReadingAnything) {
  const std::vector<uint8_t> input = SmallImage();
  using HintOf = std::string (*)(const std::string& name);
  const HintOf manual = [](const std::string& name) {
    return name + " takes no options; its manual page tells what it does: man " + name;
  };
  const HintOf dash = [](const std::string& name) {
    return R"(standard input is already where the image is read from; leave out the "-": )" + name +
           " < input.png > output.png";
  };
  // Only the first argument is quoted, even when it is empty or others follow. Control characters
  // and quotes come out escaped, with the bell as \x07 and the newline as \n, so an argument
  // cannot break the report's line or send commands to the terminal.
  const struct {
    std::vector<std::string> arguments;
    std::string shown;      // the first argument as the report quotes it
    HintOf hint = nullptr;  // the hint line's text, for the arguments that have one
  } cases[] = {
      {{"photo.png"}, R"("photo.png")"},
      {{"--help"}, R"("--help")", manual},
      {{"-h"}, R"("-h")", manual},
      {{"--version"}, R"("--version")", manual},
      {{"-"}, R"("-")", dash},
      {{"", "photo.png"}, R"("")"},
      {{"-o", "out.png", "photo.png"}, R"("-o")"},
      {{"\x1B]0;title\a\nphoto.png\""}, R"("\x1B]0;title\x07\nphoto.png\"")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    for (const std::string& program : kPrograms) {
      const std::string name = NameOf(program);
      SCOPED_TRACE(name);
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      // The image is far smaller than a pipe's capacity, so this write does not block although
      // nobody reads yet.
      ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
      // Without a writer left, a program that did read would meet the end of input and not hang.
      close(fds[1]);
      const SpawnResult r =
          Spawn(program, {.arguments = c.arguments, .in = Endpoint::Descriptor(fds[0])});
      EXPECT_EQ(r.exit_status, 2);
      const std::string hint = c.hint ? name + ": hint: " + c.hint(name) + "\n" : "";
      EXPECT_EQ(r.err, "panic: unexpected argument " + c.shown +
                           ": the image is read from standard input\n\n" + name +
                           ": usage: " + name + " < input.png > output.png (version " +
                           NEGATE_TEST_VERSION + ")\n" + name +
                           ": nothing was read from standard input or written to standard "
                           "output\n" +
                           hint);
      EXPECT_TRUE(r.out.empty());
      // This process still holds fds[0], so the pipe and its contents outlive the child, and
      // FIONREAD counts what is left in it. That is why fds[0] is closed only afterwards.
      int unread = 0;
      ASSERT_EQ(ioctl(fds[0], FIONREAD, &unread), 0);
      EXPECT_EQ(unread, static_cast<int>(input.size()));
      close(fds[0]);
    }
  }
}

TEST(Programs, ReadOnlyTheFirstImageOfTheirInput) {
  const std::vector<uint8_t> first = SmallImage();
  const std::vector<uint8_t> second = LibpngWrite({.width = 2, .samples = {100, 0}});
  const int fd = TemporaryFile();
  ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_EQ(write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  // The writes left the offset at the end. The child shares this same open file, offset included,
  // so it has to be rewound here, and the child's reads move the offset for this process too.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);

  const SpawnResult one = Spawn(kNegate, {.in = Endpoint::Descriptor(fd)});
  ExpectSuccess(one);
  // The offset stands exactly behind the first image: bytes read ahead and not given back would be
  // lost to the next run, which starts from here.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(first.size()));
  EXPECT_EQ(LibpngReadRaw(one.out).width, 3u);

  const SpawnResult two = Spawn(kNegate, {.in = Endpoint::Descriptor(fd)});
  ExpectSuccess(two);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(first.size() + second.size()));
  const LibpngImage image = LibpngReadRaw(two.out);
  EXPECT_EQ(image.color_type, 0);
  EXPECT_EQ(image.samples, (std::vector<uint16_t>{155, 255}));
  close(fd);
}

// A datastream whose header asks for 2^59 pixels of 8 bytes each.
std::vector<uint8_t> HugeImage() {
  const uint8_t zlib_start[] = {0x78, 0x9c, 0x03, 0x00};
  // 2^59 pixels of 8 bytes are 2^62 bytes, a size that still fits in 64 bits but that no
  // allocation can meet, so the run is to fail at memory and not at arithmetic. The pixel data is
  // far too short for the header, which does not matter because memory runs out first.
  return PngBuilder().Ihdr(1u << 30, 1u << 29, 16, 6).Idat(zlib_start).Iend().bytes();
}

TEST(Programs, EndWithADiagnosticWhenMemoryRunsOut) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator reports this itself";
  const SpawnResult r = RunOn(kNegate, HugeImage());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "fatal error: out of memory\n");
  EXPECT_TRUE(r.out.empty());
}

TEST(Programs, TurnAnInternalFaultIntoADiagnostic) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer keeps its own crash handlers";
  const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  for (const int crash : crash_signals) {
    SCOPED_TRACE(crash);
    // The signature alone is a valid beginning, so a run that survived the signal would end in an
    // ordinary report and fail the last check.
    const std::vector<uint8_t> signature(std::begin(kPngSignature), std::end(kPngSignature));
    // Sending the signal after the first read means the program is past its start-up, when its
    // handlers are to be in place.
    const SpawnResult r =
        RunOn(kTintwrap, signature, {.after_first_read = [crash](pid_t pid) { kill(pid, crash); }});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(r.err.starts_with("fatal error: internal fault: ")) << r.err;
  }
}

}  // namespace
}  // namespace filter::test
