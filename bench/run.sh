#!/usr/bin/env bash
# Runs every benchmark of the shell in one go and prints the comparisons as ratios:
#   1. ticket rendering against an ESC/POS encoder from the npm registry in Node.js,
#   2. the print overhead from the bridge to a loopback printer, with the mandated waits at zero,
#      with a printer that never answers status (today's path) and one that answers,
#   3. the bridge round trip in WebKitGTK, and in the shell as it was on Qt WebEngine,
#   4. start-up time and memory of the shell (WebKitGTK, with and without compositing) against the
#      shell on Qt WebEngine and Debian's headless Chromium, on the same page and the same display.
# The Qt WebEngine shell is built from commit $QTWEBENGINE_COMMIT in a git worktree of its own.
# Everything talks to loopback only. Results (JSON) land in $OUT.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build-bench}
WEB_PORT=${WEB_PORT:-8766}
JOBS=${JOBS:-2}
STARTS=${STARTS:-5}
OUT=${OUT:-$ROOT/$BUILD_DIR/bench-results}
# The last commit with the web view on Qt WebEngine.
QTWEBENGINE_COMMIT=${QTWEBENGINE_COMMIT:-bffb60c}
QTWEBENGINE_TREE=${QTWEBENGINE_TREE:-$ROOT/build-bench-qtwebengine}
START_URL="http://127.0.0.1:$WEB_PORT/"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
command -v chromium >/dev/null || install_missing chromium
command -v npm >/dev/null || install_missing nodejs npm
install_missing qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev

# Both shells start on the local benchmark page.
configure_and_build() { # SOURCE BUILD TARGET...
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_BUILD_TESTS=OFF \
        -DZORVI_BUILD_BENCH=ON -DZORVI_INITIAL_URL="$START_URL" >/dev/null
  cmake --build "$build" -j "$JOBS" --target "$@"
}
configure_and_build . "$BUILD_DIR" zorvi_bench_tickets zorvi_bench_print zorvi_bench_bridge zorvi-pos zorvi-demo-web
BIN=$ROOT/$BUILD_DIR

echo "== building the shell on Qt WebEngine ($QTWEBENGINE_COMMIT) in $QTWEBENGINE_TREE"
if [ ! -e "$QTWEBENGINE_TREE/.git" ]; then
  git worktree prune
  git worktree add --detach "$QTWEBENGINE_TREE" "$QTWEBENGINE_COMMIT"
fi
# Its bridge benchmark timed each round trip in the page; the patch times it on the host, message to
# message, as the WebKitGTK one must (WebKit clamps the page's clock to a millisecond).
ROUND_TRIP_PATCH=$ROOT/bench/qtwebengine/host_timed_round_trip.patch
if [ "$(git -C "$QTWEBENGINE_TREE" rev-parse HEAD)" != "$(git rev-parse "$QTWEBENGINE_COMMIT^{commit}")" ] \
   || ! git -C "$QTWEBENGINE_TREE" apply --check -R "$ROUND_TRIP_PATCH" 2>/dev/null; then
  git -C "$QTWEBENGINE_TREE" checkout -q --force --detach "$QTWEBENGINE_COMMIT"
  git -C "$QTWEBENGINE_TREE" apply "$ROUND_TRIP_PATCH"
fi
QTWEBENGINE_BIN=$QTWEBENGINE_TREE/build-bench
QTWEBENGINE_SHELL=""
QTWEBENGINE_BRIDGE=""
if configure_and_build "$QTWEBENGINE_TREE" "$QTWEBENGINE_BIN" zorvi-pos; then
  QTWEBENGINE_SHELL=$QTWEBENGINE_BIN/src/app/zorvi-pos
  if cmake --build "$QTWEBENGINE_BIN" -j "$JOBS" --target zorvi_bench_bridge; then
    QTWEBENGINE_BRIDGE=$QTWEBENGINE_BIN/bench/zorvi_bench_bridge
  else
    echo "its bridge benchmark did not build; the report falls back to the README's recorded figures"
  fi
else
  echo "the shell on Qt WebEngine did not build; comparing against Chromium only"
fi
rm -rf "$OUT" && mkdir -p "$OUT"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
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
# On a display of its own (an Xvfb it starts, as the app tests do).
timeout 600 "$BIN/bench/zorvi_bench_bridge" --benchmark_format=console \
    --benchmark_out="$OUT/bridge.json" --benchmark_out_format=json
if [ -n "$QTWEBENGINE_BRIDGE" ]; then
  echo "-- the same on Qt WebEngine (offscreen, as it always ran)"
  QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-dev-shm-usage" \
    timeout 600 "$QTWEBENGINE_BRIDGE" --benchmark_format=console \
      --benchmark_out="$OUT/bridge-qtwebengine.json" --benchmark_out_format=json \
    || { echo "the bridge benchmark on Qt WebEngine failed"; rm -f "$OUT/bridge-qtwebengine.json"; }
fi

echo "== 4. start-up and memory: WebKitGTK shell, Qt WebEngine shell, headless Chromium"
# One X display for the whole comparison: both shells draw on it alike. Xvfb picks a free display
# number and writes it to the file once it accepts clients.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not report a display within 10 s"; exit 1; }
DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"

"$BIN/tools/demo_web/zorvi-demo-web" --root "$ROOT/bench/web" --listen "127.0.0.1:$WEB_PORT" &
pids+=($!)
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$WEB_PORT") 2>/dev/null && break
  sleep 0.1
done
DISPLAY=$DISPLAY timeout 1800 node bench/node/startup_memory.js --shell="$BIN/src/app/zorvi-pos" \
    ${QTWEBENGINE_SHELL:+--qtwebengine-shell="$QTWEBENGINE_SHELL"} --url="$START_URL" \
    --runs="$STARTS" > "$OUT/startup.json"

echo
echo "== Results ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ))"
node bench/node/report.js "$OUT"
