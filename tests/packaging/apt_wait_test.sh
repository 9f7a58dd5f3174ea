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

# apt's locks are root's, and the set-up mostly runs as a normal user, to
# whom lslocks shows no path for them: the wait is checked as such a user
# (nobody) while root holds the lock. Only root can hold a lock for another
# user to see.
others_lock() {
  # a folder nobody can reach, wherever the build folder is
  local shared
  shared=$(mktemp -d "${TMPDIR:-/tmp}/apt-wait.XXXXXX") && chmod 755 "$shared" && touch "$shared/lock"
  local as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  flock "$shared/lock" sleep 3 >/dev/null 2>&1 &
  holder=$!
  until lslocks -n -r -o PATH | grep -qxF "$shared/lock"; do sleep 0.1; done
  # what this case is about: the holder's process, not the file's path
  local seen
  seen=$("${as_nobody[@]}" lslocks -n -r -o PID,PATH | grep "^$holder ")
  { cat "$source/scripts/apt.sh"; echo apt_wait_for_lock; } |
    APK_APT_LOCKS=$shared/lock APK_APT_LOCK_TIMEOUT=60 "${as_nobody[@]}" sh -s 2>"$scratch/said"
  local status=$?
  wait "$holder"
  rm -rf "$shared"
  [[ -n $seen && $seen != *"$shared/lock" ]] || { echo "lslocks shows nobody: $seen"; return 1; }
  [ "$status" -eq 0 ] &&
    grep -q "waiting for flock (process $holder) to release the package system's lock" "$scratch/said" ||
    { cat "$scratch/said"; return 1; }
}
if [ "$(id -u)" -eq 0 ]; then
  check "another user's lock, whose path lslocks hides: says who holds it, waits" others_lock
fi

rm -rf "$scratch"
checks_done
