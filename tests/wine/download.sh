#!/usr/bin/env bash
# The download engine's core tests in the win32 build, under Wine, against
# the native loopback test server that this script starts and always stops.
set -u
source "$(dirname "$0")/lib.sh"

SERVER="$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server"
CORE="$MORVINTA_BUILD_WIN32/tests/download_core.exe"
source "$MORVINTA_ROOT/tools/test-server.sh"
served=$(mktemp -d "${WB_DIR:-/tmp}/download-served.XXXXXX")
server_out="$served.out"

stop_server() {
  ts_stop
  rm -rf "$served" "$server_out"
}
trap stop_server EXIT

if ! ts_start "$SERVER" "$server_out" --root "$served"; then
  fail "test server started"
  cat "$server_out"
  exit 1
fi
port=$TS_PORT

export MORVINTA_TEST_SERVER_URL="http://127.0.0.1:$port"
MORVINTA_TEST_SERVE_DIR=$(winepath -w "$served" 2>/dev/null)
export MORVINTA_TEST_SERVE_DIR

# Every portable test of the download engine: among them the core set
# (start, resume, start over without ranges, an error status at byte 0,
# redirects, a stall, the complete file kept, partial files removed). The
# 30-second watchdog case waits out its limit and is left to the native run.
gtest_as_scenario "$CORE" --gtest_filter=-StallTest.AnAttemptThatReceivesNothingIsCutOffAfter30Seconds
