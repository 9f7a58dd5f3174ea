#!/bin/sh
# Includes point one way: the entry -> ui/ -> batch/ -> platform/ -> tcl/ ->
# util/. Lists every include of a folder above the including file's own and
# fails if there is one.
cd "$(dirname "$0")/../../src" || exit 2
rank() {
  case $1 in
    install_apks.cpp) echo 5 ;;
    ui) echo 4 ;;
    batch) echo 3 ;;
    platform) echo 2 ;;
    tcl) echo 1 ;;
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
