#!/bin/bash
# The set-up scripts' apt-get waits while another process holds the package
# system's lock, says so, and gives up after its time-out; apt-get itself is
# told to wait too. A lock file of the test's own, held with flock, stands
# for dpkg's, and a fake apt-get records how it was called.
#   apt_wait_test.sh SOURCE_DIR SCRATCH_DIR   (ends "N passed, N failed")
set -uo pipefail
source=$1 scratch=$2
source "$source/tests/tools/checks.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
lock=$scratch/lock-frontend
touch "$lock"
cat >"$scratch/apt-get" <<'FAKE'
#!/bin/sh
echo "$@" >>"$(dirname "$0")/calls"
FAKE
chmod +x "$scratch/apt-get"

# run_apt TIMEOUT: apt_get install x, as install-deps.sh calls it, with its
# standard error in $scratch/said
run_apt() {
  rm -f "$scratch/calls"
  APK_APT_LOCKS=$lock APK_APT_LOCK_TIMEOUT=$1 APK_APT_GET=$scratch/apt-get \
    sh -c '. "$1/scripts/apt.sh" && apt_get install x' sh "$source" 2>"$scratch/said"
}
# hold_lock SECONDS: another process holds the lock for that long
hold_lock() {
  flock "$lock" sleep "$1" >/dev/null 2>&1 &
  holder=$!
  until lslocks -n -r -o PATH | grep -qxF "$lock"; do sleep 0.1; done
}

free_lock() {
  run_apt 60 && [ ! -s "$scratch/said" ] &&
    grep -qx -- "-o DPkg::Lock::Timeout=60 install x" "$scratch/calls"
}
check "a free lock: apt-get runs at once, told to wait for the lock itself" free_lock

held_lock() {
  hold_lock 3
  run_apt 60 || return 1
  wait "$holder"
  grep -q "waiting for flock (process [0-9]*) to release the package system's lock" "$scratch/said" &&
    grep -qx -- "-o DPkg::Lock::Timeout=60 install x" "$scratch/calls" || { cat "$scratch/said"; return 1; }
}
check "a held lock: says who holds it, waits, then runs apt-get" held_lock

lock_kept() {
  hold_lock 5
  ! run_apt 2
  local status=$?
  wait "$holder"
  [ "$status" -eq 0 ] && [ ! -e "$scratch/calls" ] &&
    grep -q "still locked by flock .* giving up" "$scratch/said" || { cat "$scratch/said"; return 1; }
}
check "a lock held past the time-out: gives up without running apt-get" lock_kept

rm -rf "$scratch"
checks_done
