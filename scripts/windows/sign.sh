#!/bin/bash
# Signs Windows executables in place with the maker's code-signing
# certificate, when one is given; does nothing otherwise.
#   sign.sh FILE...
#   SIGN_PKCS12         the certificate and its key, a PKCS#12 file
#   SIGN_PASSWORD_FILE  a file holding the PKCS#12 file's password
#   SIGN_TIMESTAMP_URL  a timestamp server (RFC 3161), optional: a timestamped
#                       signature stays valid after the certificate expires
# The password is read from its file by osslsigncode itself: it is never on
# a command line, in the environment or in a log.
set -euo pipefail
[ -n "${SIGN_PKCS12:-}" ] || exit 0
if [ -z "${SIGN_PASSWORD_FILE:-}" ] || [ ! -r "$SIGN_PASSWORD_FILE" ] || [ ! -r "$SIGN_PKCS12" ]; then
  echo "sign.sh: SIGN_PKCS12 and SIGN_PASSWORD_FILE must name readable files" >&2
  exit 1
fi
for file; do
  args=(sign -pkcs12 "$SIGN_PKCS12" -readpass "$SIGN_PASSWORD_FILE" -h sha256
    -n 砚舟apk批量安装器 -in "$file" -out "$file.signed")
  [ -z "${SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$SIGN_TIMESTAMP_URL")
  rm -f "$file.signed"
  if ! log=$(osslsigncode "${args[@]}" 2>&1); then
    rm -f "$file.signed"
    printf 'sign.sh: signing %s failed:\n%s\n' "$file" "$log" >&2
    exit 1
  fi
  mv "$file.signed" "$file"
done
