#!/bin/bash
# The packages as a user gets them: the portable zips (names marked as UTF-8,
# the program's files inside its Chinese-named folder) and the installer, run
# silently under wine, for the current user and for all users: files,
# shortcuts and uninstall entry, then uninstalled. The icon and version
# resources that Explorer shows are read back from the program, the installer
# and the uninstaller. The 32-bit build, which wine64 cannot run, is checked
# as files: machine types, imports, Windows version fields. What makes them a
# release: the lean folder, the licence notices, hardened and stripped
# executables, and, when APK_SIGNING_CERTIFICATE names the certificate they
# were signed with, a valid signature on each.
#   package_test.sh DIST_DIR STAGE_DIR STAGE32_DIR [main-path]
# (WINEPREFIX set; ends "N passed, N failed"). main-path: the installs only.
set -uo pipefail
dist=$1 stage=$2 stage32=$3
main_path_only=$([ "${4:-}" = main-path ] && echo 1 || echo 0)
name=砚舟apk批量安装器
source "$(dirname "$0")/../tools/checks.sh"

zip_file=$(ls "$dist"/*-win64.zip)
zip32_file=$(ls "$dist"/*-win32.zip)
setup=$(ls "$dist"/*.exe)
# The installer's twin with a 64-bit stub (build.sh): the one that runs here,
# as no 32-bit program runs on this machine.
setup_here=$dist/../wine-installer/$(basename "$setup")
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
check "installer: the version resource names product, maker and version $version" \
  has_version "$setup" "ProductName=$name" "CompanyName=砚舟" "FileVersion=$version" \
  "ProductVersion=$version" "FILEVERSION=$version.0.0"
zip_lists_stage() {  # zip_lists_stage ZIP STAGE
  diff <(cd "$2/.." && find "$name" -type f | sort) \
       <(unzip -Z1 "$1" | grep -v '/$' | sort)
}
zip_names_utf8() {  # zip_names_utf8 ZIP
  # bit 11 of the general purpose flags in every central directory entry
  tclsh8.6 /dev/stdin "$1" <<'TCL'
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
zip_program_icon() {  # zip_program_icon ZIP
  local unpacked=$WINEPREFIX/drive_c/zip-program.exe
  unzip -p "$1" "$name/install_apks.exe" >"$unpacked" && has_our_icon "$unpacked"
  local status=$?
  rm -f "$unpacked"
  return $status
}
# ASLR (high entropy on 64-bit images) and NX, as objdump lists the
# DllCharacteristics.
hardened() {
  local file flag header wanted
  for file; do
    wanted=(DYNAMIC_BASE NX_COMPAT)
    header=$(x86_64-w64-mingw32-objdump -p "$file")
    if grep -q '^Magic[[:space:]]*020b' <<<"$header"; then wanted+=(HIGH_ENTROPY_VA); fi
    for flag in "${wanted[@]}"; do
      grep -qw "$flag" <<<"$header" || { echo "$file: not $flag"; return 1; }
    done
  done
}
# osslsigncode's verdict on each file, against the certificate they were signed with.
signed() {
  local file out
  for file; do
    out=$(osslsigncode verify -CAfile "$APK_SIGNING_CERTIFICATE" -in "$file" 2>&1) ||
      { printf '%s:\n%s\n' "$file" "$out"; return 1; }
  done
}
if [ "$main_path_only" = 0 ]; then
  for zip in "$zip_file:$stage" "$zip32_file:$stage32"; do
    z=${zip%%:*} s=${zip#*:} what=$(basename "${z%.zip}" | sed 's/.*-//')
    check "zip $what: the portable folder's files under its Chinese name" zip_lists_stage "$z" "$s"
    check "zip $what: file names marked as UTF-8" zip_names_utf8 "$z"
    check "zip $what: the program inside with the program's icon" zip_program_icon "$z"
  done
  source "$(dirname "$0")/pe_checks.sh"

  # Every executable and DLL of both folders.
  mapfile -t executables < <(find "$stage" "$stage32" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
  # objdump -f lists HAS_SYMS while a symbol table is left
  stripped() {
    local file
    for file; do
      ! x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug_' &&
        ! x86_64-w64-mingw32-objdump -f "$file" | grep -qw HAS_SYMS || { echo "$file: not stripped"; return 1; }
    done
  }
  check "folders: ASLR (with high entropy on 64-bit) and NX for both programs and every DLL" hardened "${executables[@]}"
  check "folders: both programs and every DLL stripped" stripped "${executables[@]}"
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

  if [ -n "${APK_SIGNING_CERTIFICATE:-}" ]; then
    check "signed: both programs and every DLL in the folders" signed "${executables[@]}"
    check "signed: the installer, and its twin with a 64-bit stub" signed "$setup" "$setup_here"
    zip_signed() {
      local unpacked=$WINEPREFIX/drive_c/zip-signed.exe status
      unzip -p "$zip_file" "$name/install_apks.exe" >"$unpacked" && signed "$unpacked"
      status=$?
      rm -f "$unpacked"
      return $status
    }
    check "signed: the program in the zip" zip_signed
  fi
fi

source "$(dirname "$0")/installs.sh"
# What Apps / Programs and Features shows: the program's name with the mode,
# icon, version, maker, size, and the uninstaller for the mode it was
# installed in.
entry_details() {  # entry_details HIVE WINDOWS_DIR MODE
  local entry line dir=${2//\\/\\\\} shown=$name（所有用户）
  [ "$3" = AllUsers ] || shown=$name（仅当前用户）
  entry=$(uninstall_entry "$1")
  # regedit doubles the backslashes
  for line in "\"DisplayName\"=\"$shown\"" "\"DisplayIcon\"=\"$dir\\\\install_apks.exe,0\"" \
      "\"DisplayVersion\"=\"$version\"" "\"Publisher\"=\"砚舟\"" \
      "\"UninstallString\"=\"\\\"$dir\\\\uninstall.exe\\\" /$3\""; do
    grep -qxF -- "$line" <<<"$entry" || { printf 'no %s in:\n%s\n' "$line" "$entry"; return 1; }
  done
  # at least the program itself, in KiB
  local size
  size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' <<<"$entry")
  [ -n "$size" ] && [ $((16#$size)) -ge $(($(stat -c %s "$stage/install_apks.exe") / 1024)) ] ||
    { echo "EstimatedSize: ${size:-none}"; return 1; }
}
installed() {
  for f in install_apks.exe tcl86.dll tk86.dll lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl \
      licenses/README.txt uninstall.exe; do
    [ -f "$1/$f" ] || { echo "no $f in $1"; return 1; }
  done
}
# The build for this system: wine64 is 64-bit Windows on x86-64.
installed_64bit() { x86_64-w64-mingw32-objdump -f "$1/install_apks.exe" | grep -q 'file format pei-x86-64'; }
exists() { [ -e "$1" ]; }
removed() { [ ! -e "$1/install_apks.exe" ] && [ ! -e "$1/lib" ] && [ ! -e "$2" ]; }

# One install and uninstall, silent, as a user or an administrator would:
#   install_round MODE WINDOWS_DIR START_MENU DESKTOP HIVE [SETUP_ARGS...]
install_round() {
  local mode=$1 dir=$2 start_menu=$3 desktop=$4 hive=$5 unix_dir
  shift 5
  unix_dir=$(unix_path "$dir")
  rm -rf "$unix_dir"
  if [[ "$*" == *' '* ]]; then
    # NSIS reads /D= only unquoted, and wine quotes an argument that holds a
    # space: cmd hands the line on as it is
    wine cmd /c "$(winepath -w "$setup_here" 2>/dev/null) /S $*" </dev/null >/dev/null 2>&1
  else
    wine "$setup_here" /S "$@" </dev/null >/dev/null 2>&1
  fi
  wineserver -w
  check "install for $mode: the program's files in $dir" installed "$unix_dir"
  check "install for $mode: the 64-bit program, as the system is" installed_64bit "$unix_dir"
  check "install for $mode: a Start menu shortcut named $name" exists "$(unix_path "$start_menu")/$name.lnk"
  check "install for $mode: a desktop shortcut named $name" exists "$(unix_path "$desktop")/$name.lnk"
  check "install for $mode: registered for uninstalling as $name under $hive" registered "$hive"
  check "install for $mode: the uninstall entry's icon, version, publisher, size, command" \
    entry_details "$hive" "$dir" "$mode"
  check "install for $mode: the uninstaller has the program's icon" has_our_icon "$unix_dir/uninstall.exe"
  if [ -n "${APK_SIGNING_CERTIFICATE:-}" ]; then
    check "install for $mode: the uninstaller it wrote is signed" signed "$unix_dir/uninstall.exe"
  fi
  check "install for $mode: the uninstaller with ASLR and NX" hardened "$unix_dir/uninstall.exe"
  check "install for $mode: the licence notices in the chosen folder" diff -r "$stage/licenses" "$unix_dir/licenses"
  # _? keeps the uninstaller in place, so that wine waits for it
  wine "$unix_dir/uninstall.exe" "/$mode" /S "_?=$dir" </dev/null >/dev/null 2>&1
  wineserver -w
  check "uninstall for $mode: files and shortcut removed" removed "$unix_dir" \
    "$(unix_path "$start_menu")/$name.lnk"
  check "uninstall for $mode: the uninstall entry removed" not_registered "$hive"
}

check "installer: ASLR and NX, on both stubs" hardened "$setup" "$setup_here"

# An entry left by an earlier run would make the installer update that
# install in its mode.
for hive in HKCU HKLM; do
  key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\install_apks"
  if wine reg query "$key" </dev/null >/dev/null 2>&1; then wine_step wine reg delete "$key" /f >/dev/null; fi
done
local_app_data=$(user_folder LOCALAPPDATA)
app_data=$(user_folder APPDATA)
programs='Microsoft\Windows\Start Menu\Programs'
# Asked for the current user: where that user's programs go. (Every wine
# process counts as elevated, so that is not the default here.)
install_round CurrentUser "$local_app_data\\Programs\\$name" "$app_data\\$programs" \
  "$(user_folder USERPROFILE)\\Desktop" HKEY_CURRENT_USER /CurrentUser
check "install for CurrentUser: nothing written for all users" not_registered HKEY_LOCAL_MACHINE
# Elevated, with no switch: for all users, into Program Files.
install_round AllUsers "$(user_folder ProgramFiles)\\$name" "C:\\ProgramData\\$programs" \
  "$(user_folder PUBLIC)\\Desktop" HKEY_LOCAL_MACHINE
check "install elevated: nothing written for the user" not_registered HKEY_CURRENT_USER
# For all users, into a folder of the administrator's choice: inside Program
# Files, where no standard user can write (elsewhere an elevated installer
# refuses it, as later upgrades and the uninstaller could not remove it).
install_round AllUsers "$(user_folder ProgramFiles)\\测试安装\\$name" "C:\\ProgramData\\$programs" \
  "$(user_folder PUBLIC)\\Desktop" HKEY_LOCAL_MACHINE /AllUsers "/D=$(user_folder ProgramFiles)\\测试安装\\$name"

# ---- The installer's pages, as a user clicks through them ----
probe=$dist/../release/tests/windows/window_probe.exe
title="$name 安装"
x_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
wait_for_window() {  # wait_for_window TITLE: its X window id
  local id attempt
  for attempt in $(seq 300); do
    id=$(x_window "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# The texts of the installer's page, whose title ends in a space on some
# pages, once they hold TEXT (or after 60 s, for the message).
page_with() {
  local page attempt
  for attempt in $(seq 120); do
    page=$({ wine "$probe" texts "$title"; wine "$probe" texts "$title "; } 2>/dev/null | tr -d '\r')
    grep -qF -- "$1" <<<"$page" && break
    sleep 0.5
  done
  printf '%s\n' "$page"
}
contains() { grep -qF -- "$2" <<<"$1" || { printf 'no %s in:\n%s\n' "$2" "$1"; return 1; }; }
# No line in English: of ASCII letters and no Chinese, unless it is a path.
no_english() {
  local english
  english=$(grep '[A-Za-z]' <<<"$1" | grep -vP '[^\x00-\x7f]' | grep -v '^[A-Za-z]:\\')
  [ -z "$english" ] || { printf 'in English:\n%s\n' "$english"; return 1; }
}
exit_status() { [ "$1" = "$2" ] || { echo "exit status $2"; return 1; }; }
lacks() { ! grep -qF -- "$2" <<<"$1" || { printf '%s in:\n%s\n' "$2" "$1"; return 1; }; }
# No adb.exe on wine's PATH here: the finish page says so. Under wine the
# installer has administrator rights: it installs for all users unless told
# otherwise, and the program is started by Explorer.
if [ "$main_path_only" = 0 ]; then
  shots=$WINEPREFIX/../screenshots
  mkdir -p "$shots"
  # NSIS asks for 宋体 for Chinese; wine has none, and its own dialog font no
  # Chinese: a CJK font stands in, so that the pages are drawn and measured
  # with Chinese glyphs.
  for font in 宋体 SimSun; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ \
      /d "WenQuanYi Micro Hei" /f </dev/null >/dev/null 2>&1
  done
  set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
      </dev/null >/dev/null 2>&1
  }
  program_files=$(user_folder ProgramFiles)
  # Starts the installer and clicks through its pages to the last one,
  # keeping the texts of each.
  run_to_finish_page() {
    wine "$setup_here" </dev/null >/dev/null 2>&1 &
    window=$(wait_for_window "$title")
    # welcome, then for whom (offered to an administrator), then the folder
    xdotool mousemove --window "$window" 300 200 click 1 key Return
    mode_page=$(page_with "只为我自己安装")
    xdotool key Return
    folder_page=$(page_with "所需空间")
    xdotool key Return
    # the finish page's title ends in a space
    finish_page=$(page_with "运行 $name(&R)")
  }
  uninstall_clicked() {
    wineserver -k
    wine "$(unix_path "$program_files\\$name")/uninstall.exe" /AllUsers /S \
      "_?=$program_files\\$name" </dev/null >/dev/null 2>&1
    wineserver -w
  }
  # The space that the folder page asks for: the 64-bit folder's (NSIS
  # rounds to a tenth of a MB), not both builds'.
  space_of_one_build() {
    local asked kib
    asked=$(sed -n 's/^所需空间: \([0-9.]*\) MB$/\1/p' <<<"$folder_page")
    kib=$(du -sk --apparent-size "$stage" | cut -f1)
    awk -v asked="${asked:-0}" -v kib="$kib" \
        'BEGIN { exit !(asked >= kib / 1024 - 0.1 && asked <= kib / 1024 + 0.3) }' ||
      { echo "asks for ${asked:-nothing} MB, the folder holds $kib KiB"; return 1; }
  }
  # Every text of the finish page within its control, as DrawTextW measures
  # it in the control's font at the control's width.
  texts_fit() {
    local measured
    local status
    measured=$(wine "$probe" fits "$title " 2>/dev/null)
    status=$?
    measured=$(tr -d '\r' <<<"$measured")
    grep -q "^fits .*: $name 已经成功安装到本机" <<<"$measured" && ! grep -q '^cut' <<<"$measured" ||
      { printf 'the probe ended with %s and said:\n%s\n' "$status" "$measured"; return 1; }
  }

  run_to_finish_page
  check "installer: its own branding text, not NSIS's" contains "$mode_page" "$name 2.0"
  check "installer: no Nullsoft line" lacks "$mode_page" "Nullsoft"
  check "installer: an elevated run offers all users or the current user" contains "$mode_page" \
    "为本机所有用户安装"
  check "installer: an elevated run installs for all users unless chosen otherwise" contains \
    "$folder_page" "$program_files\\$name"
  check "folder page: asks for the space of the installed build only" space_of_one_build
  xwd -silent -id "$window" | xwdtopnm -quiet | pnmtopng -quiet >"$shots/installer-finish-96dpi.png"
  check "finish page: adb.exe not on PATH, said in Chinese" contains "$finish_page" \
    "注意：PATH 中没有找到 adb.exe，本程序要用它来安装 APK。"
  check "finish page: how to put Android's platform tools on PATH" contains "$finish_page" \
    "把这个文件夹加入用户变量 Path"
  check "finish page: the folder's path on a line of its own" contains "$finish_page" \
    "$(printf '\nC:\\platform-tools\n')"
  check "finish page at 96 DPI: the text fits its box" texts_fit
  check "finish page: the box to start the program" contains "$finish_page" "运行 $name(&R)"
  installer_process=$(wine "$probe" process "$title " 2>/dev/null | tr -d '\r' | cut -d' ' -f1)
  xdotool key Return
  # The shell's ShellExecute starts it from the shell's own process, which
  # under wine owns the desktop window; Explorer, the fallback, from an
  # explorer.exe that the installer starts.
  started_by_the_shell() {
    wait_for_window "$name" >/dev/null || { echo "the program did not start"; return 1; }
    local parent shell
    parent=$(wine "$probe" process "$name" 2>/dev/null | tr -d '\r' | cut -d' ' -f2)
    shell=$(wine "$probe" desktop 2>/dev/null | tr -d '\r')
    [ -n "$parent" ] && [ "$parent" = "$shell" ] ||
      { echo "started by process $parent; the shell is $shell, the installer $installer_process"; return 1; }
  }
  check "finish page: the shell's ShellExecute starts the program, not the installer" started_by_the_shell
  in_front() {
    local attempt
    for attempt in $(seq 40); do
      [ "$(wine "$probe" foreground "$name" 2>/dev/null | tr -d '\r')" = 1 ] && return 0
      sleep 0.5
    done
    echo "the program's window is not the foreground window"
    return 1
  }
  check "finish page: the program it starts comes to the front" in_front
  uninstall_clicked

  # The finish page at 150 % and 200 %: its text still fits.
  for dpi in 144 192; do
    set_dpi "$dpi"
    run_to_finish_page
    check "finish page at $dpi DPI: the text fits its box" texts_fit
    xwd -silent -id "$window" | xwdtopnm -quiet | pnmtopng -quiet >"$shots/installer-finish-${dpi}dpi.png"
    # the box unticked, then 完成: nothing started
    xdotool key space key Return
    uninstall_clicked
  done
  set_dpi 96

  # With an adb.exe in a folder on PATH the finish page says nothing of it.
  adb_dir=$WINEPREFIX/drive_c/adb-on-path
  mkdir -p "$adb_dir"
  : >"$adb_dir/adb.exe"
  WINEPATH='C:\adb-on-path' run_to_finish_page
  check "finish page: no word of adb.exe when it is on PATH" lacks "$finish_page" "adb.exe"
  uninstall_clicked
  rm -rf "$adb_dir"

  # A folder of other files typed into the folder page is refused there:
  # the page stays, says why, and nothing lands in the folder.
  others=$WINEPREFIX/drive_c/others
  rm -rf "$others"
  mkdir -p "$others"
  echo "not ours" >"$others/notes.txt"
  wine "$setup_here" </dev/null >/dev/null 2>&1 &
  window=$(wait_for_window "$title")
  xdotool mousemove --window "$window" 300 200 click 1 key Return
  page_with "只为我自己安装" >/dev/null
  xdotool key Return
  page_with "所需空间" >/dev/null
  # the folder's field has the focus
  xdotool key ctrl+a
  xdotool type 'C:\others'
  xdotool key Return
  refusal=$(page_with "已经有别的文件")
  check "folder page: a folder of other files refused, with why" contains "$refusal" "已经有别的文件"
  xdotool key Return
  sleep 2
  check "folder page: the installer stays on the folder page" contains "$(page_with "所需空间")" "所需空间"
  check "folder page: nothing installed into the folder of other files" \
    diff <(echo ./notes.txt) <(cd "$others" && find . \( -type f -o -type l \))
  wineserver -k
  wineserver -w
  rm -rf "$others"

  # A stale entry for the user under our key, named as ours, naming another
  # program's folder: the installer, elevated, installs for all users and
  # leaves that entry and folder alone. The details say so and then stay on
  # the page; the finish page says so too, and the new entry is told apart
  # by its name. Every line of the installer's and the uninstaller's pages
  # and details lists is Chinese (or a path), at 96 and 144 DPI.
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks'
  other_program=$WINEPREFIX/drive_c/other-program
  kept_line="保留 HKCU 中的安装记录：它指向的文件夹 C:\other-program 里没有 $name，其中的文件一个也没有删除。"
  # the lines of the window's details list once it is done (its last line:
  # "已完成")
  details_done() {  # details_done TITLE
    local lines attempt
    for attempt in $(seq 120); do
      lines=$({ wine "$probe" details "$1"; wine "$probe" details "$1 "; } 2>/dev/null | tr -d '\r')
      [ "$(tail -n 1 <<<"$lines")" = 已完成 ] && break
      sleep 0.5
    done
    printf '%s\n' "$lines"
  }
  stale_entry_value() {  # stale_entry_value VALUE
    wine reg query "$key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$1 *REG_SZ *//p"
  }
  has_line() {  # has_line TEXT REGEX (grep -E, the whole line)
    grep -qxE -- "$2" <<<"$1" || { printf 'no line %s in:\n%s\n' "$2" "$1"; return 1; }
  }
  # LINE in TEXT, the line after it NEXT
  lines_in_order() {  # lines_in_order TEXT LINE NEXT
    [ "$(grep -xF -A1 -- "$2" <<<"$1" | sed -n 2p)" = "$3" ] ||
      { printf 'no %s then %s in:\n%s\n' "$2" "$3" "$1"; return 1; }
  }
  stale_entry_kept() {
    [ "$(stale_entry_value InstallLocation)" = 'C:\other-program' ] &&
      [ -f "$other_program/uninstall.exe" ] ||
      { echo "InstallLocation: $(stale_entry_value InstallLocation)"; return 1; }
  }
  for dpi in 96 144; do
    set_dpi "$dpi"
    rm -rf "$other_program"
    mkdir -p "$other_program"
    echo "the other program's uninstaller" >"$other_program/uninstall.exe"
    wine_step wine reg add "$key" /v DisplayName /t REG_SZ /d "$name" /f >/dev/null
    wine_step wine reg add "$key" /v InstallLocation /t REG_SZ /d 'C:\other-program' /f >/dev/null
    wine "$setup_here" </dev/null >/dev/null 2>&1 &
    window=$(wait_for_window "$title")
    welcome_page=$(page_with "欢迎")
    xdotool mousemove --window "$window" 300 200 click 1 key Return
    mode_page=$(page_with "只为我自己安装")
    xdotool key Return
    folder_page=$(page_with "所需空间")
    xdotool key Return
    details=$(details_done "$title")
    # the page would have gone on by now
    sleep 3
    done_page=$(page_with "显示详情")
    check "details at $dpi DPI: the stale entry left, and why" contains "$details" "$kept_line"
    check "details at $dpi DPI: the page stays after it" contains "$done_page" "显示详情(&D)"
    check "details at $dpi DPI: no line in English" no_english "$details"
    check "installer at $dpi DPI: no line in English on its pages" no_english \
      "$welcome_page"$'\n'"$mode_page"$'\n'"$folder_page"$'\n'"$done_page"
    xdotool key Return
    finish_page=$(page_with "另有一项")
    check "finish page at $dpi DPI: the entry named as ours that was left, and its folder" \
      lines_in_order "$finish_page" "它指向的文件夹" 'C:\other-program'
    check "finish page at $dpi DPI: an entry named as ours was left" contains "$finish_page" \
      "注意：“应用”列表里另有一项“$name”，"
    check "finish page at $dpi DPI: which entry is today's" contains "$finish_page" "本程序的一项是“$name（所有用户）”"
    check "finish page at $dpi DPI: no line in English" no_english "$finish_page"
    check "finish page at $dpi DPI, with the stale entry and adb: the text fits its box" texts_fit
    xwd -silent -id "$window" | xwdtopnm -quiet | pnmtopng -quiet >"$shots/installer-stale-entry-${dpi}dpi.png"
    xdotool key space key Return
    wineserver -w
    check "stale entry at $dpi DPI: left as it was, with the other program's folder" stale_entry_kept
    check "stale entry at $dpi DPI: today's entry told apart by its name" entry_details \
      HKEY_LOCAL_MACHINE "$program_files\\$name" AllUsers
    # The uninstaller, in place (its folder by the 8.3 name, without a space
    # that wine would quote), stays on its details when done.
    title="$name 卸载"
    wine "$(unix_path "$program_files\\$name")/uninstall.exe" /AllUsers \
      "_?=$(winepath -s "$program_files\\$name" 2>/dev/null)" </dev/null >/dev/null 2>&1 &
    wait_for_window "$title" >/dev/null
    confirm_page=$(page_with "卸载目录")
    xdotool key Return
    un_details=$(details_done "$title")
    un_page=$(page_with "显示详情")
    check "uninstaller at $dpi DPI: its details list what it removed" has_line "$un_details" \
      '删除文件: .*\\install_apks\.exe'

    check "uninstaller at $dpi DPI: no line in English in its details" no_english "$un_details"
    check "uninstaller at $dpi DPI: no line in English on its pages" no_english \
      "$confirm_page"$'\n'"$un_page"
    xdotool key Return
    wineserver -w
    title="$name 安装"
    rm -rf "$(unix_path "$program_files\\$name")" "$other_program"
    wine_step wine reg delete "$key" /f >/dev/null
  done
  set_dpi 96

  # A standard user's run whose elevated copy the user cancels: the first
  # copy ends with that copy's status, NSIS's 1 for a cancel, not its own.
  wine "$setup_here" /AllUsers /TestAsStandardUser </dev/null >/dev/null 2>&1 &
  first_copy=$!
  window=$(wait_for_window "$title")
  xdotool key --window "$window" Escape 2>/dev/null
  wait "$first_copy"
  check "a standard user's run cancelled in the elevated copy: exit status 1" exit_status 1 $?
  wineserver -w

  for font in 宋体 SimSun; do
    wine reg delete 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /f </dev/null >/dev/null 2>&1
  done
fi
checks_done
