#!/bin/bash
# The packages as a user gets them: the portable zip (names marked as UTF-8,
# the program's files inside its Chinese-named folder) and the installer, run
# silently under wine: files, shortcuts and uninstall entry, then uninstalled.
#   package_test.sh DIST_DIR STAGE_DIR   (WINEPREFIX set; ends "N passed, N failed")
set -uo pipefail
dist=$1 stage=$2
name=砚舟apk批量安装器
passed=0 failed=0
check() {  # check NAME COMMAND...
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); echo "ok   $what"
  else failed=$((failed + 1)); echo "FAIL $what"; fi
}

zip_file=$(ls "$dist"/*.zip)
setup=$(ls "$dist"/*.exe)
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

# no spaces: wine would quote the argument, and NSIS reads /D= only unquoted
install_dir='C:\测试安装\'"$name"
unix_dir=$(winepath -u "$install_dir" 2>/dev/null)
rm -rf "$unix_dir"
wine "$setup" /S "/D=$install_dir" </dev/null >/dev/null 2>&1
wineserver -w
installed() {
  for f in install_apks.exe tcl86.dll tk86.dll zlib1.dll lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl \
      uninstall.exe; do
    [ -f "$unix_dir/$f" ] || return 1
  done
}
shortcut() {
  local start_menu
  start_menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
  [ -f "$start_menu/$name.lnk" ]
}
registered() {
  local export=$WINEPREFIX/drive_c/uninstall-entry.reg
  rm -f "$export"
  wine regedit /E 'C:\uninstall-entry.reg' \
    'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks' \
    </dev/null >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r' | grep -qx "\"DisplayName\"=\"$name\""
}
check "installer: the program's files in the chosen folder" installed
check "installer: a Start menu shortcut named $name" shortcut
check "installer: registered for uninstalling as $name" registered
wine "$unix_dir/uninstall.exe" /S "_?=$install_dir" </dev/null >/dev/null 2>&1
wineserver -w
removed() { [ ! -e "$unix_dir/install_apks.exe" ] && [ ! -e "$unix_dir/lib" ] && ! shortcut; }
check "uninstaller: files and shortcut removed" removed
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
