#!/bin/bash
# Installs the Debian packages that the Windows cross build, its packaging and
# its tests under wine need: the one list of them, each program the Windows
# scripts and tests call with the package it comes from (beyond Debian's
# essential ones). Safe to run again: apt-get only acts on what is missing.
set -euo pipefail
source "$(dirname "$0")/../apt.sh"

packages=(
  # the cross compiler, with the posix thread model for std::thread
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  # the same for 32-bit Windows (i686): only the cross tools, never the i386
  # architecture or wine32, which this machine's kernel could not run
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  # building Tcl/Tk from Debian's source packages
  dpkg-dev make cmake
  # zlib for Windows, linked into tcl86.dll
  libz-mingw-w64-dev
  # packaging; signing a release
  nsis osslsigncode
  # the tests: wine on a virtual display (Xvfb; xdpyinfo and xwininfo from
  # x11-utils), the pointer and the keys (xdotool), a drag source (wish) and a
  # CJK font; the resources read back from the executables (wrestool); kill;
  # tclsh, which writes the zips and reads the resources
  wine wine64 xvfb xdotool x11-utils tk8.6 tkdnd fonts-wqy-microhei icoutils procps tcl8.6
  # reading a log larger than Tk takes from the clipboard at once
  xclip
  # screenshots of the program's windows (xwd), turned into images Tk reads
  x11-apps netpbm
  # the files inside the installer, listed and unpacked; the zips' contents
  7zip unzip
  # a second build from copies of the source that git lists
  git
  # the throwaway certificate that the tests sign with
  openssl
  # which files the program opens (scripts/windows/runtime-files.sh)
  inotify-tools
  # what wine asks the window manager for (tests/windows/net_wm_state.py)
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "packages.sh: installing ${missing[*]}"
if ! apt_get install -y -q --no-install-recommends "${missing[@]}" </dev/null >/dev/null; then
  apt_get update -q </dev/null >/dev/null
  apt_get install -y -q --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi
