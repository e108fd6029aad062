#include "filter/process/system_call_names.h"

#include <asm/unistd.h>
#include <linux/audit.h>

#include "filter/process/system_call_table.h"

namespace filter {
namespace {

std::string_view Lookup(std::span<const NamedCall> calls, long number) {
  for (const NamedCall& call : calls) {
    if (call.number == number) return call.name;
  }
  return {};
}

#ifdef __x86_64__
constexpr long kX32Bit = __X32_SYSCALL_BIT;
#endif

}  // namespace

bool IsX32SystemCall([[maybe_unused]] long number) {
#ifdef __x86_64__
  return number >= 0 && (number & kX32Bit) != 0;
#else
  return false;
#endif
}

std::string_view SystemCallName(long number) {
#ifdef __x86_64__
  // x32 shares x86-64's numbers, with the bit set, but for the calls whose
  // arguments are laid out otherwise: those have numbers of their own, and
  // their x86-64 numbers name nothing there. Its own table says which.
  if (IsX32SystemCall(number)) return Lookup(kX32Calls, number);
#endif
  return Lookup(kNativeCalls, number);
}

std::string_view OtherArchitectureCallName([[maybe_unused]] uint32_t architecture,
                                           [[maybe_unused]] long number) {
#ifdef __x86_64__
  if (architecture == AUDIT_ARCH_I386) return Lookup(kI386Calls, number);
#endif
  return {};
}

}  // namespace filter
