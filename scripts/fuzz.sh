#!/usr/bin/env bash
# Builds the libFuzzer targets (build-sanitize, clang) and runs each for SECONDS (default 300) on its
# seed corpus in fuzz/corpus/<target>, JOBS targets at a time (default: one per core). New inputs go
# to build-sanitize/corpus/<target>; a crash, hang or leak is written to build-sanitize/artifacts/
# and makes this script fail. A found input belongs in fuzz/corpus/<target>/ once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-trees.sh

SECONDS_EACH=${1:-300}
TARGETS=(fuzz_bridge_message fuzz_order_tickets fuzz_url_policy fuzz_escpos_preview)

configure_sanitize_tree
cmake --build "$SANITIZE_BUILD_DIR" -j "$JOBS" --target zorvi_fuzz_targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ARTIFACTS=$SANITIZE_BUILD_DIR/artifacts
mkdir -p "$ARTIFACTS"

fuzz_one() { # TARGET
  local target=$1 name=${1#fuzz_}
  local work="$SANITIZE_BUILD_DIR/corpus/$name" log="$ARTIFACTS/$name.log"
  mkdir -p "$work"
  "$SANITIZE_BUILD_DIR/fuzz/$target" "$work" "fuzz/corpus/$name" \
    -dict="fuzz/$name.dict" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="$ARTIFACTS/$name-" -print_final_stats=1 >"$log" 2>&1
}

# Each target's report is printed once it is done, in the order of TARGETS.
status=0
for ((first = 0; first < ${#TARGETS[@]}; first += JOBS)); do
  batch=("${TARGETS[@]:first:JOBS}")
  pids=()
  for target in "${batch[@]}"; do
    echo "== $target: ${SECONDS_EACH} s"
    fuzz_one "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    log="$ARTIFACTS/${target#fuzz_}.log"
    if wait "${pids[$i]}"; then
      echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1 || true)"
    else
      echo "$target FAILED; see $log"
      tail -n 40 "$log"
      status=1
    fi
  done
done
exit $status
