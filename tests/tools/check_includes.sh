#!/bin/sh
# Includes point one way: the entry -> ui/ -> batch/ -> platform/ -> tcl/ ->
# readers/ -> util/. Lists every include of a folder above the including file's own and
# fails if there is one.
cd "$(dirname "$0")/../../src" || exit 2
rank() {
  case $1 in
    install_apks.cpp) echo 6 ;;
    ui) echo 5 ;;
    batch) echo 4 ;;
    platform) echo 3 ;;
    tcl) echo 2 ;;
    readers) echo 1 ;;
    util) echo 0 ;;
    *) echo unknown ;;
  esac
}
found=$(for file in install_apks.cpp */*; do
  from=$(rank "${file%%/*}")
  grep -o '^#include "[a-z_]*/' "$file" | sed 's/^#include "//; s|/$||' | sort -u | while read -r to; do
    to_rank=$(rank "$to")
    if [ "$from" = unknown ] || [ "$to_rank" = unknown ] || [ "$to_rank" -gt "$from" ]; then
      echo "$file includes $to/"
    fi
  done
done)
if [ -n "$found" ]; then
  echo "$found"
  exit 1
fi
echo "includes point one way"
