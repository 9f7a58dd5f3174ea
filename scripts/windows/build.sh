#!/bin/bash
# Builds the Windows program from nothing on Debian: installs the packages,
# cross-builds Tcl/Tk once (kept by version), builds install_apks.exe and the
# test programs for 64-bit Windows and install_apks.exe for 32-bit Windows,
# and packs a portable zip for each and the one installer for both into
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
# Every time stamp in the outputs is the last commit's (the changelog's in a
# source archive), so that two builds of one source give the same bytes.
SOURCE_DATE_EPOCH=$(scripts/source-date.sh)
export SOURCE_DATE_EPOCH

scripts/windows/packages.sh
tcltk=$(scripts/windows/deps.sh | tail -n 1)
tcltk32=$(scripts/windows/deps.sh i686 | tail -n 1)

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

# The packages are made in dist.partial, which becomes dist once all of them
# are made and signed: a build that fails leaves no dist that looks finished.
rm -rf "$build/dist" "$build/dist.partial"
mkdir -p "$build/dist.partial"
trap 'rm -rf "$build/dist.partial"' EXIT
zip_file=$build/dist.partial/$name-$version-win64.zip
setup_file=$build/dist.partial/$name-$version-安装程序.exe
echo "build.sh: packing" >&2
release_zip "$build/stage" "$name" "$zip_file"

# ---- The 32-bit program (i686) ----
# The same sources and Tcl/Tk built for i686; no test programs, which this
# machine could not run (no 32-bit wine). Staged in build-win/stage-i686.
build_32bit() {
  echo "build.sh: building the 32-bit install_apks.exe" >&2
  cmake -S . -B "$build/release-i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DAPK_TCLTK_ROOT="$tcltk32" -DAPK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build/release-i686" -j"$jobs" >/dev/null
  stage32=$build/stage-i686/$name
  rm -rf "$build/stage-i686"
  cmake --install "$build/release-i686" --prefix "$stage32" --strip >/dev/null
  release_folder "$stage32" i686-w64-mingw32 "$tcltk32"
  zip32_file=$build/dist.partial/$name-$version-win32.zip
  release_zip "$build/stage-i686" "$name" "$zip32_file"
}
build_32bit

# ---- The installer's sidebar ----
# The welcome and finish pages' image (164x314, a BMP as NSIS wants it): the
# program's icon on a light ground, made from the committed PNG.
make_sidebar() {
  sidebar=$build/sidebar.bmp
  local ground=rgb:ee/f3/f9
  ppmmake "$ground" 164 314 >"$build/sidebar-ground.ppm"
  pngtopnm -mix -background="$ground" packaging/icons/install_apks-128.png 2>/dev/null |
    pnmpaste - 18 56 "$build/sidebar-ground.ppm" | ppmtobmp -bpp=24 >"$sidebar" 2>/dev/null
  rm -f "$build/sidebar-ground.ppm"
  # the installer keeps the time of each file it packs
  touch -d "@$SOURCE_DATE_EPOCH" "$sidebar"
}
make_sidebar

# ---- The installer ----
release_installer "$setup_file" "$version" "$stage" "$stage32" "$sidebar"
# The same installer with a 64-bit stub, for the tests under wine64 only.
mkdir -p "$build/wine-installer"
release_installer "$build/wine-installer/$(basename "$setup_file")" "$version" "$stage" "$stage32" \
  "$sidebar" -DSTUB64
mv "$build/dist.partial" "$build/dist"
for file in "$zip_file" "$zip32_file" "$setup_file"; do
  echo "$build/dist/$(basename "$file")"
done
