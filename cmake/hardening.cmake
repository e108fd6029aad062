# Debian's hardening set (dpkg-buildflags with hardening=+all, and what its
# later releases add), so that a fault in decoding hostile input is caught or
# hard to use: fortified string and memory functions, stack protector and
# stack-clash probes, control-flow protection, read-only relocations bound
# at start, position-independent executables. Every target gets it through
# the product library.
add_library(negate_hardening INTERFACE)
if(NEGATE_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set_property(TARGET negate_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(control_flow_protection -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(control_flow_protection -mbranch-protection=standard)
  endif()
  # Fortified functions need the optimiser. A compiler that fortifies by
  # default is told the level once.
  set(optimised $<NOT:$<CONFIG:Debug>>)
  target_compile_options(negate_hardening INTERFACE
    $<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>
    -fstack-protector-strong -fstack-clash-protection ${control_flow_protection})
  target_link_options(negate_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
