#!/bin/sh
# Runs a libFuzzer target for a bounded time over its corpus in the
# repository, which it only reads: what it finds goes to a folder of its own
# in the build folder, and so does an input that fails (crash-…, timeout-…,
# leak-…).
#   run.sh FUZZER CORPUS WORK_DIR SECONDS   (APK_FUZZ_SECONDS overrides SECONDS)
set -eu
fuzzer=$1 corpus=$2 work=$3
seconds=${APK_FUZZ_SECONDS:-$4}
# what an earlier run found is not kept: each run takes the same time
rm -rf "$work/found"
mkdir -p "$work/found"
cd "$work"
# -timeout: an input that takes 5 s is a hang and fails the run. -max_len:
# inputs of up to 4,096 bytes run six times as fast as the 65,536 of the
# corpus's largest lists, which are cut to that when mutated (what only their
# length shows, the differential test checks).
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -max_len=4096 -rss_limit_mb=2048 \
  -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/found" "$corpus"
