#!/usr/bin/env bash
# The pings and problem reports of the win32 build, under Wine, against the
# native loopback test server as the analytics sink and the report sink. The
# script starts the server and always stops it.
set -u
source "$(dirname "$0")/lib.sh"

SERVER="$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server"
CORE="$MORVINTA_BUILD_WIN32/tests/telemetry_core.exe"
source "$MORVINTA_ROOT/tools/test-server.sh"
served=$(mktemp -d "${WB_DIR:-/tmp}/telemetry-served.XXXXXX")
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

export MORVINTA_TEST_SERVER_URL="http://127.0.0.1:$TS_PORT"
MORVINTA_TEST_SERVE_DIR=$(winepath -w "$served" 2>/dev/null)
export MORVINTA_TEST_SERVE_DIR

gtest_as_scenario "$CORE"
