#!/bin/sh
# Prints the time that everything a build makes is dated with, so that one
# source gives the same bytes wherever it is built: SOURCE_DATE_EPOCH when
# the caller set it, else the last commit's time, else (a source archive,
# without git's history) the date of the changelog's latest entry, as
# Debian's own builds take it.
#   source-date.sh [SOURCE_DIR]
set -eu
root=$(cd "${1:-$(dirname "$0")/..}" && pwd -P)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
# Only this tree's own history: an archive unpacked inside another
# repository's work tree is not that repository's last commit.
if top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) &&
    [ "$(cd "$top" && pwd -P)" = "$root" ] &&
    time=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$time" ]; then
  echo "$time"
  exit 0
fi
# The first entry's trailer: " -- NAME <ADDRESS>  DATE", the date as RFC 5322.
changelog=$root/packaging/linux/changelog
date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog" | head -n 1)
if [ -z "$date" ] || ! date -d "$date" +%s; then
  echo "source-date.sh: no dated entry in $changelog" >&2
  exit 1
fi
