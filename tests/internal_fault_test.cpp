// The end of a run whose own invariant has broken: a decoder handed an image
// header that IHDR's checks would have refused has no storage for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "filter/decode/pixel_storage.h"
#include "support/sanitizer.h"

namespace filter {
namespace {

// Exit status 2, as every fatal end; a sanitizer build aborts instead.
bool EndedAsAnInternalFault(int status) {
  if (test::kAddressSanitizer) return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  return WIFEXITED(status) && WEXITSTATUS(status) == 2;
}

TEST(InternalFaultDeathTest, NamesTheInvariantThatBroke) {
  const struct {
    const char* name;
    ImageHeader header;
    bool keyed;
  } cases[] = {
      {"truecolour at depth 1", {1, 1, 1, kTruecolour, false}, false},
      {"a key beside alpha", {1, 1, 8, kTruecolourAlpha, false}, true},
      {"an unknown colour type", {1, 1, 8, 5, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransparencyKey key{c.keyed, {0, 0, 0}};
    EXPECT_EXIT(PixelStorageFor(c.header, key), EndedAsAnInternalFault,
                "^fatal error: internal fault: no pixel storage for the image header\n$");
  }
}

}  // namespace
}  // namespace filter
