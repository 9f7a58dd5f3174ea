#!/bin/bash
# Builds the Windows program (build.sh), signed with a throwaway certificate
# as a maker signs a release, and tests it under wine on a virtual display:
# the command runner's and the platform layer's own tests, the real program
# from the portable folder, then the zips, the installer and their
# signatures, all with wine set to Windows 7; then the main path again with
# wine set to Windows 10; last, that a second build of the same commit gives
# the same bytes. Ends with "N passed, N failed"; non-zero on any failure.
#   APK_WIN_LANG   the locale the tests run in (default: C.UTF-8)
#   APK_WIN_OPENS  a file to record there which files under lib\ the program
#                  opens (scripts/windows/runtime-files.sh)
#   APK_SKIP_REPRODUCIBLE=1  skips the second build
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${APK_WIN_BUILD:-$root/build-win}
export APK_WIN_BUILD=$build
name=砚舟apk批量安装器

# The certificate: self-signed, for code signing, made anew for each run; its
# password is random and stays in a file only this user reads.
signing=$build/signing
rm -rf "$signing"
mkdir -p "$signing"
chmod 700 "$signing"
if ! (cd "$signing" && umask 077 && openssl rand -hex 24 >password &&
      openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out certificate.pem -days 2 \
        -subj "/CN=install_apks test signing" -addext extendedKeyUsage=codeSigning &&
      openssl pkcs12 -export -inkey key.pem -in certificate.pem -out certificate.p12 \
        -passout file:password && rm key.pem) >"$signing/openssl.log" 2>&1; then
  cat "$signing/openssl.log"
  echo "0 passed, 1 failed"
  exit 1
fi
export SIGN_PKCS12=$signing/certificate.p12 SIGN_PASSWORD_FILE=$signing/password
export APK_SIGNING_CERTIFICATE=$signing/certificate.pem

scripts/windows/build.sh >/dev/null || { echo "0 passed, 1 failed"; exit 1; }

tests=$build/release/tests/windows
work=$build/wine-tests
rm -rf "$work/scratch" "$work/bin"
mkdir -p "$work/bin"

export LANG=${APK_WIN_LANG:-C.UTF-8} LC_ALL=${APK_WIN_LANG:-C.UTF-8}
# A home and XDG folders of the run's own: wine links the prefix's Desktop
# and other shell folders into HOME and writes menu entries under
# XDG_DATA_HOME, which would put the installer's shortcuts into the user's
# home and share them between two runs.
home=$work/home
mkdir -p "$home/Desktop" "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache"
mkdir -p -m 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$work/runtime
export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all WINEARCH=win64
unset WINEPATH TCL_LIBRARY TK_LIBRARY
# winebrowser hands addresses to the desktop's xdg-open: this one records them.
export FAKE_BROWSER_LOG=$work/browser.log
cp tests/e2e/fake-bin/xdg-open "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

# A display of our own.
display=
for n in $(seq 91 120); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=$n; break; fi
done
if [ -z "$display" ]; then
  echo "test.sh: no free X display between :91 and :120" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
Xvfb :$display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
cleanup() {
  wineserver -k >/dev/null 2>&1
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null
[ -e /tmp/.X11-unix/X$display ] || sleep 1
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "test.sh: Xvfb did not start on :$display" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

# wine's steps that may fail for a moment on a busy machine
wine_step=$root/tests/windows/wine_step.sh
# A prefix made with another home links its folders there: made anew.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ] && [[ $(readlink "$link")/ != "$home"/* ]]; then
    echo "test.sh: the wine prefix links outside this run's home: made anew" >&2
    rm -rf "$WINEPREFIX"
    break
  fi
done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test.sh: creating the wine prefix" >&2
  "$wine_step" wineboot --init >/dev/null || { echo "0 passed, 1 failed"; exit 1; }
fi
wineserver -w >/dev/null 2>&1

passed=0 failed=0
tally() {  # tally OUTPUT_FILE STATUS
  cat "$1"
  local counts
  counts=$(tail -n 1 "$1" | tr -d '\r')
  if [[ $counts =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2]))
    [ "$2" -ne 0 ] && [ "${BASH_REMATCH[2]}" -eq 0 ] && failed=$((failed + 1))
  else
    failed=$((failed + 1))
  fi
}

# wine_version VERSION: what wine tells programs (win7, win10), checked as
# the Windows version a program reads.
wine_version() {
  "$wine_step" winecfg -v "$1" >/dev/null || failed=$((failed + 1))
  wineserver -w
  local expected
  case $1 in win7) expected=6.1.7601 ;; win10) expected=10.0.* ;; esac
  local reported
  reported=$(wine "$tests/window_probe.exe" version 2>/dev/null | tr -d '\r')
  echo "=== wine set to $1: Windows $reported"
  # shellcheck disable=SC2053
  [[ $reported == $expected ]] || { echo "test.sh: wine reports Windows $reported" >&2; failed=$((failed + 1)); }
}

wine_version win7
echo "=== runner (wine)"
# the test program needs Tcl/Tk's DLLs beside it
cp "$build/stage/$name"/*.dll "$tests/"
wine "$tests/runner_test.exe" "$("$wine_step" winepath -w "$tests/fake_adb.exe")" >"$work/runner.out" 2>&1 </dev/null
tally "$work/runner.out" $?

echo "=== platform layer (wine)"
mkdir -p "$work/platform-scratch"
wine "$tests/platform_test.exe" "$("$wine_step" winepath -w "$work/platform-scratch")" >"$work/platform.out" 2>&1 </dev/null
tally "$work/platform.out" $?
rm -rf "$work/platform-scratch"

echo "=== program (wine)"
if [ -n "${APK_WIN_OPENS:-}" ]; then
  # every file opened under lib\, relative to the program's folder
  inotifywait -m -r -e open --format '%w%f' "$build/stage/$name/lib" >"$work/opens.raw" \
    2>"$work/opens.err" &
  opens_pid=$!
  until grep -q 'Watches established' "$work/opens.err"; do sleep 0.2; done
fi
wish tests/windows/e2e.tcl "$build/stage/$name" "$tests/fake_adb.exe" "$tests/runner_test.exe" \
  "$work/scratch" >"$work/e2e.out" 2>&1 </dev/null
tally "$work/e2e.out" $?
if [ -n "${APK_WIN_OPENS:-}" ]; then
  kill "$opens_pid"
  wait "$opens_pid" 2>/dev/null
  sed "s|^$build/stage/$name/||" "$work/opens.raw" | sort -u >"$APK_WIN_OPENS"
fi

echo "=== packages (wine)"
tests/windows/package_test.sh "$build/dist" "$build/stage/$name" "$build/stage-i686/$name" \
  >"$work/packages.out" 2>&1 </dev/null
tally "$work/packages.out" $?
echo "=== upgrades from the last release (wine)"
tests/windows/upgrade_test.sh "$(ls "$build"/wine-installer/*.exe)" "$build/stage/$name" \
  "$(sed -n 's/^APK_TCLTK_ROOT:[A-Z]*=//p' "$build/release/CMakeCache.txt")" "$work/upgrade" \
  >"$work/upgrade.out" 2>&1 </dev/null
tally "$work/upgrade.out" $?
echo "=== the zip writer"
tests/windows/zip_test.sh "$work/zip" >"$work/zip.out" 2>&1 </dev/null
tally "$work/zip.out" $?
echo "=== signing that fails"
tests/windows/signing_test.sh "$work/signing" "$build/sidebar.bmp" >"$work/signing.out" 2>&1 </dev/null
tally "$work/signing.out" $?

# ---- The main path with wine set to Windows 10 ----
wine_version win10
echo "=== program, main path, Windows 10 (wine)"
wish tests/windows/e2e.tcl "$build/stage/$name" "$tests/fake_adb.exe" "$tests/runner_test.exe" \
  "$work/scratch" main-path >"$work/e2e-win10.out" 2>&1 </dev/null
tally "$work/e2e-win10.out" $?
echo "=== packages, installs, Windows 10 (wine)"
tests/windows/package_test.sh "$build/dist" "$build/stage/$name" "$build/stage-i686/$name" \
  main-path >"$work/packages-win10.out" 2>&1 </dev/null
tally "$work/packages-win10.out" $?
"$wine_step" winecfg -v win7 >/dev/null || failed=$((failed + 1))
if [ "${APK_SKIP_REPRODUCIBLE:-}" != 1 ]; then
  echo "=== reproducible (a second build)"
  tests/packaging/reproducible_test.sh windows "$root" "$build/reproducible" >"$work/reproducible.out" 2>&1 </dev/null
  tally "$work/reproducible.out" $?
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
