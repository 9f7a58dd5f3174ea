#!/bin/bash
# Runs a command beside a headless Wayland compositor with XWayland, as
# xvfb-run does beside an X server: starts the compositor, waits (bounded)
# until its XWayland takes clients, runs the command, and stops everything it
# started, whatever the command did.
#
#   compositor.sh sway|mutter COMMAND [ARG...]
#
# The command gets DISPLAY (XWayland, open to root), XAUTHORITY where the
# compositor uses one, WAYLAND_DISPLAY and XDG_RUNTIME_DIR (the compositor's
# socket), APK_COMPOSITOR (its kind), APK_COMPOSITOR_LOG (its log, sway's with
# -d), and SWAYSOCK (sway) or DBUS_SESSION_BUS_ADDRESS (mutter: the bus its
# remote-desktop interface is on). A compositor that does not come up fails
# the run: nothing is skipped.
set -u
kind=${1:?usage: compositor.sh sway|mutter COMMAND [ARG...]}
shift
size_w=1280 size_h=1024
# sway refuses to run as root: it runs as this unprivileged user
user=apk-wayland

work=$(mktemp -d "${TMPDIR:-/tmp}/apk-wayland.XXXXXX")
chmod 755 "$work"
run=$work/run
mkdir -m 700 "$run"
log=$work/compositor.log
leader=""

stop() {
  if [ -n "$leader" ]; then
    # the compositor leads its own process group, XWayland included
    kill -TERM -- "-$leader" 2>/dev/null
    for _ in $(seq 50); do kill -0 -- "-$leader" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$leader" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

fail() {
  echo "compositor.sh: $*" >&2
  [ -f "$log" ] && tail -n 30 "$log" >&2
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls the command every 0.1 s
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    [ -n "$leader" ] && ! kill -0 "$leader" 2>/dev/null && fail "$kind ended while waiting for $what"
    sleep 0.1
  done
  fail "no $what after $seconds s"
}

export XDG_RUNTIME_DIR=$run APK_COMPOSITOR=$kind APK_COMPOSITOR_LOG=$log
case $kind in
sway)
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    fail "cannot create the user $user"
  chown "$user" "$run"
  # The program's X clients run as root: the user lets root into its XWayland.
  cat >"$work/config" <<EOF
output HEADLESS-1 resolution ${size_w}x${size_h} position 0 0
xwayland force
exec sh -c 'echo "\$DISPLAY" > $run/display.tmp && mv $run/display.tmp $run/display'
EOF
  setsid runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$run" XDG_RUNTIME_DIR="$run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -d -c "$work/config" >"$log" 2>&1 &
  leader=$!
  wait_for 30 "Wayland socket" test -S "$run/wayland-1" -o -S "$run/wayland-0"
  wait_for 30 "XWayland display" test -s "$run/display"
  export DISPLAY
  DISPLAY=$(cat "$run/display")
  wait_for 30 "XWayland open to root" runuser -u "$user" -- env DISPLAY="$DISPLAY" xhost +si:localuser:root
  for socket in "$run"/wayland-*; do [ -S "$socket" ] && WAYLAND_DISPLAY=${socket##*/}; done
  SWAYSOCK=$(ls "$run"/sway-ipc.*.sock)
  export WAYLAND_DISPLAY SWAYSOCK
  ;;
mutter)
  # its own D-Bus session, whose address it writes down for the pointer
  setsid env HOME="$run" dbus-run-session -- sh -c \
    'echo "$DBUS_SESSION_BUS_ADDRESS" > "$1/bus"; shift; exec "$@"' sh "$run" \
    mutter --wayland --headless --virtual-monitor "${size_w}x${size_h}" >"$log" 2>&1 &
  leader=$!
  wait_for 30 "XWayland display" grep -q 'Using public X11 display' "$log"
  wait_for 30 "XWayland authority" sh -c 'ls "$1"/.mutter-Xwaylandauth.*' sh "$run"
  export DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
  XAUTHORITY=$(ls "$run"/.mutter-Xwaylandauth.* | head -n 1)
  DBUS_SESSION_BUS_ADDRESS=$(cat "$run/bus")
  WAYLAND_DISPLAY=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$log" | head -n 1)
  wait_for 30 "XWayland to take clients" xprop -root _NET_SUPPORTING_WM_CHECK
  ;;
*)
  fail "unknown compositor $kind"
  ;;
esac

echo "compositor.sh: $kind on WAYLAND_DISPLAY=$WAYLAND_DISPLAY, XWayland on DISPLAY=$DISPLAY"
"$@"
