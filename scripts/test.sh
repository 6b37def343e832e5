#!/usr/bin/env bash
# Builds and runs the tests, headless, in stages; installs missing packages first.
#   unit      the ordinary build (build/) and every test in it
#   sanitize  the core, platform and fault tests under address and undefined-behaviour checks
#             (build-sanitize/, clang)
#   fuzz      each libFuzzer target for FUZZ_SECONDS (default 20) on its seed corpus, in the same
#             tree as the sanitize stage
#   package   the Debian package (scripts/package.sh, from build/) and its checks
#             (scripts/check-package.sh: contents, validators, lintian, dpkg -i, installed programs)
#   all       the four in turn (the default; what CI runs), then one closing line over the tests
set -euo pipefail
cd "$(dirname "$0")/.."
STAGE=${1:-all}
case "$STAGE" in
  unit | sanitize | fuzz | package | all) ;;
  *) echo "usage: $0 [unit|sanitize|fuzz|package|all]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh
source scripts/build-trees.sh

SUMMARY=$(mktemp)
trap 'rm -f "$SUMMARY"' EXIT
TIMES=()
export QT_QPA_PLATFORM=offscreen

run_unit() {
  configure_unit_tree
  cmake --build "$UNIT_BUILD_DIR" -j "$JOBS"
  ctest --test-dir "$UNIT_BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600 | tee -a "$SUMMARY"
}

# In `all` the fuzz targets are built with the tests: one build keeps both cores busy to the end.
run_sanitize() {
  configure_sanitize_tree
  local targets=("${SANITIZE_TEST_TARGETS[@]}")
  [ "$STAGE" = all ] && targets+=(zorvi_fuzz_targets)
  cmake --build "$SANITIZE_BUILD_DIR" -j "$JOBS" --target "${targets[@]}"
  # Any report fails the run.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$SANITIZE_BUILD_DIR" -L '^(core|platform|faults)$' --output-on-failure -j "$JOBS" --timeout 600 \
    | tee -a "$SUMMARY"
}

# Packages the unit tree as it is built (no second compile) and installs the package on this machine.
run_package() {
  configure_unit_tree
  local deb
  deb=$(PACKAGE_BUILD_DIR=$UNIT_BUILD_DIR ./scripts/package.sh | tail -1)
  ./scripts/check-package.sh "$deb" | tee -a "$SUMMARY"
}

run_fuzz() {
  ./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
}

timed() { # NAME FUNCTION
  local start=$SECONDS
  "$2"
  TIMES+=("$1 $((SECONDS - start)) s")
}

case "$STAGE" in
  unit) timed unit run_unit ;;
  sanitize) timed sanitize run_sanitize ;;
  fuzz) timed fuzz run_fuzz ;;
  package) timed package run_package ;;
  all)
    timed unit run_unit
    timed sanitize run_sanitize
    timed fuzz run_fuzz
    timed package run_package
    ;;
esac

echo "stages: ${TIMES[*]}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
# One closing line over the test runs (a fuzz crash fails the command by itself).
if [ "$STAGE" != fuzz ]; then
  awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
       END { printf "all tests: %d passed, %d failed\n", total - failed, failed }' "$SUMMARY"
fi
