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
#               engine every 200 ms and ends its wait when the installer has
#               ended
#   link        every answer of the download server on one link of a fixed
#               rate (4 MiB/s; 24 MiB installer, 4 MiB package, both made
#               smaller, with the rate, where the build's download limits are
#               lower): from Accept to the installer's launch (the test
#               installer's first write) against the least time the link
#               allows, the bytes still to come at Accept (installer plus the
#               package's rest, the server's count) over the rate; target
#               >= 0.9 of the link
#   size        the stamped executable, against 1 MiB
# The engine runs use /exelang 1033, so each after the first is a repair
# without a dialog; each link run is a fresh install with the welcome dialog.
set -uo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
export MORVINTA_ROOT="$ROOT"
RUNS=${1:-5}
BUSY=${2:-0}
[ "$BUSY" = all ] && BUSY=$(nproc)
source "$ROOT/tools/wine-bench.sh"
source "$ROOT/tools/installer-run.sh"

MiB=$((1024 * 1024))
link_setting() {  # NAME DEFAULT: a download limit of the build, when it has one
  local value
  value=$(sed -n "s/.*$1 = \([0-9]*\)u;.*/\1/p" "$ROOT/build/win32/generated/build_settings.h" 2>/dev/null)
  echo "${value:-$2}"
}
# The installer and the package at the sizes asked for, or at the build's
# limits; the rate shrinks with the installer, so the link time stays.
LINK_INSTALLER=$((24 * MiB)) LINK_PACKAGE=$((4 * MiB)) LINK_RATE=$((4 * MiB))
max_installer=$(link_setting kInstallerMaxBytes "$LINK_INSTALLER")
max_package=$(link_setting kPackageMaxBytes "$LINK_PACKAGE")
if [ "$max_installer" -lt "$LINK_INSTALLER" ]; then
  LINK_RATE=$((LINK_RATE * max_installer / LINK_INSTALLER))
  LINK_INSTALLER=$max_installer
fi
[ "$max_package" -lt "$LINK_PACKAGE" ] && LINK_PACKAGE=$max_package
export IR_LARGE_INSTALLER_BYTES=$LINK_INSTALLER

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

echo "== link: Accept to the installer's launch, every download on one link"
link=()
package="$IR_SERVED/download/mpk/business"
cp "$package" "$WB_DIR/bench/package-small"
head -c "$LINK_PACKAGE" /dev/urandom >"$package"
ir_serve_installer large
installer_bytes=$(stat -c %s "$IR_SERVED/download/installer-160")
control="$(ir_url "$IR_DOWNLOAD")/_control"
awk -v i="$installer_bytes" -v p="$LINK_PACKAGE" -v r="$LINK_RATE" 'BEGIN {
  printf "   installer %.1f MiB, package %.1f MiB, link %.2f MiB/s\n", i / 1048576, p / 1048576, r / 1048576 }'
for run in $(seq "$RUNS"); do
  ir_uninstall >/dev/null
  ir_reset "{\"prefix\": \"/\", \"link_rate\": $LINK_RATE}"
  ir_start
  ir_drive wait "$IR_TITLE" 60000 >/dev/null || { ir_kill; echo "   run $run: no welcome dialog"; continue; }
  # At the same moment: the clock and the bytes the link has carried (all of
  # them the package's: nothing else is fetched before Accept).
  accepted=$(date +%s%N)
  before=$(curl -s "$control/sent")
  ir_drive click "$IR_TITLE" 1010
  launched=""
  for i in $(seq 12000); do  # 120 s
    [ -s "$IR_COMMANDS" ] && { launched=$(date +%s%N); break; }
    sleep 0.01
  done
  ir_ended 180 || ir_kill
  [ -n "$launched" ] || { echo "   run $run: the installer was not launched"; continue; }
  figure=$(awk -v t0="$accepted" -v t1="$launched" -v sent="$before" -v i="$installer_bytes" -v p="$LINK_PACKAGE" \
    -v r="$LINK_RATE" 'BEGIN {
      took = (t1 - t0) / 1e9; rest = i + p - sent; least = rest / r
      printf "%.3f %.3f %.3f %.1f", least / took, took, least, rest / 1048576 }')
  read -r ratio took least rest <<<"$figure"
  printf '   run %d: %s s from Accept to launch, link least %s s for %s MiB still to come: %s of the link\n' \
    "$run" "$took" "$least" "$rest" "$ratio"
  link+=("$ratio")
done
cp "$WB_DIR/bench/package-small" "$package"
ir_serve_installer normal
ir_uninstall >/dev/null
printf '%s\n' "${link[@]}" | sort -g | awk '
  { v[NR] = $1 } END {
    if (NR == 0) { print "   link     no figures"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "   link     median %.3f, min %.3f, max %.3f of the link over %d runs (target >= 0.9)\n", m, v[1], v[NR], NR }'

echo "== size"
size=$(stat -c %s "$IR_EXE")
awk -v n="$size" 'BEGIN { printf "   stamped %d bytes = %.1f KiB (1 MiB %+d bytes)\n", n, n / 1024, n - 1048576 }'
