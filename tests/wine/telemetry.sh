#!/usr/bin/env bash
# The pings and problem reports of the win32 build, under Wine, against the
# native loopback test server as the analytics sink and the report sink. The
# script starts the server and always stops it.
set -u
source "$(dirname "$0")/lib.sh"

CORE="$MORVINTA_BUILD_WIN32/tests/telemetry_core.exe"
serve_scenario telemetry

gtest_as_scenario "$CORE"

# A process that returns from main while its ping hangs at the sink ends at
# once and cleanly: the ping is woken before libcurl's process state ends,
# well before its own 5-second limit.
PROBE="$MORVINTA_BUILD_WIN32/fixtures/ping_exit_probe.exe"
curl -s -o /dev/null --data-binary \
  '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a", "header_delay_ms": 30000}]}' \
  "$MORVINTA_TEST_SERVER_URL/_control/rules"
start=$(date +%s%N)
wine "$PROBE" "$MORVINTA_TEST_SERVER_URL" >/dev/null 2>&1
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
check_eq "exit probe: the process ends cleanly while its ping hangs" 0 "$status"
check "exit probe: ended before the ping's own limit (${elapsed_ms} ms)" test "$elapsed_ms" -lt 4000
