#pragma once

namespace filter {

// Closes every descriptor above the standard three that the process was
// started with (a shell's `3<>file`, a build tool's jobserver pipe), so that
// no code running in it later can reach the files behind them. The run opens
// none of its own. Where the kernel lacks close_range (before Linux 5.9) or a
// container's filter refuses it, each descriptor up to the limit on open
// descriptors is closed in turn.
void CloseInheritedFds();

}  // namespace filter
