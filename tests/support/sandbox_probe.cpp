// A child for the sandbox tests: it starts as the programs do, confines
// itself as the run does and then does what its argument names, a call the
// run never makes or an end that no input can bring about. Exit status 3
// says that the sandbox could not be entered.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "filter/process/fatal.h"
#include "filter/process/sandbox.h"

// The C library's report of a failed fortify check, as a checked copy that
// overflows calls it.
extern "C" [[noreturn]] void __chk_fail();

namespace {

// What injected code would do with a file open on `fd`: change it, or read
// it and pass it on.
void StoreThroughSharedMapping(int fd) {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (page != MAP_FAILED) *static_cast<char*>(page) = '!';
}

void ShowPrivateMapping(int fd) {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  if (page == MAP_FAILED) return;
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, page, 16);
}

// A page of the probe's own file, mapped read-only by the loader, that no
// code runs from.
alignas(4096) const char kFilePage[4096] = {'f'};

// Says whether mremap would grow a mapping of the probe's file: "grown" or
// "refused" (failed with ENOMEM).
void GrowFileMapping() {
  void* page = const_cast<char*>(kFilePage);
  const bool grown =
      mremap(page, sizeof kFilePage, 2 * sizeof kFilePage, MREMAP_MAYMOVE) != MAP_FAILED;
  const std::string_view said = grown ? "grown\n" : errno == ENOMEM ? "refused\n" : "failed\n";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, said.data(), said.size());
}

// Grows a block large enough for the C allocator to map it by itself, and
// says whether its bytes were kept: "kept" or "lost".
void GrowLargeBlock() {
  constexpr std::size_t kSize = 1 << 20;
  auto* block = static_cast<unsigned char*>(std::malloc(kSize));
  if (block == nullptr) return;
  for (std::size_t i = 0; i < kSize; ++i)
    block[i] = static_cast<unsigned char>(i % 251);
  block = static_cast<unsigned char*>(std::realloc(block, 4 * kSize));
  bool kept = block != nullptr;
  for (std::size_t i = 0; kept && i < kSize; ++i)
    kept = block[i] == static_cast<unsigned char>(i % 251);
  const std::string_view said = kept ? "kept\n" : "lost\n";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, said.data(), said.size());
}

struct Action {
  std::string_view name;
  void (*run)();
};

const Action kActions[] = {
    {"open", [] { open("/dev/null", O_RDONLY); }},
    {"socket", [] { socket(AF_UNIX, SOCK_STREAM, 0); }},
    {"execve",
     [] {
       char* const argv[] = {nullptr};
       execve("/bin/true", argv, argv);
     }},
    {"read another descriptor",
     [] {
       char byte;
       [[maybe_unused]] const ssize_t n = read(3, &byte, 1);
     }},
    {"map executable memory",
     [] { mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }},
    {"make memory executable",
     [] {
       void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       mprotect(page, 4096, PROT_READ | PROT_EXEC);
     }},
    {"map another descriptor shared", [] { StoreThroughSharedMapping(3); }},
    {"map another descriptor private", [] { ShowPrivateMapping(3); }},
    {"map standard input shared", [] { StoreThroughSharedMapping(STDIN_FILENO); }},
    {"give a stray advice",
     [] {
       void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       madvise(page, 4096, MADV_DONTFORK);
     }},
    {"grow a mapping of the program's file", GrowFileMapping},
    {"grow a large block", GrowLargeBlock},
    {"signal another process", [] { kill(1, 0); }},
    {"ask for the parent", [] { syscall(SYS_getppid); }},
    {"call number -1", [] { syscall(-1); }},
#ifdef __x86_64__
    {"call through the 32-bit interface",
     [] {
       long result = 20;  // getpid in the 32-bit numbering
       asm volatile("int $0x80" : "+a"(result) : : "memory");
     }},
    {"call through the x32 interface",
     [] { syscall(__X32_SYSCALL_BIT | SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY); }},
#endif
    {"abort", [] { std::abort(); }},
    {"terminate", [] { std::terminate(); }},
    {"fail a fortify check", [] { __chk_fail(); }},
};

}  // namespace

int main(int argc, char** argv) {
  filter::CatchInternalFaults();
  if (!filter::EnterSandbox()) return 3;
  const std::string_view wanted = argc > 1 ? argv[1] : "";
  for (const Action& action : kActions) {
    if (action.name == wanted) action.run();
  }
  return 0;
}
