#!/usr/bin/env bash
# The built-in demo: the shell with a local sample POS page as its start address and a virtual
# receipt printer on loopback; no hardware needed. With a display the shell opens in a window;
# without one (a server, a container) the page prints its samples by itself under a virtual
# display, and the command saves a screenshot of the shell and the preview of every ticket.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build-demo}
WEB_PORT=${WEB_PORT:-8765}
OUT=${OUT:-$ROOT/demo-out}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_BUILD_TESTS=OFF \
      -DZORVI_INITIAL_URL="http://127.0.0.1:$WEB_PORT/" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

BIN=$ROOT/$BUILD_DIR
rm -rf "$OUT" && mkdir -p "$OUT/jobs"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

headless=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1

"$BIN/tools/virtual_printer/zorvi-virtual-printer" --listen 127.0.0.1:9100 --out "$OUT/jobs" &
pids+=($!)
web_args=(--root "$ROOT/demo/web" --listen "127.0.0.1:$WEB_PORT")
[ "$headless" = 1 ] && web_args+=(--autoprint)
"$BIN/tools/demo_web/zorvi-demo-web" "${web_args[@]}" &
pids+=($!)
sleep 1

if [ "$headless" = 0 ]; then
  echo "Demo running: tickets land in $OUT/jobs (raw .bin and PNG previews). Close the window to stop."
  "$BIN/src/app/zorvi-pos"
  exit 0
fi

echo "No display: running the demo headless under a virtual display."
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu --disable-dev-shm-usage"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$0/src/app/zorvi-pos" > "$1/shell.log" 2>&1 &
  shell=$!
  for _ in $(seq 1 120); do
    [ "$(ls "$1"/jobs/*.bin 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 1
  done
  sleep 2
  "$0/tools/demo_web/zorvi-screenshot" "$1/shell.png" || true
  kill $shell 2>/dev/null || true
  wait $shell 2>/dev/null || true
' "$BIN" "$OUT"

echo "Shell log:       $OUT/shell.log"
echo "Screenshot:      $OUT/shell.png"
jobs_found=0
for f in "$OUT"/jobs/*.bin; do
  [ -e "$f" ] || continue
  jobs_found=$((jobs_found + 1))
  echo "Printed job:     $f"
  for p in "${f%.bin}".png "${f%.bin}".txt; do [ -e "$p" ] && echo "  preview:       $p"; done
done
[ "$jobs_found" -gt 0 ] || { echo "No ticket reached the virtual printer; see $OUT/shell.log"; exit 1; }
