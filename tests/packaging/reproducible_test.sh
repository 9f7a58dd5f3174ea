#!/bin/bash
# Two builds of one commit, from two copies of the source in different
# folders into different build folders, give the same bytes: on Linux the
# program and the Debian package, on Windows both programs (64-bit and
# 32-bit), the portable zips and the installer (Tcl/Tk's cached build is shared: it is not rebuilt).
#   reproducible_test.sh linux|windows SOURCE_DIR SCRATCH_DIR
# Ends with "N passed, N failed"; names the first file that differs.
set -uo pipefail
mode=$1 source=$(cd "$2" && pwd) scratch=$3
source "$source/tests/tools/checks.sh"

# the copies have no history to read the commit's time from: both are dated
# as this source is
SOURCE_DATE_EPOCH=$("$source/scripts/source-date.sh" "$source") || exit 1
export SOURCE_DATE_EPOCH
# a signed build differs by its signing time: both are unsigned
unset SIGN_PKCS12 SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL

rm -rf "$scratch"
mkdir -p "$scratch"
# The work tree as it is, committed or not, without build folders.
copy_source() {
  mkdir -p "$1"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$1"
}

build_linux() {  # build_linux SOURCE BUILD OUT
  cmake -S "$1" -B "$2" -DAPK_BUILD_TESTS=OFF >"$3.log" 2>&1 &&
    cmake --build "$2" -j2 >>"$3.log" 2>&1 &&
    cpack --config "$2/CPackConfig.cmake" -G DEB -B "$3" >>"$3.log" 2>&1 &&
    cp "$2/install_apks" "$3/" && mv "$3"/*.deb "$3/package.deb" ||
    { tail -n 30 "$3.log"; return 1; }
}
build_windows() {  # build_windows SOURCE BUILD OUT
  APK_WIN_BUILD=$2 APK_WIN_TESTS=OFF APK_WIN_DEPS_DIR=${APK_WIN_DEPS_DIR:-$source/build-win/deps} \
    "$1/scripts/windows/build.sh" >"$3.log" 2>&1 || { tail -n 30 "$3.log"; return 1; }
  mkdir -p "$3"
  cp "$2"/stage/*/install_apks.exe "$3/install_apks.exe" &&
    cp "$2"/stage-i686/*/install_apks.exe "$3/install_apks-i686.exe" &&
    cp "$2"/dist/*.zip "$2"/dist/*.exe "$3/"
}
case $mode in
  linux) artefacts=(install_apks package.deb) ;;
  windows) artefacts=() ;;  # what the first build made
  *) echo "usage: $0 linux|windows SOURCE_DIR SCRATCH_DIR" >&2; exit 2 ;;
esac

# folder names of different lengths, so that a path left in an output shows
built=1
for side in a second-build; do
  copy_source "$scratch/$side/source"
  "build_$mode" "$scratch/$side/source" "$scratch/$side/build" "$scratch/$side/out" || built=
done
if [ "$mode" = windows ]; then
  for file in "$scratch/a/out"/*; do [ -f "$file" ] && artefacts+=("${file##*/}"); done
  [ "${#artefacts[@]}" -ge 5 ] || built=
fi
same() {  # same FILE: the two builds' FILE are equal
  [ -n "$built" ] || { echo "a build failed"; return 1; }
  cmp "$scratch/a/out/$1" "$scratch/second-build/out/$1" ||
    { echo "first differing file: $1"; return 1; }
}
for artefact in "${artefacts[@]}"; do
  check "$mode: $artefact is the same from both builds" same "$artefact"
done
if [ "$mode" = windows ]; then
  # without a certificate build.sh signs nothing
  unsigned() {
    local file
    for file in install_apks.exe install_apks-i686.exe *安装程序.exe; do
      ! (cd "$scratch/a/out" && osslsigncode verify -in $file) >/dev/null 2>&1 || { echo "$file is signed"; return 1; }
    done
  }
  check "windows: without a certificate, the program and the installer are unsigned" unsigned
fi
[ -n "${APK_KEEP_SCRATCH:-}" ] || rm -rf "$scratch"
checks_done
