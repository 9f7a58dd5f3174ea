#!/bin/bash
# Builds the Windows program from nothing on Debian: installs the packages,
# cross-builds Tcl/Tk once (kept by version), builds install_apks.exe and the
# test programs, and packs the portable zip and the installer into
# build-win/dist.
#   APK_WIN_BUILD  the build folder (default: build-win)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${APK_WIN_BUILD:-$root/build-win}
jobs=${APK_JOBS:-2}
name=砚舟apk批量安装器

scripts/windows/packages.sh
tcltk=$(scripts/windows/deps.sh | tail -n 1)

echo "build.sh: building install_apks.exe" >&2
cmake -S . -B "$build/release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DAPK_TCLTK_ROOT="$tcltk" -DAPK_BUILD_TESTS=OFF \
  -DAPK_BUILD_WINDOWS_TESTS=ON >/dev/null
cmake --build "$build/release" -j"$jobs" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/release/CMakeCache.txt")
stage=$build/stage/$name
rm -rf "$build/stage"
cmake --install "$build/release" --prefix "$stage" --strip >/dev/null

mkdir -p "$build/dist"
zip_file=$build/dist/$name-$version-win64.zip
setup_file=$build/dist/$name-$version-安装程序.exe
rm -f "$zip_file" "$setup_file"
echo "build.sh: packing" >&2
# libarchive marks the names as UTF-8, which Windows' own unzipping reads.
(cd "$build/stage" && LC_ALL=C.UTF-8 cmake -E tar cf "$zip_file" --format=zip "$name")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup_file" \
  packaging/windows/installer.nsi >/dev/null
echo "$zip_file"
echo "$setup_file"
