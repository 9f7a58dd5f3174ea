#!/bin/sh
# Installs the Debian packages that are missing. Usage: install-deps.sh run|test
set -eu
. "$(dirname "$0")/apt.sh"

# libdbus-1-dev: the batch's progress on the dock's icon
run_packages="cmake g++ make pkg-config tcl8.6-dev tk8.6-dev libx11-dev libxfixes-dev libdbus-1-dev
  tkdnd fonts-wqy-microhei adb"
# locales and libc-l10n: the tests read glibc's own Chinese error texts;
# x11-utils: xprop and xwininfo read the windows' properties; the rest check the
# icon files and the Debian package (dpkg-dev: cpack asks dpkg-shlibdeps for its
# dependencies); the Wayland suite runs the program under XWayland beside real
# compositors (sway, mutter), with a GTK 4 drag source and a D-Bus
# pointer client in Python (dbus-daemon: dbus-run-session; passwd: useradd);
# dbus-bin: dbus-monitor watches the progress the program sends
test_packages="$run_packages libgtest-dev xvfb xauth xdotool locales libc-l10n x11-utils icoutils
  lintian desktop-file-utils appstream dpkg-dev
  sway xwayland mutter python3 python3-gi gir1.2-gtk-4.0 dbus-daemon dbus-bin passwd"

case "${1:-run}" in
  run) wanted=$run_packages ;;
  test) wanted=$test_packages ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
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
