#pragma once

namespace filter::test {

// Whether this build runs under AddressSanitizer: its allocator ends the
// process on a request it cannot serve instead of throwing std::bad_alloc,
// and its shadow memory rules out an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace filter::test
