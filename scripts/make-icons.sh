#!/bin/sh
# Draws the program's icon in every size it is shown at, from its one SVG:
# the PNGs (the Linux icon theme, the program's own windows) and the Windows
# .ico (the program, its installer and uninstaller). The outputs are committed
# so that builds need neither tool; run this again after editing the SVG.
set -eu
"$(dirname "$0")/install-deps.sh" icons
cd "$(dirname "$0")/../packaging/icons"
sizes="16 24 32 48 64 128 256"
for size in $sizes; do
  rsvg-convert -w "$size" -h "$size" install_apks.svg -o "install_apks-$size.png"
done
# Up to 64 px as bitmaps, which every Windows reads; the large ones as PNG,
# which keeps the file small.
icotool -c -o install_apks.ico \
  install_apks-16.png install_apks-24.png install_apks-32.png install_apks-48.png install_apks-64.png \
  -r install_apks-128.png -r install_apks-256.png
# What the tests compare the drawing with, to catch outputs left behind.
sha256sum install_apks.svg >install_apks.svg.sha256
