# The Debian package, laid out as Debian's own are: the stripped program, its
# manual page, the desktop entry with the icon in the hicolor theme's sizes,
# AppStream metadata, and the copyright file and changelog under
# /usr/share/doc. `cpack -G DEB` in the build folder makes it.
include(GNUInstallDirs)
set(APK_PACKAGE_NAME install-apks)
set(APK_MAINTAINER "砚舟 <apk-installer@yanzhou.example>")
set(APK_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(APK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${APK_PACKAGE_NAME})

install(TARGETS install_apks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/linux/install_apks.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES packaging/icons/install_apks-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME install_apks.png)
endforeach()
install(FILES packaging/icons/install_apks.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(packaging/linux/install_apks.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/example.yanzhou.install_apks.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/example.yanzhou.install_apks.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(packaging/linux/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${APK_DOC_DIR})

# Debian wants these compressed at the highest level, without a time stamp.
find_program(GZIP gzip REQUIRED)
foreach(doc changelog install_apks.1)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/${doc}
            > ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
    DEPENDS packaging/linux/${doc})
endforeach()
add_custom_target(apk_package_docs ALL DEPENDS
  ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/install_apks.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${APK_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/install_apks.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${APK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "砚舟")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${APK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${APK_HOME_PAGE_URL}")
# The first line is the synopsis, the rest the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "install dropped APK files with adb
砚舟apk批量安装器 opens a window onto which APK files, or folders that hold
them, are dragged from the file manager. Every package is installed on the
connected Android device with adb, one after another, and the log shows each
install and a count of successes and failures.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program uses only tkdnd's documented `tkdnd::drop_target register`;
# tested with 2.6 (Debian 12 and 13) and 2.9.5 (the 2.9 series). The program
# also checks at start and names what it misses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tk8.6, tkdnd (>= 2.6), tkdnd (<< 3)")
# libdbus is loaded at run time for the dock's progress, so shlibdeps does not
# see it; without it the program runs and shows no progress.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adb, libdbus-1-3")
set(CPACK_APK_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-date.cmake")
include(CPack)
