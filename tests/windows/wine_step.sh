#!/bin/bash
# Runs one wine command that reads or changes the prefix (reg, winecfg,
# wineboot, winepath, cmd), made to hold on a busy machine, where wine now
# and then refuses such a command for a moment: first waits, a minute at
# most, for the prefix's wine server to end (a prefix being updated, a server
# shutting down); a command that fails is made again after a pause, five
# times in all. Prints the command's output once it succeeds; otherwise, on
# standard error, what it said each time, and exits with its last status.
#   wine_step.sh COMMAND [ARG...]
# For the steps between programs: with a wine program running, each wait
# lasts its full minute.
set -u
: "${WINEPREFIX:?wine_step.sh: WINEPREFIX is not set}"
errors=$(dirname "$WINEPREFIX")/wine-step-$$.err
said=""
for attempt in 1 2 3 4 5; do
  timeout 60 wineserver -w >/dev/null 2>&1
  if output=$("$@" 2>"$errors"); then
    rm -f "$errors"
    printf '%s' "$output"
    [ -z "$output" ] || echo
    exit 0
  fi
  status=$?
  said+="attempt $attempt: status $status"$'\n'"$output"$'\n'"$(cat "$errors")"$'\n'
  sleep "$attempt"
done
rm -f "$errors"
printf 'wine_step.sh: %s failed 5 times:\n%s' "$*" "$said" >&2
exit "$status"
