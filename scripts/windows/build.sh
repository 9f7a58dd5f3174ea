#!/bin/bash
# Builds the Windows program from nothing on Debian: installs the packages,
# cross-builds Tcl/Tk once (kept by version), builds install_apks.exe and the
# test programs, and packs the portable zip and the installer into
# build-win/dist.
#   APK_WIN_BUILD  the build folder (default: build-win)
#   APK_WIN_TESTS  OFF: build no test programs
#   APK_WIN_LEAN   0: keep all of Tcl/Tk's library (to measure what it opens)
#   SIGN_PKCS12, SIGN_PASSWORD_FILE, SIGN_TIMESTAMP_URL: sign everything
#                  (scripts/windows/sign.sh); unsigned without them
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${APK_WIN_BUILD:-$root/build-win}
jobs=${APK_JOBS:-2}
name=砚舟apk批量安装器
source scripts/windows/release.sh
# Every time stamp in the outputs is the last commit's, so that two builds of
# one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

scripts/windows/packages.sh
tcltk=$(scripts/windows/deps.sh | tail -n 1)

echo "build.sh: building install_apks.exe" >&2
cmake -S . -B "$build/release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DAPK_TCLTK_ROOT="$tcltk" -DAPK_BUILD_TESTS=OFF \
  -DAPK_BUILD_WINDOWS_TESTS="${APK_WIN_TESTS:-ON}" >/dev/null
cmake --build "$build/release" -j"$jobs" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/release/CMakeCache.txt")
stage=$build/stage/$name
rm -rf "$build/stage"
cmake --install "$build/release" --prefix "$stage" --strip >/dev/null
release_folder "$stage" x86_64-w64-mingw32 "$tcltk"

mkdir -p "$build/dist"
zip_file=$build/dist/$name-$version-win64.zip
setup_file=$build/dist/$name-$version-安装程序.exe
rm -f "$zip_file" "$setup_file"
echo "build.sh: packing" >&2
release_zip "$build/stage" "$name" "$zip_file"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup_file" \
  ${SIGN_PKCS12:+-DSIGN_SCRIPT="$root/scripts/windows/sign.sh"} packaging/windows/installer.nsi >/dev/null
echo "$zip_file"
echo "$setup_file"
