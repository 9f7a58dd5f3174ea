# Cross-building for 32-bit Windows: as mingw-w64.cmake, with the i686 tools.
set(APK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
