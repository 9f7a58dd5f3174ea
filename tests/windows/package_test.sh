#!/bin/bash
# The packages as a user gets them: the portable zip (names marked as UTF-8,
# the program's files inside its Chinese-named folder) and the installer, run
# silently under wine: files, shortcuts and uninstall entry, then uninstalled.
# The icon and version resources that Explorer shows are read back from the
# program, the installer and the uninstaller. What makes them a release: the
# lean folder, the licence notices, hardened and stripped executables, and,
# when APK_SIGNING_CERTIFICATE names the certificate they were signed with,
# a valid signature on each.
#   package_test.sh DIST_DIR STAGE_DIR   (WINEPREFIX set; ends "N passed, N failed")
set -uo pipefail
dist=$1 stage=$2
name=砚舟apk批量安装器
source "$(dirname "$0")/../tools/checks.sh"

zip_file=$(ls "$dist"/*.zip)
setup=$(ls "$dist"/*.exe)
here=$(cd "$(dirname "$0")" && pwd)
ico=$here/../../packaging/icons/install_apks.ico
# the version is in the packages' names
version=${zip_file%-win64.zip}
version=${version##*-}

resources() { tclsh8.6 "$here/resources.tcl" "$@"; }
# An executable whose first icon holds exactly the images of the program's .ico.
has_our_icon() { diff <(resources icon "$1") <(resources icon "$ico"); }
# An executable's version resource holds these lines (Key=Value).
has_version() {
  local file=$1 info line
  shift
  info=$(resources version "$file") || return 1
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$info" || { printf 'no %s in:\n%s\n' "$line" "$info"; return 1; }
  done
}

check "program: the icon resource is the program's icon, in every size" \
  has_our_icon "$stage/install_apks.exe"
check "program: the version resource names product, maker, description and version $version" \
  has_version "$stage/install_apks.exe" "ProductName=$name" "CompanyName=砚舟" \
  "FileDescription=$name" "FileVersion=$version" "ProductVersion=$version" \
  "FILEVERSION=$version.0.0" "PRODUCTVERSION=$version.0.0" "OriginalFilename=install_apks.exe"
check "installer: the program's icon" has_our_icon "$setup"

# Every executable and DLL of the folder.
mapfile -t executables < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
# ASLR (high entropy on 64-bit images) and NX, as objdump lists the
# DllCharacteristics.
hardened() {
  local file flag header wanted=(DYNAMIC_BASE NX_COMPAT)
  for file; do
    header=$(x86_64-w64-mingw32-objdump -p "$file")
    if grep -q '^Magic[[:space:]]*020b' <<<"$header"; then wanted+=(HIGH_ENTROPY_VA); fi
    for flag in "${wanted[@]}"; do
      grep -qw "$flag" <<<"$header" || { echo "$file: not $flag"; return 1; }
    done
  done
}
# objdump -f lists HAS_SYMS while a symbol table is left
stripped() {
  local file
  for file; do
    ! x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug_' &&
      ! x86_64-w64-mingw32-objdump -f "$file" | grep -qw HAS_SYMS || { echo "$file: not stripped"; return 1; }
  done
}
check "folder: ASLR with high entropy and NX for the program and every DLL" hardened "${executables[@]}"
check "folder: the program and every DLL stripped" stripped "${executables[@]}"
# The files whose absence would not show in a test under wine's English
# locale: the code pages of Chinese and English Windows, Tk's texts in both.
for file in lib/tcl8.6/encoding/cp936.enc lib/tcl8.6/encoding/cp1252.enc \
    lib/tk8.6/msgs/zh_cn.msg lib/tk8.6/msgs/en.msg; do
  check "folder: $file kept" test -f "$stage/$file"
done
# Nothing of what no program of ours opens.
lean() {
  local extra
  extra=$(cd "$stage" && find lib \( -path '*/tzdata/*' -o -path '*/demos/*' -o -name 'tcltest*' \
    -o -name 'http-*.tm' -o -path '*/images/*' -o -name '*.c' \))
  [ -z "$extra" ] || { echo "$extra"; return 1; }
}
check "folder: no time zones, demos, images, tcltest or http" lean
licences() {
  local part
  for part in Tcl Tk zlib MinGW-w64 GCC-runtime; do
    grep -q "^$part" "$stage/licenses/README.txt" && [ -s "$stage/licenses/$part.txt" ] ||
      { echo "no notice for $part"; return 1; }
  done
  grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$stage/licenses/GCC-runtime.txt" &&
    grep -q 'winpthreads' "$stage/licenses/MinGW-w64.txt" &&
    grep -q 'Jean-loup Gailly' "$stage/licenses/zlib.txt" &&
    grep -q 'copyrighted by the Regents of the University of' "$stage/licenses/Tcl.txt"
}
check "folder: licenses\\ with the notices of Tcl, Tk, zlib, MinGW-w64 and GCC's runtime" licences

# osslsigncode's verdict on each file, against the certificate they were signed with.
signed() {
  local file out
  for file; do
    out=$(osslsigncode verify -CAfile "$APK_SIGNING_CERTIFICATE" -in "$file" 2>&1) ||
      { printf '%s:\n%s\n' "$file" "$out"; return 1; }
  done
}
if [ -n "${APK_SIGNING_CERTIFICATE:-}" ]; then
  check "signed: the program and every DLL in the folder" signed "${executables[@]}"
  check "signed: the installer" signed "$setup"
  zip_signed() {
    local unpacked=$WINEPREFIX/drive_c/zip-signed.exe status
    unzip -p "$zip_file" "$name/install_apks.exe" >"$unpacked" && signed "$unpacked"
    status=$?
    rm -f "$unpacked"
    return $status
  }
  check "signed: the program in the zip" zip_signed
fi
check "installer: the version resource names product, maker and version $version" \
  has_version "$setup" "ProductName=$name" "CompanyName=砚舟" "FileVersion=$version" \
  "ProductVersion=$version" "FILEVERSION=$version.0.0"
zip_lists_stage() {
  diff <(cd "$stage/.." && find "$name" -type f | sort) \
       <(unzip -Z1 "$zip_file" | grep -v '/$' | sort)
}
zip_names_utf8() {
  # bit 11 of the general purpose flags in every central directory entry
  tclsh8.6 /dev/stdin "$zip_file" <<'TCL'
set f [open [lindex $argv 0] rb]
set data [read $f]
close $f
# the end of central directory record: entry count and where they start
set end [string last PK\5\6 $data]
binary scan [string range $data $end+10 $end+19] su@6iu count at
if {$count == 0} {exit 1}
for {set i 0} {$i < $count} {incr i} {
  binary scan [string range $data $at [expr {$at + 45}]] a4@8su@28sususu magic flags n m k
  if {$magic ne "PK\1\2" || !($flags & 0x800)} {exit 1}
  incr at [expr {46 + $n + $m + $k}]
}
TCL
}
check "zip: the portable folder's files under its Chinese name" zip_lists_stage
check "zip: file names marked as UTF-8" zip_names_utf8
zip_program_icon() {
  local unpacked=$WINEPREFIX/drive_c/zip-program.exe
  unzip -p "$zip_file" "$name/install_apks.exe" >"$unpacked" && has_our_icon "$unpacked"
  local status=$?
  rm -f "$unpacked"
  return $status
}
check "zip: the program inside with the program's icon" zip_program_icon

# no spaces: wine would quote the argument, and NSIS reads /D= only unquoted
install_dir='C:\测试安装\'"$name"
unix_dir=$(winepath -u "$install_dir" 2>/dev/null)
rm -rf "$unix_dir"
wine "$setup" /S "/D=$install_dir" </dev/null >/dev/null 2>&1
wineserver -w
installed() {
  for f in install_apks.exe tcl86.dll tk86.dll lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl \
      licenses/README.txt uninstall.exe; do
    [ -f "$unix_dir/$f" ] || return 1
  done
}
shortcut() {
  local start_menu
  start_menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
  [ -f "$start_menu/$name.lnk" ]
}
# The uninstall entry as regedit exports it: "Name"=value lines.
uninstall_entry() {
  local export=$WINEPREFIX/drive_c/uninstall-entry.reg attempt
  rm -f "$export"
  # regedit's first run in a fresh prefix now and then ends without writing
  # the file; it is asked again
  for attempt in 1 2 3 4 5; do
    wine regedit /E 'C:\uninstall-entry.reg' \
      'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks' \
      </dev/null >/dev/null 2>&1
    wineserver -w
    [ -s "$export" ] && break
    sleep 1
  done
  iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r'
}
registered() { uninstall_entry | grep -qx "\"DisplayName\"=\"$name\""; }
# What Apps / Programs and Features shows: the program's icon, version, maker, size.
entry_details() {
  local entry line
  entry=$(uninstall_entry)
  # regedit doubles the backslashes
  for line in "\"DisplayIcon\"=\"${install_dir//\\/\\\\}\\\\install_apks.exe,0\"" \
      "\"DisplayVersion\"=\"$version\"" "\"Publisher\"=\"砚舟\""; do
    grep -qxF -- "$line" <<<"$entry" || { printf 'no %s in:\n%s\n' "$line" "$entry"; return 1; }
  done
  # at least the program itself, in KiB
  local size
  size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' <<<"$entry")
  [ -n "$size" ] && [ $((16#$size)) -ge $(($(stat -c %s "$stage/install_apks.exe") / 1024)) ] ||
    { echo "EstimatedSize: ${size:-none}"; return 1; }
}
check "installer: the program's files in the chosen folder" installed
check "installer: a Start menu shortcut named $name" shortcut
check "installer: registered for uninstalling as $name" registered
check "uninstall entry: the program's icon, version $version, publisher and size" entry_details
check "uninstaller: the program's icon" has_our_icon "$unix_dir/uninstall.exe"
if [ -n "${APK_SIGNING_CERTIFICATE:-}" ]; then
  check "signed: the uninstaller that the installer writes" signed "$unix_dir/uninstall.exe"
fi
check "installer and uninstaller: ASLR with high entropy and NX" hardened "$setup" "$unix_dir/uninstall.exe"
check "installer: the licence notices in the chosen folder" \
  diff -r "$stage/licenses" "$unix_dir/licenses"
wine "$unix_dir/uninstall.exe" /S "_?=$install_dir" </dev/null >/dev/null 2>&1
wineserver -w
removed() { [ ! -e "$unix_dir/install_apks.exe" ] && [ ! -e "$unix_dir/lib" ] && ! shortcut; }
check "uninstaller: files and shortcut removed" removed
checks_done
