#!/usr/bin/env bash
# Builds everything and runs every test, headless. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
SUMMARY=$(mktemp)
trap 'rm -f "$SUMMARY"' EXIT
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600 | tee -a "$SUMMARY"

# The core, platform and fault tests again with the address and undefined-behaviour checks
# (no WebEngine app). Any report fails the run.
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
SANITIZE="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVI_BUILD_APP=OFF \
  "-DCMAKE_CXX_FLAGS=$SANITIZE -O1" "-DCMAKE_EXE_LINKER_FLAGS=$SANITIZE" >/dev/null
cmake --build "$ASAN_DIR" -j "$JOBS" --target zorvi_core_tests zorvi_platform_tests zorvi_faults_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ASAN_DIR" -L '^(core|platform|faults)$' --output-on-failure -j "$JOBS" --timeout 600 | tee -a "$SUMMARY"

# A short run of each fuzz target on its seed corpus (scripts/fuzz.sh SECONDS runs longer).
./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

# One closing line over both test runs (the fuzz step above fails the command on any crash).
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "all tests: %d passed, %d failed\n", total - failed, failed }' "$SUMMARY"
