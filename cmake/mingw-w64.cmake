# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread); mingw-w64-i686.cmake does the same for 32-bit
# Windows. Tcl/Tk for Windows is looked for under APK_TCLTK_ROOT, as
# scripts/windows/deps.sh installs it:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DAPK_TCLTK_ROOT=<prefix> ...
if(NOT APK_MINGW_ARCH)
  set(APK_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${APK_MINGW_ARCH})
set(APK_MINGW_HOST ${APK_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${APK_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${APK_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${APK_MINGW_HOST}-windres)

set(APK_TCLTK_ROOT "" CACHE PATH "Tcl/Tk 8.6 built for Windows (bin/, include/, lib/)")
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${APK_MINGW_HOST} ${APK_TCLTK_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and winpthreads linked in: the program ships with Tcl/Tk's
# DLLs and no others.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 7's API level, for PROC_THREAD_ATTRIBUTE_HANDLE_LIST among others;
# wide-character APIs only.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE
  WIN32_LEAN_AND_MEAN NOMINMAX)

# Test programs run under wine on the build machine.
find_program(APK_WINE NAMES wine)
if(APK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${APK_WINE})
endif()
