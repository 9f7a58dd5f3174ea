#!/bin/sh
# Installs what is missing, builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DAPK_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/install_apks
