#!/usr/bin/env bash
# A window's destruction stops a worker that waits for the window's thread:
# in a message box the window owns (answered by the driver, before or after
# the stop began) or inside SendMessage to the window. Stop must keep
# handling sent messages, or both threads wait for each other for good.
set -u
source "$(dirname "$0")/lib.sh"
PROBE="$MORVINTA_BUILD_WIN32/fixtures/morvinta_thread_stop_probe.exe"
DRIVER="$MORVINTA_DRIVER"

# Output goes to a file, not a pipe: Wine's own services started by the first
# program would inherit the pipe and keep it open.
run_probe() {  # MODE OUT: exit status 124 when the probe hung
  timeout 40 wine "$PROBE" "$1" >"$2" 2>&1
}

for mode in box box-late; do
  out="$WB_DIR/probe-$mode.txt"
  run_probe "$mode" "$out" &
  probe=$!
  text=$(wine "$DRIVER" msgbox "Thread probe" 30000 | tr -d '\r')
  check_eq "$mode: the worker's box is up" "Answer me while my owner is destroyed." "$text"
  # Answered only once the main thread is in Stop.
  for _ in $(seq 300); do grep -q '^stopping' "$out" && break; sleep 0.1; done
  check "$mode: the window's thread began the stop while the box was up" grep -q '^stopping' "$out"
  wine "$DRIVER" answer "Thread probe" ok >/dev/null
  wait "$probe"
  status=$?
  echo "$mode: $(tr -d '\r' <"$out")"
  check_eq "$mode: Stop returned once the worker ended (no deadlock)" 0 "$status"
done

run_probe send "$WB_DIR/probe-send.txt"
status=$?
echo "send: $(tr -d '\r' <"$WB_DIR/probe-send.txt")"
check_eq "send: Stop answered the sent message and returned, posted ones stayed queued" 0 "$status"
