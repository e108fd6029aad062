#pragma once

namespace filter {

// Opens "/dev/null" for reading and writing on each of the descriptors 0, 1
// and 2 that is not open, so that a closed standard input reads as empty and
// a closed standard output or error discards what is written, and no file
// the process opens later can land on a standard descriptor. If that fails,
// the process ends with "fatal error: cannot open standard fds" and exit
// status 2.
void OpenStandardFds();

}  // namespace filter
