# The Debian package: the program, its desktop entry and what it needs at run
# time. `cpack -G DEB` in the build folder makes it.
include(GNUInstallDirs)
install(TARGETS install_apks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/linux/install_apks.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME install-apks)
set(CPACK_PACKAGE_VENDOR "砚舟")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "砚舟apk批量安装器: install dropped APK files with adb")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "砚舟 <apk-installer@yanzhou.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tk8.6, tkdnd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adb")
include(CPack)
