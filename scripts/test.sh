#!/bin/sh
# Installs what is missing, builds the program and runs every test: a plain
# build, then the same suite under AddressSanitizer with UndefinedBehavior-
# Sanitizer and under ThreadSanitizer, then the Windows build under wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
failed=""
suite() {  # suite NAME BUILD_DIR CMAKE_ARGS...
  name=$1 dir=$2
  shift 2
  echo "=== $name"
  cmake -S . -B "$dir" -DAPK_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  (cd "$dir" && ctest --output-on-failure -j"$jobs") || failed="$failed $name"
}

suite plain build
if [ "${APK_SKIP_SANITIZERS:-}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    suite address,undefined build-asan -DCMAKE_BUILD_TYPE=Debug -DAPK_SANITIZE=address,undefined
  TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp second_deadlock_stack=1" \
    suite thread build-tsan -DCMAKE_BUILD_TYPE=Debug -DAPK_SANITIZE=thread
fi
if [ -x scripts/windows/test.sh ] && [ "${APK_SKIP_WINDOWS:-}" != 1 ]; then
  echo "=== windows"
  scripts/windows/test.sh || failed="$failed windows"
fi

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  exit 1
fi
echo "all suites passed"
