#!/usr/bin/env bash
# ./dev bench install [RUNS] [BUSY]: the stamped installer under Wine against
# the loopback servers, figures printed, never judged. BUSY CPU-bound jobs
# ("all": one per core) run beside the engine runs, as on a busy machine.
#   welcome     from starting MorvintaSetup.exe to its welcome dialog being
#               shown (seen by wdriver, which looks every 50 ms)
#   engine      from the Windows Installer engine's process being created
#               (the test product installer writes the tick count) to the
#               download dialog closing (the dialog's trace line, stamped by
#               Wine with the same tick count); the completion looks for the
#               engine every 200 ms
#   size        the stamped executable, against 1 MiB
# The install runs use /exelang 1033, so each after the first is a repair
# without a dialog.
set -uo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
export MORVINTA_ROOT="$ROOT"
RUNS=${1:-5}
BUSY=${2:-0}
[ "$BUSY" = all ] && BUSY=$(nproc)
source "$ROOT/tools/wine-bench.sh"
source "$ROOT/tools/installer-run.sh"

wb_start
BUSY_PIDS=()
stop_busy() {
  local pid
  for pid in "${BUSY_PIDS[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  BUSY_PIDS=()
}
finish() { stop_busy; ir_kill; ir_stop_servers; ir_uninstall >/dev/null; wb_stop; }
trap finish EXIT
trap 'finish; exit 143' INT TERM
ir_setup "$WB_DIR/bench" >/dev/null || { echo "bench: the fixtures could not be made" >&2; exit 1; }
ir_serve || exit 1
ir_uninstall >/dev/null

summary() {  # LABEL VALUES...: median, minimum and maximum
  local label=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v label="$label" '
    { v[NR] = $1 } END {
      if (NR == 0) { printf "   %-8s no figures\n", label; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "   %-8s median %d ms, min %d ms, max %d ms over %d runs\n", label, m, v[1], v[NR], NR }'
}

echo "== welcome: start to the welcome dialog"
welcome=()
for run in $(seq "$RUNS"); do
  ir_drive wait "$IR_TITLE" 60000 >/dev/null &
  waiter=$!
  sleep 1  # the driver is up and looking
  start=$(date +%s%N)
  ir_start
  wait "$waiter" && welcome+=($((($(date +%s%N) - start) / 1000000)))
  ir_drive click "$IR_TITLE" 1014
  ir_drive msgbox "$IR_TITLE" 5000 >/dev/null && ir_drive answer "$IR_TITLE" yes
  ir_ended 30 || ir_kill
done
printf '   run: %s ms\n' "${welcome[@]}"
summary welcome "${welcome[@]}"

echo "== engine: msiexec created to the download dialog closed ($BUSY CPU-bound jobs beside it)"
for _ in $(seq "$BUSY"); do
  bash -c 'while :; do :; done' &
  BUSY_PIDS+=($!)
done
engine=()
ticks="$WB_DIR/bench/engine-tick.txt"
export MORVINTA_TEST_ENGINE_TICK_FILE
MORVINTA_TEST_ENGINE_TICK_FILE=$(winepath -w "$ticks" 2>/dev/null)
for run in $(seq "$RUNS"); do
  ir_reset
  rm -f "$ticks"
  trace="$WB_DIR/bench/trace-$run.txt"
  WINEDEBUG=-all,+timestamp,+debugstr wine "$IR_EXE" /exelang 1033 >"$trace" 2>&1 &
  IR_PID=$!
  ir_ended 180 || { ir_kill; echo "   run $run: did not end"; continue; }
  # Wine stamps its trace lines with the tick count in seconds; the test
  # installer wrote the tick count in milliseconds.
  figure=$(tr -d '\r' <"$trace" | awk -v created="$(tr -d '\r' <"$ticks" 2>/dev/null)" '
    /MorvintaSetup: download dialog closes/ { split($1, t, ":"); closed = t[1] }
    END { if (created != "" && closed != "") printf "%d", closed * 1000 - created }')
  if [ -n "$figure" ]; then engine+=("$figure"); else echo "   run $run: no figure (msiexec never started?)"; fi
done
stop_busy
printf '   run: %s ms\n' "${engine[@]}"
summary engine "${engine[@]}"

echo "== size"
size=$(stat -c %s "$IR_EXE")
awk -v n="$size" 'BEGIN { printf "   stamped %d bytes = %.1f KiB (1 MiB %+d bytes)\n", n, n / 1024, n - 1048576 }'
