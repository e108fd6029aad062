#include "filter/process/standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "filter/process/fatal.h"
#include "filter/report/errno_text.h"

namespace filter {

void OpenStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open(2) must give this one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened == fd) continue;
    const std::string reason = opened < 0 ? "open /dev/null: " + ErrnoText(errno)
                                          : "/dev/null opened on the wrong descriptor";
    DieFatal("cannot open standard fds\n" + reason);
  }
}

}  // namespace filter
