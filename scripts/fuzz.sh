#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz, clang) and runs each for SECONDS (default 300) on its
# seed corpus in fuzz/corpus/<target>. New inputs go to build-fuzz/corpus/<target>; a crash,
# hang or leak is written to build-fuzz/artifacts/ and makes this script fail.
# A found input belongs in fuzz/corpus/<target>/ once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-300}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
TARGETS=(fuzz_bridge_message fuzz_order_tickets fuzz_url_policy fuzz_escpos_preview)

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVI_FUZZ=ON -DZORVI_BUILD_APP=OFF -DZORVI_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target zorvi_fuzz_targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$BUILD_DIR/artifacts"
status=0
for target in "${TARGETS[@]}"; do
  name=${target#fuzz_}
  work="$BUILD_DIR/corpus/$name"
  mkdir -p "$work"
  echo "== $target: ${SECONDS_EACH} s"
  if ! "$BUILD_DIR/fuzz/$target" "$work" "fuzz/corpus/$name" \
      -dict="fuzz/$name.dict" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -artifact_prefix="$BUILD_DIR/artifacts/$name-" -print_final_stats=1 \
      >"$BUILD_DIR/artifacts/$name.log" 2>&1; then
    echo "$target FAILED; see $BUILD_DIR/artifacts/$name.log"
    tail -n 40 "$BUILD_DIR/artifacts/$name.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$BUILD_DIR/artifacts/$name.log" | tail -n 2 || true
  fi
done
exit $status
