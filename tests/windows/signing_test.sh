#!/bin/bash
# A signature that fails while makensis runs (a timestamp server that stops
# answering after the folder's files were signed) fails the installer's build
# and leaves no installer behind. The signer is the real sign.sh, whose
# osslsigncode fails on the installer only, on the uninstaller only, or on
# neither; the installer is made from two small folders by release.sh as
# build.sh makes it.
#   signing_test.sh WORK SIDEBAR
# (SIGN_PKCS12, SIGN_PASSWORD_FILE and APK_SIGNING_CERTIFICATE set, as
# test.sh sets them; ends "N passed, N failed")
set -uo pipefail
work=$1 sidebar=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tools/checks.sh"
source "$here/../../scripts/windows/release.sh"

rm -rf "$work"
mkdir -p "$work/bin" "$work/out"
for bits in 64 32; do
  mkdir -p "$work/stage$bits/lib"
  echo "the $bits-bit program" >"$work/stage$bits/install_apks.exe"
  echo "a library" >"$work/stage$bits/lib/init.tcl"
done
# osslsigncode that fails to sign the kind of file named by FAIL_SIGNING:
# the installer (what makensis writes into out/) or the uninstaller (any
# other file, which makensis keeps in a temporary folder).
real=$(command -v osslsigncode)
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/bash
input=
previous=
for arg; do
  [ "\$previous" = -in ] && input=\$arg
  previous=\$arg
done
if [ "\$1" = sign ] && [ -n "\$input" ]; then
  case \$input in
    "$work/out/"*) kind=installer ;;
    *) kind=uninstaller ;;
  esac
  if [ "\$kind" = "\${FAIL_SIGNING:-}" ]; then
    echo "osslsigncode: the timestamp server did not answer" >&2
    exit 1
  fi
fi
exec "$real" "\$@"
EOF
chmod +x "$work/bin/osslsigncode"

make_it() {  # make_it FAIL_SIGNING: release_installer's status
  FAIL_SIGNING=$1 PATH="$work/bin:$PATH" release_installer "$work/out/setup.exe" 2.0 \
    "$work/stage64" "$work/stage32" "$sidebar" -DSTUB64 >"$work/$1.log" 2>&1
}
nothing_in_out() {
  local left
  left=$(ls -A "$work/out")
  [ -z "$left" ] || { echo "left in out/: $left"; return 1; }
}
fails_and_leaves_nothing() {  # fails_and_leaves_nothing FAIL_SIGNING
  if make_it "$1"; then
    echo "the build succeeded"
    return 1
  fi
  grep -q 'the timestamp server did not answer' "$work/$1.log" ||
    { cat "$work/$1.log"; return 1; }
  nothing_in_out
}
signed_installer() {
  make_it none || { cat "$work/none.log"; return 1; }
  osslsigncode verify -CAfile "$APK_SIGNING_CERTIFICATE" -in "$work/out/setup.exe" >/dev/null 2>&1 ||
    { echo "the installer is not signed"; return 1; }
  [ "$(ls -A "$work/out")" = setup.exe ] || { ls -A "$work/out"; return 1; }
}

check "a signature that fails on the installer fails the build, no installer left" \
  fails_and_leaves_nothing installer
check "a signature that fails on the uninstaller fails the build, no installer left" \
  fails_and_leaves_nothing uninstaller
check "both signatures made: the signed installer, alone" signed_installer
rm -rf "$work"
checks_done
