#!/usr/bin/env bash
# One installer at a time, without a door for others: a program of the user
# that takes the single-instance objects first, under the names in the
# session's namespace (the held mutex and the "installing" event), and shows
# a window with the installer's marker and title, cannot make a start end
# without a word: the start ignores that window and says in a box that it
# cannot tell. A second start of the installer itself still brings the
# first one's window to the front and ends. Wine has no private namespaces
# (the trace says which names were taken), so the names in the session's
# namespace are the ones both sides use here.
set -u
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
DRIVER="$MORVINTA_DRIVER"
SQUATTER="$MORVINTA_BUILD_WIN32/fixtures/morvinta_instance_squatter.exe"
TITLE="Morvinta Installer"
work="$WB_DIR/squatter"
mkdir -p "$work"
cleanup() {
  [ -n "${squatter:-}" ] && kill "$squatter" 2>/dev/null
  ir_stop_servers
}
trap cleanup EXIT
ir_sinks_and_copy "$work"
exe=$IR_EXE
traced() { tr -d '\r' <"$1" | grep -o 'MorvintaSetup: .*' | sed 's/\\n.*//'; }
ended_within() {  # PID SECONDS
  local i
  for i in $(seq $((${2} * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# ---------------------------------------------------------------- the squatter
wine "$SQUATTER" window >"$work/squatter.out" 2>&1 &
squatter=$!
ready() { grep -q ready "$work/squatter.out" 2>/dev/null; }
for _ in $(seq 300); do ready && break; sleep 0.1; done
check "squatter: holds the mutex and the event and shows its marked window" ready

WINEDEBUG=+debugstr timeout 120 wine "$exe" >"$work/start.trace" 2>&1 &
start=$!
box=$(wine "$DRIVER" msgbox "$TITLE" 30000 | tr -d '\r')
check_eq "squatter: the start says in a box that it cannot tell" \
  "Another Morvinta Installer seems to be running, but this one cannot confirm it. Finish or close any other Morvinta Installer, then start this one again. If this message comes back, restart the computer first." \
  "$box"
check "squatter: the start is still there while its box shows" kill -0 "$start"
wine "$DRIVER" answer "$TITLE" ok >/dev/null
check "squatter: the start ends once the box is answered" ended_within "$start" 30
trace=$(traced "$work/start.trace")
echo "$trace" | sed 's/^/  trace: /'
check "squatter: Wine offers no private namespace, the session's names are taken and not trusted" \
  grep -q "single instance: no private namespace (system error [0-9]*), the session's names, not trusted" <<<"$trace"
check "squatter: its window is not taken for an installer's" \
  grep -q 'single instance: a marked window of process [0-9]* is not an elevated installer of ours: ignored' <<<"$trace"
check "squatter: its window was not brought to the front" eval "! grep -q 'its window comes to the front' <<<\"\$trace\""
check_eq "squatter: no page view" "" "$(ir_pages)"
kill "$squatter" 2>/dev/null
wait "$squatter" 2>/dev/null
squatter=""

# ---------------------------------------------------------------- a real second start
WINEDEBUG=+debugstr timeout 120 wine "$exe" >"$work/first.trace" 2>&1 &
first=$!
welcome() { wine "$DRIVER" wait "$TITLE" 30000 >/dev/null; }
check "second start: the first one shows its welcome dialog" welcome
WINEDEBUG=+debugstr timeout 60 wine "$exe" >"$work/second.trace" 2>&1 &
second=$!
check "second start: it ends by itself" ended_within "$second" 30
check "second start: it brought the first one's window to the front" \
  grep -q 'another installer runs: its window comes to the front' <<<"$(traced "$work/second.trace")"
check_eq "second start: one welcome dialog" 1 "$(wine "$DRIVER" count "$TITLE" | tr -d '\r')"
leave_welcome
check "second start: the first one ends" ended_within "$first" 60
