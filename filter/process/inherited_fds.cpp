#include "filter/process/inherited_fds.h"

#include <sys/resource.h>
#include <unistd.h>

namespace filter {

void CloseInheritedFds() {
  constexpr unsigned kFirstInherited = 3;
  if (close_range(kFirstInherited, ~0U, 0) == 0) return;
  // Descriptors are handed out below the limit; one left above it by a limit
  // lowered after it was opened stays open.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  for (rlim_t fd = kFirstInherited; fd < limit.rlim_cur; ++fd)
    close(static_cast<int>(fd));
}

}  // namespace filter
