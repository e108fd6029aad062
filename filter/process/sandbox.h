#pragma once

namespace filter {

// Whether this build's programs confine themselves (the NEGATE_SANDBOX build
// option; sanitizer builds leave it off, since their runtimes make calls of
// their own that the filter would refuse).
inline constexpr bool kSandboxBuild = NEGATE_SANDBOX;

// Confines the process to the system calls that the rest of a run makes:
// reads of standard input, writes of standard output and error, memory that
// is never executable nor mapped from a file, and what the fatal paths need
// to end the process. mremap fails with ENOMEM, since it could grow a
// mapping of a file, and so does mmap on s390x, whose arguments a filter
// cannot see. Any other call ends it with "fatal error: internal
// fault: system call NAME (NUMBER) refused by the sandbox" and exit status 2.
// Every descriptor inherited above the standard three is closed first, even
// where the filter then cannot be installed. Called once the standard
// descriptors are set up and before the first byte is read, so that a bug
// in decoding can make nothing of the process. Returns whether the filter is
// in force: not in a build without the sandbox, which closes nothing either,
// nor where the kernel or an emulator refuses to install it; the run goes on
// silently then.
bool EnterSandbox();

}  // namespace filter
