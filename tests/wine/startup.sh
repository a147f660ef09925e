#!/usr/bin/env bash
# The installer's start-up under Wine: the unstamped edition refuses to run
# and reaches no server; stamped copies run the flow with their campaign.
set -u
source "$(dirname "$0")/lib.sh"
EXE="$MORVINTA_BUILD_WIN32/MorvintaSetup.exe"
STAMP="$MORVINTA_BUILD_NATIVE/tools/morvinta-stamp"
PROBE="$MORVINTA_BUILD_NATIVE/tools/listen-probe"
DRIVER="$MORVINTA_DRIVER"
ports=$(grep -o '127\.0\.0\.1:[0-9]*' "$MORVINTA_BUILD_WIN32/generated/build_settings.h" | cut -d: -f2 | sort -u)

# The unstamped exe: the outdated box, and no connection to any server port.
# The probe must hold every port itself: one held by another run would take
# the connections, and the count would read 0 whatever the program did.
probe_out="$WB_DIR/probe.txt"
"$PROBE" 120 $ports >"$probe_out" 2>"$WB_DIR/probe.err" &
probe=$!
for _ in $(seq 200); do
  grep -q listening "$probe_out" 2>/dev/null && break
  kill -0 "$probe" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q listening "$probe_out"; then
  fail "unstamped: the probe listens on $(echo $ports): $(cat "$WB_DIR/probe.err")"
  kill "$probe" 2>/dev/null
  exit 1
fi
timeout 60 wine "$EXE" &
setup=$!
text=$(wine "$DRIVER" msgbox Setup 30000 | tr -d '\r')
check_eq "unstamped: outdated box text" \
  "This installer is outdated. Please make sure that you are using the latest version." "$text"
check "unstamped: box has caption Setup" wine "$DRIVER" answer Setup ok
wait "$setup"
check_eq "unstamped: exit code 0" 0 "$?"
kill "$probe"
wait "$probe"
check_eq "unstamped: the probe counted on every port" "$(wc -w <<<"$ports")" "$(($(wc -l <"$probe_out") - 1))"
connections=$(awk 'NR > 1 { n += $2 } END { print n + 0 }' "$probe_out")
check_eq "unstamped: no connection to $(echo $ports)" 0 "$connections"

# The stamped copies send their page views and download requests to this
# run's own servers on the test build's ports, never to another run's.
source "$MORVINTA_ROOT/tools/installer-run.sh"
trap ir_stop_servers EXIT
if ! ir_sinks "$WB_DIR/startup"; then
  fail "stamped: the test build's servers start: $IR_SERVE_ERROR"
  exit 1
fi

# A stamped copy runs on through the flow; its trace names the campaign.
run_stamped() {  # [--unlisted-edition] EDITION [CAMPAIGN]: runs a stamped copy to its welcome dialog, prints its trace
  local out="$WB_DIR/stamped.exe" trace="$WB_DIR/stamped-trace.txt" setup options=()
  [ "$1" = --unlisted-edition ] && { options=("$1"); shift; }
  "$STAMP" "${options[@]}" "$EXE" "$out" "$@" || return 1
  WINEDEBUG=+debugstr timeout 60 wine "$out" >"$trace" 2>&1 &
  setup=$!
  leave_welcome || echo "MorvintaSetup: no welcome dialog"
  wait "$setup"
  tr -d '\r' <"$trace" | grep -o 'MorvintaSetup: .*' | sed 's/\\n.*//'
}
trace=$(run_stamped business SPRING26)
check_eq "stamped: the welcome's page views reach this run's sink" "/eula-start
/eula-cancel" "$(ir_pages)"
check "stamped: campaign from the stamp" grep -qx 'MorvintaSetup: campaign SPRING26' <<<"$trace"
check "stamped: no outdated box, flow reaches the checks" grep -q 'MorvintaSetup: package download for edition business' <<<"$trace"
check "stamped: the graphics library starts" test -z "$(grep 'graphics library not started' <<<"$trace")"
check "stamped: the welcome dialog opens and is left through Cancel" test -z "$(grep 'no welcome dialog' <<<"$trace")"
# The longest edition the field holds, which the build's editions do not name.
trace=$(run_stamped --unlisted-edition "$(printf 'e%.0s' $(seq 127))")
default=$(sed -n 's/.*kDefaultCampaign = "\(.*\)";/\1/p' "$MORVINTA_BUILD_WIN32/generated/build_settings.h")
check "stamped: edition of 127 characters accepted" grep -q 'package download for edition eeee' <<<"$trace"
check "stamped: unstamped campaign gives the default $default" grep -qx "MorvintaSetup: campaign $default" <<<"$trace"

# Copies whose fields were changed after the build, past the stamping tool's
# checks: the run checks what it uses itself.
patch_field() {  # IN FIELD(EDITION|CAMPAIGN) TEXT OUT: IN with that unstamped field holding TEXT
  python3 - "$@" <<'PY'
import sys
source, field, text, out = sys.argv[1:]
data = open(source, 'rb').read()
at = data.index(('<<MORVINTA:%s:UNSTAMPED>>' % field).encode())
end = data.index(b'\0', at)
data = data[:at] + text.encode('latin-1').ljust(end - at, b'\0') + data[end:]
open(out, 'wb').write(data)
PY
}
run_copy() {  # EXE: runs it to its welcome dialog, prints its trace
  local trace="$WB_DIR/copy-trace.txt" setup
  WINEDEBUG=+debugstr timeout 60 wine "$1" >"$trace" 2>&1 &
  setup=$!
  leave_welcome || echo "MorvintaSetup: no welcome dialog"
  wait "$setup"
  tr -d '\r' <"$trace" | grep -o 'MorvintaSetup: .*' | sed 's/\\n.*//'
}
"$STAMP" "$EXE" "$WB_DIR/business.exe" business
patch_field "$WB_DIR/business.exe" CAMPAIGN 'X EVIL=1 /L*vx C:\evil.log' "$WB_DIR/patched.exe"
trace=$(run_copy "$WB_DIR/patched.exe")
check "patched campaign: the default $default applies" grep -qx "MorvintaSetup: campaign $default" <<<"$trace"
check "patched campaign: the trace says why" \
  grep -q "MorvintaSetup: campaign stamp refused: byte 0x20 at position 1" <<<"$trace"
check "patched campaign: the flow goes on to the welcome dialog" test -z "$(grep 'no welcome dialog' <<<"$trace")"

patch_field "$EXE" EDITION 'business/../x' "$WB_DIR/patched.exe"
WINEDEBUG=+debugstr timeout 60 wine "$WB_DIR/patched.exe" >"$WB_DIR/copy-trace.txt" 2>&1 &
setup=$!
text=$(wine "$DRIVER" msgbox Setup 30000 | tr -d '\r')
check_eq "patched edition: outdated box text" \
  "This installer is outdated. Please make sure that you are using the latest version." "$text"
wine "$DRIVER" answer Setup ok >/dev/null
wait "$setup"
check "patched edition: the trace says why" grep -q "MorvintaSetup: edition stamp refused" "$WB_DIR/copy-trace.txt"
rm -f "$WB_DIR/business.exe" "$WB_DIR/patched.exe"
