# Shared by the scenario scripts in this folder. They run under the Wine bench
# of ./dev test (WINEPREFIX and DISPLAY set) and print one "PASS: name" or
# "FAIL: name" line per check; ./dev test counts those lines.
#   MORVINTA_ROOT, MORVINTA_BUILD_WIN32, MORVINTA_BUILD_NATIVE, MORVINTA_DRIVER, WB_DIR

pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; }
check() {  # NAME COMMAND...: PASS when the command succeeds
  local name=$1; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
check_eq() {  # NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

# Runs a GoogleTest executable under Wine and turns each test's result into a
# PASS/FAIL line. For suites that need something set up first (a server, a
# fixture) and so are not named *_tests.exe, which ./dev test runs by itself.
gtest_as_scenario() {  # EXE ARGS...
  local out status
  out=$(mktemp)
  wine "$@" >"$out" 2>&1
  status=$?
  sed -n 's/^\[       OK \] \([^ ]*\).*/PASS: \1/p; s/^\[  FAILED  \] \([^ ,]*\) (.*/FAIL: \1/p' "$out"
  if [ "$status" -ne 0 ] && ! grep -q '^\[  FAILED  \]' "$out"; then
    echo "FAIL: $(basename "$1") exited $status"
    tail -n 20 "$out"
  fi
  grep -E 'Failure|error' -A5 "$out" | head -n 40
  rm -f "$out"
}

# Starts the native loopback test server for this scenario on a free port of
# 127.0.0.1, serving a new folder, and stops it (removing the folder) when the
# script exits. Sets served (the folder) and exports MORVINTA_TEST_SERVER_URL
# and MORVINTA_TEST_SERVE_DIR (the folder as Windows names it) for the
# programs under Wine. A server that does not come up fails the scenario.
serve_scenario() {  # NAME [SERVER_ARGS...]
  local name=$1
  shift
  source "$MORVINTA_ROOT/tools/test-server.sh"
  served=$(mktemp -d "${WB_DIR:-/tmp}/$name-served.XXXXXX")
  server_out="$served.out"
  trap stop_scenario_server EXIT
  if ! ts_start "$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server" "$server_out" --root "$served" "$@"; then
    fail "test server started"
    cat "$server_out"
    exit 1
  fi
  export MORVINTA_TEST_SERVER_URL="http://127.0.0.1:$TS_PORT"
  MORVINTA_TEST_SERVE_DIR=$(winepath -w "$served" 2>/dev/null)
  export MORVINTA_TEST_SERVE_DIR
}
stop_scenario_server() {
  ts_stop
  rm -rf "$served" "$server_out"
}

# Ends a run of the stamped installer at its welcome dialog: waits for it,
# opens the licence viewer when asked (the rich-text library is loaded then),
# and leaves through Cancel, answered Yes.
leave_welcome() {  # [viewer]
  local title="Morvinta Installer" driver="$MORVINTA_DRIVER"
  wine "$driver" wait "$title" 30000 >/dev/null || return 1
  if [ "${1:-}" = viewer ]; then
    wine "$driver" link "$title" 1009 >/dev/null
    wine "$driver" wait "Morvinta End User License Agreement" 10000 >/dev/null || return 1
  fi
  wine "$driver" click "$title" 1014 >/dev/null
  wine "$driver" msgbox "$title" 5000 >/dev/null || return 1
  wine "$driver" answer "$title" yes >/dev/null
}
