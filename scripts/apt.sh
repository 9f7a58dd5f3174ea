# apt-get that waits its turn, for the set-up scripts to source (POSIX sh).
# On a fresh desktop another apt (unattended upgrades, a software centre)
# often holds the package system's lock for minutes after boot; apt-get would
# fail at once, so the caller is told who holds it and waits.
#   APK_APT_LOCK_TIMEOUT  seconds to wait at most (default: 1800)
#   APK_APT_LOCKS         the lock files watched (tests point it elsewhere)

apt_lock_timeout=${APK_APT_LOCK_TIMEOUT:-1800}
apt_locks=${APK_APT_LOCKS:-"/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
  /var/lib/apt/lists/lock /var/cache/apt/archives/lock"}

# Prints "PID COMMAND" of a process that holds one of the locks, if any.
# The locks are told by their inode numbers, which lslocks shows to anyone:
# its PATH stays empty for a lock of another user's process (apt runs as
# root, this script mostly not). Device numbers are not compared, as lslocks
# and stat give different ones on btrfs and overlay file systems.
apt_lock_holder() {
  lock_inodes=$(for lock in $apt_locks; do stat -L -c %i "$lock" 2>/dev/null; done)
  [ -n "$lock_inodes" ] || return 0
  lslocks -n -r -o PID,INODE,COMMAND 2>/dev/null | while read -r pid inode command; do
    [ "$pid" != $$ ] || continue
    for lock_inode in $lock_inodes; do
      if [ "$inode" = "$lock_inode" ]; then
        echo "$pid $command"
        return
      fi
    done
  done
}

# Waits, saying so every 10 seconds, until no other process holds a lock.
apt_wait_for_lock() {
  waited=0
  while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
    if [ "$waited" -ge "$apt_lock_timeout" ]; then
      echo "apt: the package system is still locked by ${holder#* } (process ${holder%% *}) after ${waited}s; giving up" >&2
      return 1
    fi
    if [ $((waited % 10)) -eq 0 ]; then
      echo "apt: waiting for ${holder#* } (process ${holder%% *}) to release the package system's lock (${waited}s so far)" >&2
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

# apt_get ARGS...: apt-get as root, after the wait; apt's own lock timeout
# covers another apt that starts between the check and the call.
apt_get() {
  apt_wait_for_lock || return 1
  set -- env DEBIAN_FRONTEND=noninteractive "${APK_APT_GET:-apt-get}" \
    -o DPkg::Lock::Timeout="$apt_lock_timeout" "$@"
  [ "$(id -u)" -eq 0 ] || set -- sudo "$@"
  "$@"
}
