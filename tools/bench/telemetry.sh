#!/usr/bin/env bash
# ./dev bench telemetry: figures for the analytics pings, printed, never judged.
#   send_ping    the cost of SendPing on the calling thread, 200 calls in a row
#                (RUNS runs), under Wine, while the analytics sink holds every
#                answer for 2 s: median and largest cost per run
#   problem_log  two processes writing the problem log at once under Wine
#                (tools/bench/problem-log.sh): lines per second, lines dropped
# Uses the release win32 build of ./dev build and a throwaway Wine prefix.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
RUNS=${RUNS:-3}
CALLS=${CALLS:-200}
PROGRAM="$ROOT/build/win32/bench/ping_bench.exe"
SERVER="$ROOT/build/native/tools/test_server/morvinta-test-server"
[ -f "$PROGRAM" ] || { echo "no $PROGRAM: run ./dev build" >&2; exit 1; }

source "$ROOT/tools/wine-bench.sh"
source "$ROOT/tools/test-server.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvinta-bench.XXXXXX")
cleanup() {
  ts_stop
  wb_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/served"
printf 'GIF89a\001\000\001\000\200\000\000\377\377\377\000\000\000!\371\004\001\000\000\000\000,\000\000\000\000\001\000\001\000\000\002\002D\001\000;' \
  >"$WORK/served/pixel.gif"
cat >"$WORK/rules.json" <<'RULES'
{"rules": [{"prefix": "/__utm.gif", "method": "GET", "file": "pixel.gif", "content_type": "image/gif",
            "header_delay_ms": 2000}]}
RULES

ts_start "$SERVER" "$WORK/server.out" --root "$WORK/served" --rules "$WORK/rules.json" \
  || { echo "test server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }
BASE="http://127.0.0.1:$TS_PORT"
wb_start

echo "== send_ping: $CALLS calls per run, the sink answering each after 2 s, under Wine"
for i in $(seq "$RUNS"); do
  wb_wine "$PROGRAM" "$BASE" "$CALLS" | tr -d '\r' | sed "s/^/run $i: /"
done
echo "target: median under 1 ms"

cleanup
trap - EXIT
echo "== problem_log"
bash "$ROOT/tools/bench/problem-log.sh"
