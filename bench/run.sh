#!/bin/sh
# Builds the program if needed, runs every benchmark under its own X server
# and prints a Markdown table; raw figures and plots go to $BUILD/bench-out.
#   bench/run.sh [-quick] [SECTION ...]
# BENCH_BUILD_DIR (default build-bench) and BENCH_DISPLAY (default 130) can be
# set; BENCH_BASELINE names another build of the program that the drop, soak and
# progress sections measure too (an earlier commit's); BENCH_REPS, how many
# times each timed section repeats (5); BENCH_SOAK, how many drops the soak
# makes (1,000). Not a test: the figures depend on the machine.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD_DIR:-$root/build-bench}
display=${BENCH_DISPLAY:-130}

cmake -S "$root" -B "$build" -DAPK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
bin=$build/bench-bin
out=$build/bench-out
mkdir -p "$bin" "$out"
cc -O2 -static -o "$bin/adb" "$here/instant_adb.c" 2>/dev/null ||
  cc -O2 -o "$bin/adb" "$here/instant_adb.c"
cc -O2 -o "$bin/spawn_loop" "$here/spawn_loop.c"
c++ -std=c++20 -O2 -o "$bin/xdnd_source" "$root/tests/tools/xdnd_source.cpp" -lX11

{
  echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r)"
  echo
  # on a session bus of its own, as on a desktop, where the program sends
  # its progress to the dock
  bus=
  command -v dbus-run-session >/dev/null 2>&1 && bus="dbus-run-session --"
  LANG=C.UTF-8 $bus xvfb-run -n "$display" -s "-screen 0 1280x1024x24" \
    wish "$here/bench.tcl" "$build/install_apks" "$bin" "$out" "$@"
} | tee "$out/table.md"

if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -e "out='$out'" "$here/plot.gp" && echo "plots: $out/*.png" >&2
fi
