#!/usr/bin/env bash
# The built-in demo: the shell with a local sample POS page as its start address and a virtual
# receipt printer on loopback; no hardware needed. With a display the shell opens in a window;
# without one (a server, a container) the page prints its samples by itself under a virtual
# display, and the command saves a screenshot of the shell and the preview of every ticket, and
# checks that the printer got exactly the bytes of each ticket; the page then opens the cash drawer
# and plays one paper-out round (the printer is put out of paper through its control port, the
# ticket is refused with the reason, a screenshot shows the printer banner, paper is loaded, the
# same ticket prints).
#
#   scripts/demo.sh                 build, then run (BUILD_DIR, WEB_PORT, OUT may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BUILD_DIR=${BUILD_DIR:-build-demo}
WEB_PORT=${WEB_PORT:-8765}
OUT=${OUT:-$ROOT/demo-out}
# Network printers are always reached on port 9100, so the virtual printer must listen there.
PRINTER_ADDRESS=127.0.0.1:9100
WEB_ADDRESS=127.0.0.1:$WEB_PORT

say() { printf '%s\n' "$*"; }
fail() { printf 'demo: %s\n' "$*" >&2; exit 1; }

# Whether something already listens where we want to: on that address, or on every address.
listening_on() {
  local port=${1##*:}
  command -v ss >/dev/null || return 1
  ss -Hltn 2>/dev/null | awk '{print $4}' |
    grep -qxE "(${1//./\\.}|0\.0\.0\.0:$port|\*:$port|\[::\]:$port|\[::ffff:127\.0\.0\.1\]:$port)"
}
check_free() {
  local address=$1 what=$2 hint=$3
  if listening_on "$address"; then
    say "demo: port ${address##*:} is busy: something already listens on $address, where the $what must run." >&2
    say "      $(ss -Hltnp 2>/dev/null | awk -v p=":${address##*:}\$" '$4 ~ p {print "listener: " $4 "  " $6}' | head -n1)" >&2
    fail "$hint"
  fi
}
check_ports() {
  check_free "$PRINTER_ADDRESS" "virtual printer" \
    "stop that program (a printer or an earlier demo) and run the demo again."
  check_free "$WEB_ADDRESS" "sample page's web server" \
    "stop that program, or run the demo on another port: WEB_PORT=8766 scripts/demo.sh"
}

check_ports
./scripts/install-deps.sh

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_BUILD_TESTS=OFF \
      -DZORVI_INITIAL_URL="http://$WEB_ADDRESS/" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" \
      --target zorvi-pos zorvi-virtual-printer zorvi-demo-web zorvi-screenshot zorvi-receipt

BIN=$ROOT/$BUILD_DIR
rm -rf "$OUT" && mkdir -p "$OUT/jobs" "$OUT/home"
# The demo keeps its printer set-up and browser data to itself, away from a real installation's.
export XDG_CONFIG_HOME=$OUT/home/config XDG_DATA_HOME=$OUT/home/data XDG_CACHE_HOME=$OUT/home/cache

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts a helper in the background and waits until its log shows `ready`; fails clearly when the
# helper gives up instead (a port taken in the meantime, say).
start_helper() {
  local name=$1 log=$2 ready=$3
  shift 3
  "$@" >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 100); do
    grep -q "$ready" "$log" 2>/dev/null && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      sed 's/^/    /' "$log" >&2
      fail "the $name did not start (see above)."
    fi
    sleep 0.1
  done
  fail "the $name did not get ready within 10 s; see $log"
}

headless=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1

check_ports
start_helper "virtual printer" "$OUT/printer.log" "control on" \
  "$BIN/tools/virtual_printer/zorvi-virtual-printer" --listen "$PRINTER_ADDRESS" --out "$OUT/jobs" \
  --control 127.0.0.1:0
CONTROL_PORT=$(sed -n 's/^control on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$OUT/printer.log")
web_args=(--root "$ROOT/demo/web" --listen "$WEB_ADDRESS")
[ "$headless" = 1 ] && web_args+=(--autoprint --paper-out-round)
start_helper "web server" "$OUT/web.log" "serving" "$BIN/tools/demo_web/zorvi-demo-web" "${web_args[@]}"

if [ "$headless" = 0 ]; then
  say "Demo running on http://$WEB_ADDRESS/ with a virtual printer on $PRINTER_ADDRESS."
  say "Tickets land in $OUT/jobs (raw .bin with .txt and .png previews). Close the window to stop."
  say "Change the printer's state while it runs, e.g.: echo 'paper out' >/dev/tcp/127.0.0.1/$CONTROL_PORT"
  say "  (paper ok|near-end|out, cover open|closed, online, offline, status on|off, refuse on|off)"
  "$BIN/src/app/zorvi-pos" 2>&1 | tee "$OUT/shell.log"
  exit 0
fi

say "No display: running the demo headless under a virtual display; the page prints its samples by itself."
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  BIN=$0 OUT=$1 CONTROL_PORT=$2
  # One line to the virtual printer'"'"'s control port; true when it answers "ok".
  printer_control() {
    local answer=""
    exec 3<>"/dev/tcp/127.0.0.1/$CONTROL_PORT" || return 1
    printf "%s\n" "$1" >&3
    read -r -t 5 answer <&3 || true
    exec 3<&-
    echo "demo: printer control: $1 -> $answer" >>"$OUT/control.log"
    [ "$answer" = ok ]
  }
  "$BIN/src/app/zorvi-pos" >"$OUT/shell.log" 2>&1 &
  shell=$!
  # The page tells its server when it has printed everything (or given up on a step), and when
  # the paper-out round needs the printer out of paper and, after the banner shot, paper loaded.
  paper_out=0 banner=0
  for _ in $(seq 1 1800); do
    grep -q "the page has printed its samples" "$OUT/web.log" && break
    kill -0 $shell 2>/dev/null || break
    if [ $paper_out = 0 ] && grep -q "/demo-event?name=paper-out" "$OUT/web.log"; then
      paper_out=1
      printer_control "paper out" || echo "demo: the printer did not take \"paper out\"" >&2
    fi
    if [ $banner = 0 ] && grep -q "/demo-event?name=banner" "$OUT/web.log"; then
      banner=1
      sleep 1 # lets the window show the banner
      "$BIN/tools/demo_web/zorvi-screenshot" "$OUT/banner.png" || echo "demo: no banner screenshot" >&2
      printer_control "paper ok" || echo "demo: the printer did not take \"paper ok\"" >&2
    fi
    sleep 0.1
  done
  sleep 1 # lets the page show its last answers
  "$BIN/tools/demo_web/zorvi-screenshot" "$OUT/shell.png" || echo "demo: no screenshot" >&2
  kill $shell 2>/dev/null || true
  wait $shell 2>/dev/null || true
' "$BIN" "$OUT" "$CONTROL_PORT"
# The printer keeps a job that is still open when it stops.
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true

status=0
if ! grep -q "the page has printed its samples" "$OUT/web.log"; then
  say "demo: the page did not finish its samples; see $OUT/shell.log"; status=1
elif ! grep -q "failed steps: 0$" "$OUT/web.log"; then
  say "demo: $(grep -o "failed steps: .*" "$OUT/web.log") (the page's log is in the screenshot; see $OUT/shell.log)"; status=1
fi

say "Shell log:       $OUT/shell.log"
[ -e "$OUT/shell.png" ] && say "Screenshot:      $OUT/shell.png"
[ -e "$OUT/banner.png" ] && say "Banner shot:     $OUT/banner.png (printer out of paper)"
mapfile -t jobs < <(ls "$OUT"/jobs/*.bin 2>/dev/null | sort)
for f in "${jobs[@]}"; do
  say "Printed job:     $f"
  for p in "${f%.bin}".png "${f%.bin}".txt; do [ -e "$p" ] && say "  preview:       $p"; done
done
[ "${#jobs[@]}" -gt 0 ] || { say "demo: no ticket reached the virtual printer; see $OUT/shell.log"; exit 1; }

# The page printed the customer ticket, the kitchen ticket and the test page, in this order, from
# sample-order.json with its fixed time, then opened the drawer, and printed the customer ticket
# again once paper was loaded: the same bytes rendered here must match byte for byte.
receipt=$BIN/tools/receipt/zorvi-receipt
mkdir -p "$OUT/expected"
"$receipt" render customer "$ROOT/demo/web/sample-order.json" -o "$OUT/expected/customer.bin"
{ printf '{"action":"printKdsTicket","order":'; cat "$ROOT/demo/web/sample-order.json"; printf '}'; } >"$OUT/expected/kitchen.json"
"$receipt" render kitchen "$OUT/expected/kitchen.json" -o "$OUT/expected/kitchen.bin"
"$receipt" render test -o "$OUT/expected/test.bin"
printf '\x1b\x70\x00\x19\xfa' >"$OUT/expected/drawer.bin"
cp "$OUT/expected/customer.bin" "$OUT/expected/customer-after-paper-out.bin"
names=(customer kitchen test drawer customer-after-paper-out)
for i in 0 1 2 3 4; do
  expected=$OUT/expected/${names[$i]}.bin
  if [ -z "${jobs[$i]:-}" ]; then
    say "Check:           ${names[$i]} job: missing"; status=1
  elif cmp -s "$expected" "${jobs[$i]}"; then
    say "Check:           ${names[$i]} job: byte-exact ($(stat -c %s "${jobs[$i]}") bytes)"
  else
    say "Check:           ${names[$i]} job: DIFFERS from $expected"; status=1
  fi
done
[ "${#jobs[@]}" -eq 5 ] || { say "demo: expected 5 jobs, got ${#jobs[@]}"; status=1; }
refusal=$(grep -m1 "out of paper" "$OUT/shell.log" || true)
if [ -n "$refusal" ]; then
  say "Check:           paper out: the ticket was refused: $refusal"
else
  say "Check:           paper out: no refusal in $OUT/shell.log"; status=1
fi
exit $status
