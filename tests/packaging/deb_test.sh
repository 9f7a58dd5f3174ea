#!/bin/bash
# The Debian package as a user gets it: made by cpack from the build folder,
# then judged by Debian's own checkers (lintian, desktop-file-validate,
# appstreamcli) and read back: the program stripped, the menu entry's icon in
# every size of the icon theme, one version everywhere.
#   deb_test.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR   (ends "N passed, N failed")
set -uo pipefail
source=$1 build=$2 scratch=$3
source "$(dirname "$0")/../tools/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "0 passed, 1 failed"
  exit 1
fi
deb=$(ls "$scratch"/*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
desktop=$root/usr/share/applications/install_apks.desktop
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)

# Errors and warnings fail; the info tags that remain are explained in docs/release.md.
lintian_clean() {
  local out status
  out=$(lintian --fail-on error,warning "$deb" 2>&1)
  status=$?
  grep -v '^running with root privileges' <<<"$out"
  return $status
}
# Hints count too: they are about how the entry shows in menus.
desktop_clean() {
  local out
  out=$(desktop-file-validate "$desktop") || { echo "$out"; return 1; }
  [ -z "$out" ] || { echo "$out"; return 1; }
}
# Fails on errors and warnings; the one info it gives is about the example
# domain of the component's id.
appstream_clean() { appstreamcli validate --no-net "$metainfo"; }
check "lintian: no errors or warnings" lintian_clean
# Debian's hardening flags: lintian names each one a program lacks.
hardened() {
  local tags
  tags=$(lintian --display-info "$deb" 2>&1 | grep 'hardening-')
  [ -z "$tags" ] || { echo "$tags"; return 1; }
}
check "lintian: no hardening tags (stack protector, fortified calls, RELRO, bind now, PIE)" hardened
check "desktop-file-validate: no errors, warnings or hints" desktop_clean
check "appstreamcli validate: no errors or warnings" appstream_clean

stripped() {
  ! readelf -S "$root/usr/bin/install_apks" | grep -Eq '\.(symtab|debug_info)'
}
check "the program is stripped" stripped

icon_in_every_size() {
  local icon size
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -n "$icon" ] || return 1
  for size in 16 24 32 48 64 128 256; do
    cmp "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" \
      "$source/packaging/icons/install_apks-$size.png" || return 1
  done
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]
}
check "the menu entry's icon in every size of the hicolor theme" icon_in_every_size

docs() {
  local doc=$root/usr/share/doc/install-apks
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" &&
    grep -q '^ GCC RUNTIME LIBRARY EXCEPTION$' "$doc/copyright" &&
    [ "$(gzip -dc "$doc/changelog.gz" | head -n 1)" = "install-apks ($version) unstable; urgency=medium" ] &&
    gzip -dc "$root/usr/share/man/man1/install_apks.1.gz" | grep -q "install_apks $version"
}
check "copyright (with GCC's runtime library exception), changelog and manual page, for version $version" docs

metainfo_content() {
  grep -q "<release version=\"$version\"" "$metainfo" &&
    grep -q '<name xml:lang="zh-CN">砚舟apk批量安装器</name>' "$metainfo" &&
    grep -q '<summary xml:lang="zh-CN">' "$metainfo" &&
    grep -Eq '<image>https://[^<]+\.png</image>' "$metainfo" &&
    grep -q '<launchable type="desktop-id">install_apks.desktop</launchable>' "$metainfo"
}
check "AppStream: Chinese name and summary, a screenshot, the release, the menu entry" metainfo_content

checks_done
