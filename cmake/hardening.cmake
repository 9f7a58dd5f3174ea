# Hardening for every program built here.
if(WIN32)
  # ASLR, with high entropy where the image is 64-bit, and NX; no link time in
  # the header, so that two builds of one commit compare equal.
  add_link_options(-Wl,--dynamicbase,--nxcompat,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
  return()
endif()
# The hardening of Debian's own builds (dpkg-buildflags with hardening=+all):
# stack protector, fortified libc calls, full RELRO and PIE. The sanitizers
# bring checks of their own, and _FORTIFY_SOURCE hides calls from
# AddressSanitizer's interceptors and needs the optimizer, so it is left out
# of sanitizer and unoptimized builds.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT APK_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
