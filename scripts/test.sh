#!/bin/sh
# Installs what is missing, builds the program and runs every test: a plain
# build, then the same suite under AddressSanitizer with UndefinedBehavior-
# Sanitizer and under ThreadSanitizer, the fuzz targets, then the Windows
# build under wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
failed=""
passed_count=0
failed_count=0
suite() {  # suite NAME BUILD_DIR CMAKE_ARGS...
  name=$1 dir=$2
  shift 2
  echo "=== $name"
  # A suite that does not build counts as failed; the others still run.
  build_log=$(mktemp)
  if cmake -S . -B "$dir" -DAPK_BUILD_TESTS=ON "$@" >"$build_log" 2>&1 &&
    cmake --build "$dir" -j"$jobs" >"$build_log" 2>&1; then
    if (cd "$dir" && ctest --output-on-failure -j"$jobs"); then
      passed_count=$((passed_count + 1))
    else
      failed="$failed $name" failed_count=$((failed_count + 1))
    fi
  else
    tail -n 40 "$build_log"
    echo "$name: the build failed"
    failed="$failed $name" failed_count=$((failed_count + 1))
  fi
  rm -f "$build_log"
}

suite plain build
if [ "${APK_SKIP_SANITIZERS:-}" != 1 ]; then
  # print_suppressions=0: the statistics would land on the program's standard
  # error, which the e2e suites require to stay empty
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    suite address,undefined build-asan -DCMAKE_BUILD_TYPE=Debug -DAPK_SANITIZE=address,undefined
  TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp second_deadlock_stack=1" \
    suite thread build-tsan -DCMAKE_BUILD_TYPE=Debug -DAPK_SANITIZE=thread
fi
if [ "${APK_SKIP_FUZZ:-}" != 1 ]; then
  # the fuzz targets alone, each run for APK_FUZZ_SECONDS (15) beside another
  suite fuzz build-fuzz -DAPK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
fi
if [ -x scripts/windows/test.sh ] && [ "${APK_SKIP_WINDOWS:-}" != 1 ]; then
  echo "=== windows"
  if scripts/windows/test.sh; then
    passed_count=$((passed_count + 1))
  else
    failed="$failed windows" failed_count=$((failed_count + 1))
  fi
fi

[ -z "$failed" ] || echo "failed suites:$failed"
echo "suites: $passed_count passed, $failed_count failed"
[ -z "$failed" ]
