#!/bin/bash
# Measures which files under lib\ the Windows program opens: the whole wine
# suite (start, drops, the About window, the update page) runs on the full
# folder once under a Chinese and once under an English locale while
# inotifywait records every file opened there. Prints the files, one a line,
# for packaging/windows/runtime-files.txt (to be read, not pasted blindly:
# that file also keeps the code pages of Windows installations that wine
# does not imitate).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for lang in zh_CN.UTF-8 C.UTF-8; do
  echo "runtime-files.sh: the wine suite under $lang" >&2
  # the package checks of a lean folder fail on the full one: only the
  # program's own run (the e2e part) has to pass here
  APK_WIN_LEAN=0 APK_WIN_LANG=$lang APK_WIN_OPENS=$out/$lang.log APK_SKIP_REPRODUCIBLE=1 \
    scripts/windows/test.sh >"$out/$lang.out" 2>&1 || true
  if ! sed -n '/^=== program/,/^===/p' "$out/$lang.out" | grep -q '^[0-9]* passed, 0 failed' ||
      [ ! -s "$out/$lang.log" ]; then
    tail -n 30 "$out/$lang.out" >&2
    echo "runtime-files.sh: the program's tests failed under $lang" >&2
    exit 1
  fi
done
# files only: the folders that Tcl lists on its way are opened too
stage=${APK_WIN_BUILD:-$root/build-win}/stage/砚舟apk批量安装器
cat "$out"/*.log | LC_ALL=C sort -u | while IFS= read -r file; do
  [ ! -f "$stage/$file" ] || printf '%s\n' "$file"
done
