#!/bin/bash
# Upgrades from the last release, which installed for all users (Program
# Files, an HKLM entry, the shortcuts of all users, zlib1.dll and the whole of
# Tcl's and Tk's library): its installer (last_release.nsi) run silently under
# wine, then today's, silently, once as an administrator runs it (no switch:
# the install for all users is upgraded in place) and once with /CurrentUser
# (the install for all users goes, the program is installed for the user),
# and once more with the last release's entry where a 32-bit installer would
# have written it, in HKLM's 32-bit view.
# Each time one program is left: one folder holding exactly today's files,
# one uninstall entry, one set of shortcuts; then the entry's own quiet
# uninstall command leaves nothing.
#   upgrade_test.sh SETUP STAGE TCLTK WORK
# SETUP: today's installer with a 64-bit stub; STAGE: the 64-bit folder it
# installs; TCLTK: the Tcl/Tk build whose library the last release shipped
# whole. (WINEPREFIX set; ends "N passed, N failed")
set -uo pipefail
setup=$1 stage=$2 tcltk=$3 work=$4
name=砚舟apk批量安装器
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tools/checks.sh"
source "$here/installs.sh"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks'

rm -rf "$work"
old=$work/last-release/$name
mkdir -p "$old/lib"
cp "$stage/install_apks.exe" "$stage/tcl86.dll" "$stage/tk86.dll" "$old/"
printf 'the zlib1.dll of the last release\n' >"$old/zlib1.dll"
cp -r "$tcltk/lib/tcl8.6" "$tcltk/lib/tk8.6" "$tcltk/lib/tcl8" "$old/lib/"
# as cmake/windows.cmake installed it: Tk's demos left out
rm -r "$old/lib/tk8.6/demos"
if ! makensis -V2 -INPUTCHARSET UTF8 -DVERSION=2.0 -DSTAGE="$old" -DOUTFILE="$work/last-release.exe" \
    "$here/last_release.nsi" >"$work/makensis.log" 2>&1; then
  cat "$work/makensis.log"
  echo "0 passed, 1 failed"
  exit 1
fi

# wine links the user's Desktop to the Unix home, which other programs
# share: the shortcuts of this test stay in the prefix
desktop=$(unix_path "$(user_folder USERPROFILE)\\Desktop")
if [ -L "$desktop" ]; then
  rm "$desktop" && mkdir "$desktop"
fi
programs='Microsoft\Windows\Start Menu\Programs'
all_dir=$(unix_path "$(user_folder ProgramFiles)\\$name")
user_dir=$(unix_path "$(user_folder LOCALAPPDATA)\\Programs\\$name")
all_links=("$(unix_path "$(user_folder ALLUSERSPROFILE)\\$programs")/$name.lnk"
  "$(unix_path "$(user_folder PUBLIC)\\Desktop")/$name.lnk")
user_links=("$(unix_path "$(user_folder APPDATA)\\$programs")/$name.lnk"
  "$(unix_path "$(user_folder USERPROFILE)\\Desktop")/$name.lnk")

# The places that hold an uninstall entry of ours: HKLM's two views, HKCU.
entries() {
  local place
  for place in "HKLM /reg:64" "HKLM /reg:32" "HKCU /reg:64"; do
    # shellcheck disable=SC2086  # the view is an argument of its own
    wine reg query "${place% *}\\$key" /v DisplayName ${place#* } </dev/null >/dev/null 2>&1 &&
      echo "${place/ \/reg:/}"
  done
}
# A text value of the entry; regedit's export, as reg.exe writes the
# console's code page, which has no Chinese here.
entry_value() {  # entry_value HIVE VALUE
  local hive=HKEY_CURRENT_USER
  [ "$1" = HKLM ] && hive=HKEY_LOCAL_MACHINE
  uninstall_entry "$hive" | sed -n "s/^\"$2\"=\"\(.*\)\"\$/\1/p" | sed 's/\\\(.\)/\1/g'
}
clean_slate() {
  local hive view
  for hive in HKLM HKCU; do
    for view in 32 64; do
      wine reg delete "$hive\\$key" /reg:$view /f </dev/null >/dev/null 2>&1
    done
  done
  rm -rf "$all_dir" "$user_dir"
  rm -f "${all_links[@]}" "${user_links[@]}"
}

# Exactly today's files, and the uninstaller.
holds_todays_files() {  # holds_todays_files DIR
  local differences
  differences=$(diff <(cd "$stage" && find . -type f | sort) \
    <(cd "$1" && find . -type f ! -path ./uninstall.exe | sort))
  [ -z "$differences" ] ||
    { printf '%s\n' "$differences" | head -n 12; echo "($(grep -c '^[<>]' <<<"$differences") files differ)"; return 1; }
  [ -f "$1/uninstall.exe" ] || { echo "no uninstall.exe"; return 1; }
}
absent() {
  local path
  for path; do [ ! -e "$path" ] || { echo "$path is there"; return 1; }; done
}
present() {
  local path
  for path; do [ -e "$path" ] || { echo "no $path"; return 1; }; done
}
one_entry() {  # one_entry PLACE
  local found
  found=$(entries)
  [ "$found" = "$1" ] || { printf 'entries in: %s\n' "${found:-nowhere}"; return 1; }
}
todays_entry() {  # todays_entry HIVE MODE WINDOWS_DIR
  local quiet
  quiet=$(entry_value "$1" QuietUninstallString)
  [ "$quiet" = "\"$3\\uninstall.exe\" /$2 /S" ] || { echo "QuietUninstallString: $quiet"; return 1; }
}
# The entry's quiet uninstall command, as a deployment tool runs it.
uninstall_quietly() {  # uninstall_quietly HIVE
  local command exe
  command=$(entry_value "$1" QuietUninstallString)
  exe=${command#\"}
  exe=${exe%%\"*}
  # shellcheck disable=SC2086  # the switches after the quoted program
  wine "$(unix_path "$exe")" ${command#\""$exe"\"} </dev/null >/dev/null 2>&1
  wineserver -w
}

last_release_installed() {  # last_release_installed PLACE
  present "$all_dir/zlib1.dll" "$all_dir/lib/tcl8.6/tzdata" "${all_links[@]}" && one_entry "$1"
}
# Where a 32-bit installer that does not ask for the 64-bit view writes.
entry_to_32bit_view() {
  wine reg copy "HKLM\\$key" "HKLM\\${key/Software/Software\\Wow6432Node}" /s /f \
    </dev/null >/dev/null 2>&1 &&
    wine reg delete "HKLM\\$key" /reg:64 /f </dev/null >/dev/null 2>&1
}

# upgrade WAY HIVE MODE DIR LINKS OTHER_DIR OTHER_LINKS OLD_ENTRY [SETUP_ARGS...]
# OLD_ENTRY: where the last release's entry is (HKLM64, or HKLM32: moved
# there before the upgrade)
upgrade() {
  local way=$1 hive=$2 mode=$3 dir=$4 other_dir=$6 old_entry=$8 windows_dir
  local -n links=$5 other_links=$7
  shift 8
  clean_slate
  wine "$work/last-release.exe" /S </dev/null >/dev/null 2>&1
  wineserver -w
  [ "$old_entry" = HKLM64 ] || entry_to_32bit_view
  check "$way: the last release installed for all users, registered in $old_entry" \
    last_release_installed "$old_entry"
  wine "$setup" /S "$@" </dev/null >/dev/null 2>&1
  wineserver -w
  check "$way: one folder, ${dir#*/dosdevices/}, with exactly today's files" holds_todays_files "$dir"
  check "$way: nothing in ${other_dir#*/dosdevices/}" absent "$other_dir"
  check "$way: one uninstall entry, in $hive" one_entry "${hive}64"
  windows_dir=$(winepath -w "$dir" 2>/dev/null)
  check "$way: the entry is today's, for $mode" todays_entry "$hive" "$mode" "$windows_dir"
  check "$way: one set of shortcuts" present "${links[@]}"
  check "$way: no shortcuts left of the other" absent "${other_links[@]}"
  uninstall_quietly "$hive"
  check "$way, uninstalled: no folder, no shortcuts" absent "$dir" "${links[@]}"
  check "$way, uninstalled: no uninstall entry" one_entry ""
}

upgrade "upgrade as an administrator (/S)" HKLM AllUsers "$all_dir" all_links "$user_dir" user_links \
  HKLM64
upgrade "upgrade for the current user (/S /CurrentUser)" HKCU CurrentUser "$user_dir" user_links \
  "$all_dir" all_links HKLM64 /CurrentUser
upgrade "upgrade of an install in HKLM's 32-bit view (/S)" HKLM AllUsers "$all_dir" all_links \
  "$user_dir" user_links HKLM32

# ---- What is not ours stays ----
# Each case makes a state of the machine: earlier installs, the files of the
# user or of another program (recorded as "foreign", with their contents),
# uninstall entries; runs today's installer silently; checks its exit status,
# every foreign file (its bytes, a link its target) and the program's folder
# file by file (today's files and the foreign ones in it, nothing else); then
# runs the quiet uninstall command of the entry that today's install wrote
# and checks the same again: of the program's folder only the foreign files
# are left.
tools=$(unix_path 'C:\Tools')
foreign=()
declare -A foreign_sum
# foreign PATH [TEXT]: a file that is not ours
foreign() {
  mkdir -p "$(dirname "$1")"
  printf '%s\n' "${2:-not ours: $1}" >"$1"
  foreign+=("$1")
}
# foreign_link LINK TARGET: a symbolic link (wine shows it as a reparse
# point, as Windows a junction) to a folder, with a file of ours by name in it
foreign_link() {
  mkdir -p "$(dirname "$1")"
  foreign "$2/init.tcl" "the target's own init.tcl"
  foreign "$2/tk86.dll" "the target's own tk86.dll"
  ln -s "$2" "$1"
  foreign+=("$1")
}
remember_foreign() {
  local path
  foreign_sum=()
  for path in "${foreign[@]}"; do
    if [ -L "$path" ]; then
      foreign_sum[$path]="-> $(readlink "$path")"
    else
      foreign_sum[$path]=$(sha256sum <"$path")
    fi
  done
}
foreign_unchanged() {
  local path now bad=0
  for path in "${foreign[@]}"; do
    if [ -L "$path" ]; then now="-> $(readlink "$path")"; else now=$(sha256sum <"$path" 2>/dev/null); fi
    [ "$now" = "${foreign_sum[$path]}" ] || { echo "changed or gone: $path"; bad=1; }
  done
  return $bad
}
# holds_exactly DIR [todays]: DIR holds its foreign files (and today's files
# and uninstaller with "todays"), no other file or link; no foreign file
# there and nothing of today's: DIR is gone
holds_exactly() {
  local dir=$1 expected path differences
  expected=$(
    for path in "${foreign[@]}"; do
      [[ $path == "$dir"/* ]] && echo ".${path#"$dir"}"
    done
    if [ "${2:-}" = todays ]; then
      (cd "$stage" && find . -type f)
      echo ./uninstall.exe
    fi)
  if [ -z "$expected" ]; then
    absent "$dir"
    return
  fi
  differences=$(diff <(sort <<<"$expected") <(cd "$dir" && find . \( -type f -o -type l \) | sort))
  [ -z "$differences" ] || { printf '%s\n' "$differences" | head -n 12; return 1; }
}
exit_status() {  # exit_status EXPECTED ACTUAL
  [ "$1" = "$2" ] || { echo "exit status $2"; return 1; }
}
entry_names() {  # entry_names HIVE WINDOWS_DIR: the entry's InstallLocation
  local location
  location=$(entry_value "$1" InstallLocation)
  [ "$location" = "$2" ] || { echo "InstallLocation: ${location:-none}"; return 1; }
}
last_release_in() {  # last_release_in [WINDOWS_DIR]
  wine "$work/last-release.exe" /S ${1:+"/D=$1"} </dev/null >/dev/null 2>&1
  wineserver -w
}
todays_in_program_files() {
  wine "$setup" /S </dev/null >/dev/null 2>&1
  wineserver -w
}
foreign_entry() {  # foreign_entry WINDOWS_DIR: an HKCU entry of ours naming it
  wine reg add "HKCU\\$key" /v DisplayName /t REG_SZ /d Other /f </dev/null >/dev/null 2>&1 &&
    wine reg add "HKCU\\$key" /v InstallLocation /t REG_SZ /d "$1" /f </dev/null >/dev/null 2>&1
}

# The states before, one function each.
nothing_installed() { :; }
user_files() {
  last_release_in
  foreign "$all_dir/我的笔记.txt"
  foreign "$all_dir/lib/my-scripts/run.tcl"
  foreign "$all_dir/licenses/mine.txt"
  foreign_link "$all_dir/lib/my-link" "$tools/linked"
}
shared_with_another_program() {
  last_release_in 'C:\Tools'
  # the other program installed after it: its uninstaller took the name
  foreign "$tools/uninstall.exe" "the other program's uninstaller"
  foreign "$tools/other.exe"
  foreign "$tools/lib/other/other.tcl"
  foreign "$tools/licenses/other.txt"
}
entry_without_our_program() {
  foreign "$tools/uninstall.exe" "the other program's uninstaller"
  foreign "$tools/tcl86.dll" "the other program's tcl86.dll"
  foreign "$tools/lib/x.tcl"
  foreign "$tools/licenses/y.txt"
  foreign_entry 'C:\Tools'
}
our_program_outside_the_profile() {
  local file
  mkdir -p "$tools/$name"
  cp -r "$stage/." "$tools/$name/"
  while IFS= read -r -d '' file; do foreign+=("$file"); done < <(find "$tools/$name" -type f -print0)
  foreign_entry "C:\\Tools\\$name"
}
folder_of_other_files() {
  foreign "$tools/notes.txt"
  foreign "$tools/lib/x.tcl"
}
link_in_our_layout() {
  todays_in_program_files
  mkdir -p "$tools/tcl8.6"
  cp -r "$all_dir/lib/tcl8.6/." "$tools/tcl8.6/"
  rm -rf "$all_dir/lib/tcl8.6"
  ln -s "$tools/tcl8.6" "$all_dir/lib/tcl8.6"
  foreign+=("$all_dir/lib/tcl8.6")
  local file
  while IFS= read -r -d '' file; do foreign+=("$file"); done < <(find "$tools/tcl8.6" -type f -print0)
}

# what | state before | today's installer's switches | exit status | the
# program's folder after ("-": none new) | the entry to uninstall with
cases=(
  "user files in the folder and in lib\\ | user_files | | 0 | $all_dir | HKLM"
  "an earlier release in a folder shared with another program | shared_with_another_program | | 0 | $all_dir | HKLM"
  "an entry naming a folder without our program, elevated | entry_without_our_program | | 0 | $all_dir | HKLM"
  "an entry naming a folder without our program, /CurrentUser | entry_without_our_program | /CurrentUser | 0 | $user_dir | HKCU"
  "elevated, a per-user entry naming our program outside the profile | our_program_outside_the_profile | | 0 | $all_dir | HKLM"
  "a folder holding other files, given with /D= | folder_of_other_files | /D=C:\\Tools | 2 | - |"
  "elevated, a new folder outside Program Files, given with /D= | folder_of_other_files | /D=C:\\Tools\\new | 2 | - |"
  "a link in place of lib\\tcl8.6 | link_in_our_layout | | 2 | - | HKLM"
  # A standard user's run (the tests' switch: wine's processes are all
  # elevated) asks for rights, starts itself elevated and ends with the
  # exit status of that copy.
  "a standard user's /S over an install for all users, upgraded by the elevated copy | last_release_in | /TestAsStandardUser | 0 | $all_dir | HKLM"
  "a standard user's /S /AllUsers into a folder of other files, refused by the elevated copy | folder_of_other_files | /TestAsStandardUser /AllUsers /D=C:\\Tools | 2 | - |"
  "a copy started with /Elevated that still has no rights | nothing_installed | /TestAsStandardUser /AllUsers /Elevated | 2 | - |"
)
run_case() {
  local what before switches status dir hive actual column
  IFS='|' read -r what before switches status dir hive <<<"$1"
  # the spaces around each column go (read with the usual IFS trims)
  for column in what before switches status dir hive; do
    read -r "${column?}" <<<"${!column}"
  done
  clean_slate
  rm -rf "$tools"
  wine reg delete "HKCU\\$key" /f </dev/null >/dev/null 2>&1
  foreign=()
  "$before"
  remember_foreign
  # shellcheck disable=SC2086  # no switch, or one
  wine "$setup" /S $switches </dev/null >/dev/null 2>&1
  actual=$?
  wineserver -w
  check "$what: exit status $status" exit_status "$status" "$actual"
  check "$what: every file not ours as it was" foreign_unchanged
  if [ "$dir" != - ]; then
    check "$what: ${dir#*/dosdevices/} holds today's files and the foreign ones, nothing else" \
      holds_exactly "$dir" todays
  fi
  case $before in
    entry_without_our_program)
      [ "$switches" = /CurrentUser ] ||
        check "$what: the entry left as it was" entry_names HKCU 'C:\Tools' ;;
    our_program_outside_the_profile)
      check "$what: the entry left as it was" entry_names HKCU "C:\\Tools\\$name" ;;
    nothing_installed)
      check "$what: nothing installed" absent "$all_dir" "$user_dir" ;;
    folder_of_other_files)
      check "$what: nothing installed for all users" absent "$all_dir"
      check "$what: C:\\Tools holds only its own files" holds_exactly "$tools" ;;
  esac
  [ -n "$hive" ] || return 0
  uninstall_quietly "$hive"
  check "$what, uninstalled: every file not ours as it was" foreign_unchanged
  [ "$dir" != - ] || dir=$all_dir
  check "$what, uninstalled: of ${dir#*/dosdevices/} only the foreign files" holds_exactly "$dir"
}
for row in "${cases[@]}"; do run_case "$row"; done

# A standard user's uninstall of the install for all users, in place (_?=,
# so that the command returns when the uninstall is done): the uninstaller
# starts itself elevated and ends with that copy's exit status. The folder
# by its 8.3 name, which has no space: wine would quote "_?=...", and NSIS
# reads it only unquoted.
uninstall_as_standard_user() {  # uninstall_as_standard_user EXPECTED_STATUS [SWITCHES...]
  local expected=$1 status
  shift
  wine "$all_dir/uninstall.exe" /AllUsers /S /TestAsStandardUser "$@" \
    "_?=$(winepath -s "$(winepath -w "$all_dir" 2>/dev/null)" 2>/dev/null)" </dev/null >/dev/null 2>&1
  status=$?
  wineserver -w
  check "a standard user's uninstall ${*:-(no switch)}: exit status $expected" exit_status "$expected" "$status"
}
clean_slate
rm -rf "$tools"
foreign=()
todays_in_program_files
uninstall_as_standard_user 2 /Elevated
check "a copy of the uninstaller started with /Elevated that still has no rights: nothing removed" \
  holds_exactly "$all_dir" todays
check "a copy of the uninstaller started with /Elevated that still has no rights: the entry kept" \
  one_entry HKLM64
uninstall_as_standard_user 0
# run in place, the uninstaller cannot delete itself
check "a standard user's uninstall, done by the elevated copy: of the folder only uninstall.exe" \
  diff <(echo ./uninstall.exe) <(cd "$all_dir" && find . \( -type f -o -type l \))
check "a standard user's uninstall, done by the elevated copy: no uninstall entry" one_entry ""

clean_slate
rm -rf "$work" "$tools"
wine reg delete "HKCU\\$key" /f </dev/null >/dev/null 2>&1
checks_done
