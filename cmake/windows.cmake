# The Windows program: a GUI-subsystem executable with a Unicode entry point,
# its manifest, icon and version resource, and the files it ships with.
set_target_properties(install_apks PROPERTIES WIN32_EXECUTABLE ON)
if(MINGW)
  target_link_options(install_apks PRIVATE -municode)
endif()

# Windows 7 SP1 is the oldest Windows the program runs on (its imports need
# nothing newer): older ones refuse to load it rather than fail later.
if(MINGW)
  target_link_options(install_apks PRIVATE
    -Wl,--major-os-version,6,--minor-os-version,1
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(APK_MANIFEST_ARCH amd64)
else()
  set(APK_MANIFEST_ARCH x86)
endif()

set(APK_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(APK_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(APK_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/install_apks.manifest")
set(APK_ICON "${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons/install_apks.ico")
configure_file(packaging/windows/install_apks.manifest ${APK_MANIFEST} @ONLY)
configure_file(packaging/windows/install_apks.rc.in
  ${CMAKE_CURRENT_BINARY_DIR}/install_apks.rc @ONLY)
target_sources(install_apks PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/install_apks.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/install_apks.rc APPEND PROPERTY
  OBJECT_DEPENDS "${APK_MANIFEST};${APK_ICON}")

# The layout of the portable folder and of the installed program: the
# executable with Tcl/Tk's DLLs, and their script libraries under lib\.
install(TARGETS install_apks RUNTIME DESTINATION .)
if(APK_TCLTK_ROOT)
  install(FILES
      ${APK_TCLTK_ROOT}/bin/tcl86.dll
      ${APK_TCLTK_ROOT}/bin/tk86.dll
    DESTINATION .)
  # scripts/windows/deps.sh links zlib into tcl86.dll; other builds of Tcl
  # (MSYS2's) come with it as a DLL
  if(EXISTS ${APK_TCLTK_ROOT}/bin/zlib1.dll)
    install(FILES ${APK_TCLTK_ROOT}/bin/zlib1.dll DESTINATION .)
  endif()
  install(DIRECTORY ${APK_TCLTK_ROOT}/lib/tcl8.6 ${APK_TCLTK_ROOT}/lib/tcl8
    DESTINATION lib)
  install(DIRECTORY ${APK_TCLTK_ROOT}/lib/tk8.6 DESTINATION lib
    PATTERN demos EXCLUDE)
endif()

option(APK_BUILD_WINDOWS_TESTS "Build the test programs run under wine" OFF)
if(APK_BUILD_WINDOWS_TESTS)
  add_subdirectory(tests/windows)
endif()
