#!/usr/bin/env bash
# Runs every benchmark of the shell in one go and prints the comparisons as ratios:
#   1. ticket rendering against an ESC/POS encoder from the npm registry in Node.js,
#   2. the print overhead from the bridge to a loopback printer, with the mandated waits at zero,
#   3. the bridge round trip in the real web engine,
#   4. the shell's start-up time and memory against Debian's headless Chromium on the same page.
# Everything talks to loopback only. Results (JSON) land in $OUT.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
./scripts/install-deps.sh

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! command -v chromium >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends chromium
fi
if ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

BUILD_DIR=${BUILD_DIR:-build-bench}
WEB_PORT=${WEB_PORT:-8766}
JOBS=${JOBS:-2}
STARTS=${STARTS:-5}
OUT=${OUT:-$ROOT/$BUILD_DIR/bench-results}
# The shell under test starts on the local benchmark page.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_BUILD_TESTS=OFF \
      -DZORVI_INITIAL_URL="http://127.0.0.1:$WEB_PORT/" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target zorvi_bench_tickets zorvi_bench_print zorvi_bench_bridge zorvi-pos zorvi-demo-web
BIN=$ROOT/$BUILD_DIR
rm -rf "$OUT" && mkdir -p "$OUT"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

echo "== 1. ticket rendering"
"$BIN/bench/zorvi_bench_tickets" --benchmark_min_time=1 --benchmark_format=console \
    --benchmark_out="$OUT/tickets.json" --benchmark_out_format=json
if (cd bench/node && timeout 600 npm install --no-audit --no-fund --loglevel=error); then
  timeout 900 node bench/node/ticket_bench.js > "$OUT/node-encoder.json" \
    || { echo "the npm encoder did not run; comparing against the plain renderer only"; rm -f "$OUT/node-encoder.json"; }
else
  echo "the npm encoder did not install; comparing against the plain renderer only"
fi
timeout 600 node bench/node/ticket_bench.js --plain > "$OUT/node-plain.json"

echo "== 2. print overhead"
"$BIN/bench/zorvi_bench_print" --benchmark_format=console --benchmark_out="$OUT/print.json" --benchmark_out_format=json

echo "== 3. bridge round trip"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-dev-shm-usage"
timeout 600 "$BIN/bench/zorvi_bench_bridge" --benchmark_format=console \
    --benchmark_out="$OUT/bridge.json" --benchmark_out_format=json

echo "== 4. start-up and memory against headless Chromium"
"$BIN/tools/demo_web/zorvi-demo-web" --root "$ROOT/bench/web" --listen "127.0.0.1:$WEB_PORT" &
pids+=($!)
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$WEB_PORT") 2>/dev/null && break
  sleep 0.1
done
timeout 900 node bench/node/startup_memory.js --shell="$BIN/src/app/zorvi-pos" --url="http://127.0.0.1:$WEB_PORT/" \
    --runs="$STARTS" > "$OUT/startup.json"

echo
echo "== Results ($(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ))"
node bench/node/report.js "$OUT"
