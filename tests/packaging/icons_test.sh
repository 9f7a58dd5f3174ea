#!/bin/bash
# The icon files made by scripts/make-icons.sh are committed: they must have
# been made from the drawing as it is now, in every size.
#   icons_test.sh SOURCE_DIR   (ends "N passed, N failed")
set -uo pipefail
icons=$1/packaging/icons
source "$(dirname "$0")/../tools/checks.sh"
sizes="16 24 32 48 64 128 256"

made_from_this_drawing() { (cd "$icons" && sha256sum -c install_apks.svg.sha256); }
check "the icon files were made from the SVG as it is (else run scripts/make-icons.sh)" \
  made_from_this_drawing

png_sizes() {
  local size width height
  for size in $sizes; do
    # the IHDR chunk: width and height, 4 bytes each, big-endian
    read -r width height < <(od -An -tu1 -j16 -N8 "$icons/install_apks-$size.png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width $height" = "$size $size" ] || { echo "install_apks-$size.png: ${width}x$height"; return 1; }
  done
}
check "a PNG in each size: $sizes" png_sizes

ico_sizes() {
  local listed expected="" size
  listed=$(icotool -l "$icons/install_apks.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1x\2/p' | sort -n | tr '\n' ' ')
  for size in $sizes; do expected+="${size}x$size "; done
  [ "$listed" = "$expected" ] || { echo "the .ico holds: $listed"; return 1; }
}
check "the .ico holds every size, with alpha" ico_sizes

checks_done
