#!/bin/bash
# The zip writer (scripts/windows/zip.tcl) as build.sh runs it: the same
# bytes whatever the builder's locale (LANG unset, where Tcl's system
# encoding is ISO 8859-1, and C.UTF-8), the Chinese names stored as UTF-8,
# and a clear refusal, with no zip left, of what the format cannot hold
# without its 64-bit extension: more than 65,535 entries, a file of 4 GiB.
#   zip_test.sh WORK   (ends "N passed, N failed")
set -uo pipefail
work=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tools/checks.sh"
zip_tcl=$here/../../scripts/windows/zip.tcl
name=砚舟apk批量安装器

rm -rf "$work"
mkdir -p "$work/tree/$name/子文件夹"
printf 'a program\n' >"$work/tree/$name/install_apks.exe"
printf '说明\n' >"$work/tree/$name/子文件夹/说明.txt"

# zip_in LOCALE ZIP [LIST]: zip.tcl run under LOCALE ("unset": no locale
# variable at all) on the tree's files, or on LIST's lines.
zip_in() {
  local locale=$1 zip=$2 list=${3:-}
  local env_args=(env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE)
  [ "$locale" = unset ] || env_args+=(LANG="$locale" LC_ALL="$locale")
  (cd "$work/tree" &&
    if [ -n "$list" ]; then cat "$list"; else find "$name" -type f | LC_ALL=C sort; fi |
    "${env_args[@]}" tclsh8.6 "$zip_tcl" "$zip" 1700000000)
}
same_bytes() {
  zip_in unset "$work/unset.zip" && zip_in C.UTF-8 "$work/utf8.zip" &&
    cmp "$work/unset.zip" "$work/utf8.zip"
}
utf8_names() {
  diff <(printf '%s\n' "$name/install_apks.exe" "$name/子文件夹/说明.txt") \
    <(LC_ALL=C.UTF-8 unzip -Z1 "$work/unset.zip")
}
refused() {  # refused WHAT LIST: zip.tcl fails, says WHAT, leaves no zip
  local out
  if out=$(zip_in unset "$work/refused.zip" "$2" 2>&1); then
    echo "written"
    return 1
  fi
  grep -qF -- "$1" <<<"$out" || { echo "$out"; return 1; }
  [ ! -e "$work/refused.zip" ] || { echo "a zip was left"; return 1; }
}

check "zip: the same bytes with LANG unset and under C.UTF-8" same_bytes
check "zip: the Chinese names stored as UTF-8" utf8_names
# the same file named 65,536 times: counted before any is read
for _ in $(seq 65536); do echo "$name/install_apks.exe"; done >"$work/many.list"
check "zip: more than 65,535 entries refused" refused "65,535 entries" "$work/many.list"
truncate -s 4G "$work/tree/$name/big.bin"
echo "$name/big.bin" >"$work/big.list"
check "zip: a file of 4 GiB refused" refused "4 GiB" "$work/big.list"
rm -rf "$work"
checks_done
