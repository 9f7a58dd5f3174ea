#!/bin/sh
# Installs the Debian packages that are missing: the one list of what the
# program, its Linux tests and the icon script need, each program they call
# with the package it comes from (beyond Debian's essential ones).
# Usage: install-deps.sh run|test|icons
set -eu
. "$(dirname "$0")/apt.sh"

# libdbus-1-dev: the types of the dock's progress signal (libdbus itself is loaded at run time);
# libxrandr-dev: the names of the X server's outputs, by which an XWayland older than 23.1 says
# what it is
run_packages="cmake g++ make pkg-config tcl8.6-dev tk8.6-dev libx11-dev libxfixes-dev libxrandr-dev
  libdbus-1-dev tkdnd fonts-wqy-microhei adb"
# libgtest-dev: the unit tests; xvfb, xauth: xvfb-run; xdotool: the pointer
# and the keys; procps: kill, which the harness sends the program and the
# helpers; x11-utils: xprop and xwininfo read the windows' properties;
# locales and libc-l10n: the tests read glibc's own Chinese error texts;
# icoutils: icotool reads the .ico; binutils: readelf; lintian,
# desktop-file-utils (desktop-file-validate), appstream (appstreamcli) and
# dpkg-dev (dpkg-parsechangelog; cpack asks its dpkg-shlibdeps for the
# package's dependencies) check the Debian package; git: the reproducible
# builds' copies of the source are what it lists; the Wayland suite runs the
# program under XWayland beside real compositors (sway, mutter), with a GTK 4
# drag source and a D-Bus pointer client in Python (dbus-daemon:
# dbus-run-session; passwd: useradd; x11-xserver-utils: xhost lets root into
# sway's XWayland); dbus-bin: dbus-monitor watches the progress the program sends;
# libglib2.0-dev: GLib's URI-list reader, the reference that the program's own
# is compared with; clang and libclang-rt-14-dev (libFuzzer, and the
# sanitizers' runtimes for clang): the fuzz suite; libxcursor-dev: tkdnd
# 2.9.5, built from third_party/ for the drop tests against the 2.9 series;
# fuse3 (fusermount3) and python3-fusepy mount a file system whose look-ups
# are slow to answer, for the drop whose list is judged against it
test_packages="$run_packages libgtest-dev xvfb xauth xdotool procps x11-utils locales libc-l10n
  icoutils binutils lintian desktop-file-utils appstream dpkg-dev git
  sway xwayland mutter python3 python3-gi gir1.2-gtk-4.0 dbus-daemon dbus-bin passwd
  x11-xserver-utils libglib2.0-dev clang libclang-rt-14-dev libxcursor-dev fuse3 python3-fusepy"
# scripts/make-icons.sh: rsvg-convert draws the PNGs, icotool packs the .ico
icons_packages="librsvg2-bin icoutils"

case "${1:-run}" in
  run) wanted=$run_packages ;;
  test) wanted=$test_packages ;;
  icons) wanted=$icons_packages ;;
  *) echo "usage: $0 run|test|icons" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The tests run the program under LANG=zh_CN.UTF-8, a locale Debian does not
# generate by default.
if [ "${1:-run}" = test ] && ! locale -a 2>/dev/null | grep -qx 'zh_CN\.utf8'; then
  echo "Generating the locale zh_CN.UTF-8"
  $sudo localedef -i zh_CN -c -f UTF-8 -A /usr/share/locale/locale.alias zh_CN.UTF-8
fi
