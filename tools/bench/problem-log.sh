#!/usr/bin/env bash
# ./dev bench problem-log: figures for the problem log, printed, never judged.
# Two processes write LINES lines each at once through LogProblemEvent under
# Wine, taking turns on the real health.dat lock (a writer that finds it taken
# waits a second before it tries again, and drops its line after three
# tries). For each run: lines per second over both writers, the lines that
# were dropped, and the median and longest call. (The ping half of the
# telemetry figures is tools/bench/telemetry.sh, which runs this one too.)
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
RUNS=${RUNS:-3}
LINES=${LINES:-300}
SIZE=${SIZE:-120}  # message characters per line
WRITER="$ROOT/build/win32/tests/morvinta_problem_log_writer.exe"
[ -f "$WRITER" ] || { echo "no $WRITER: run ./dev build" >&2; exit 1; }

source "$ROOT/tools/wine-bench.sh"
wb_start
trap wb_stop EXIT
LOGS="$WINEPREFIX/drive_c/ProgramData/morvinta/Logs"

echo "problem log: 2 writers x $LINES lines of $SIZE characters, $RUNS runs"
for run in $(seq "$RUNS"); do
  rm -rf "$WINEPREFIX/drive_c/ProgramData/morvinta"
  start=$(date +%s%N)
  wine "$WRITER" write A "$LINES" "$SIZE" >"$WB_DIR/a.txt" 2>/dev/null &
  a=$!
  wine "$WRITER" write B "$LINES" "$SIZE" >"$WB_DIR/b.txt" 2>/dev/null &
  b=$!
  wait "$a" "$b"
  wall_ms=$((($(date +%s%N) - start) / 1000000))
  written=$(cat "$LOGS"/problem.log* 2>/dev/null | grep -c ' \[TESTWRITER\] writer [AB] ' || true)
  tr -d '\r' <"$WB_DIR/a.txt" >"$WB_DIR/calls.txt"
  tr -d '\r' <"$WB_DIR/b.txt" >>"$WB_DIR/calls.txt"
  busy_ms=$(awk -v a="$(tr -d '\r' <"$WB_DIR/a.txt" | awk '{s += $2} END {print s + 0}')" \
                -v b="$(tr -d '\r' <"$WB_DIR/b.txt" | awk '{s += $2} END {print s + 0}')" \
                'BEGIN {print (a > b ? a : b)}')
  read -r median longest < <(sort -n -k2 "$WB_DIR/calls.txt" | awk '{v[NR] = $2} END {print v[int((NR + 1) / 2)], v[NR]}')
  awk -v run="$run" -v w="$written" -v total=$((2 * LINES)) -v busy="$busy_ms" -v wall="$wall_ms" \
      -v med="$median" -v max="$longest" 'BEGIN {
    printf "run %d: %d of %d lines written, %d dropped; %.0f lines/s over the writers'"'"' calls (%d ms), %.0f lines/s wall clock (%d ms, process starts included); call median %d ms, longest %d ms\n",
      run, w, total, total - w, (busy > 0 ? w * 1000 / busy : 0), busy, (wall > 0 ? w * 1000 / wall : 0), wall, med, max }'
done
