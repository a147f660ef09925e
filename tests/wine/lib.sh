# shellcheck shell=bash
# Shared by the scenario scripts in this folder. They run under the Wine bench
# of ./dev test (WINEPREFIX and DISPLAY set) and print one "PASS: name" or
# "FAIL: name" line per check; ./dev test counts those lines.
#   MORVINTA_ROOT, MORVINTA_BUILD_WIN32, MORVINTA_BUILD_NATIVE, MORVINTA_DRIVER, WB_DIR

pass() { echo "PASS: $*"; }
# wdriver (MORVINTA_DRIVER) without carriage returns; wdriver's exit status,
# not tr's, so that a check on a wait or a gone can fail.
drive() {
  wine "$MORVINTA_DRIVER" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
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
# GoogleTest passes a filter that matches nothing, so each pattern of a
# --gtest_filter (before any "-") must have run a test, or a FAIL line says
# which did not: a renamed test cannot drop out of its stage unseen.
gtest_as_scenario() {  # EXE ARGS...
  local out status ran arg pattern name matched patterns unmatched
  out=$(mktemp)
  wine "$@" >"$out" 2>&1
  status=$?
  sed -n 's/^\[       OK \] \([^ ]*\).*/PASS: \1/p; s/^\[  FAILED  \] \([^ ,]*\)\(, where .*\)\{0,1\} (.*/FAIL: \1/p' "$out"
  if [ "$status" -ne 0 ] && ! grep -q '^\[  FAILED  \]' "$out"; then
    echo "FAIL: $(basename "$1") exited $status"
    tail -n 20 "$out"
  fi
  ran=$(sed -n 's/^\[ RUN      \] \([^ ]*\).*/\1/p' "$out" | tr -d '\r')
  unmatched=0
  for arg in "${@:2}"; do
    [[ "$arg" == --gtest_filter=* ]] || continue
    arg=${arg#--gtest_filter=}
    IFS=: read -ra patterns <<<"${arg%%-*}"
    for pattern in "${patterns[@]}"; do
      matched=0
      while IFS= read -r name; do
        # shellcheck disable=SC2053  # the pattern is a glob on purpose
        [[ -n "$name" && "$name" == $pattern ]] && { matched=1; break; }
      done <<<"$ran"
      [ "$matched" -eq 1 ] || { echo "FAIL: $(basename "$1"): no test ran for the filter pattern '$pattern'"; unmatched=1; }
    done
  done
  [ -n "$ran" ] || [ "$unmatched" -eq 1 ] || echo "FAIL: $(basename "$1") $(printf '%s ' "${@:2}")ran no test"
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

elapsed_ms() { echo $((($(date +%s%N) - $1) / 1000000)); }  # START (date +%s%N)

# True when TEXT is exactly one line and REGEX (extended) matches it whole:
# for "exactly one page view" checks, which a duplicate must fail.
one_match() {  # REGEX TEXT
  [ -n "$2" ] && [ "$(wc -l <<<"$2")" -eq 1 ] && grep -qxE -- "$1" <<<"$2"
}

# True when the blank-separated LIST holds every ITEM.
has_all() {  # LIST ITEM...
  local list=" $1 " item
  shift
  for item in "$@"; do [[ "$list" == *" $item "* ]] || return 1; done
}

# The user's proxy settings: the value Internet Options writes and WinHTTP
# reads (Wine's dlls/winhttp/session.c, WinHttpGetIEProxyConfigForCurrentUser),
# DefaultConnectionSettings under PROXY_SETTINGS_KEY, a binary of
# little-endian 32-bit words: 0x46, a counter, the flags (1 direct, 2 fixed
# proxy, 4 configuration script, 8 detection), then the proxy list, the bypass
# list and the script's URL, each as its length and its ASCII bytes.
PROXY_SETTINGS_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
counted() { le32 ${#1}; printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
proxy_settings() {  # FLAGS PROXY BYPASS [SCRIPT_URL]
  proxy_settings_set "$(le32 0x46)$(le32 1)$(le32 "$1")$(counted "$2")$(counted "$3")$(counted "${4:-}")"
}
proxy_settings_set() {  # HEX: the value as given, e.g. one proxy_settings_value read
  wine reg add "$PROXY_SETTINGS_KEY" /v DefaultConnectionSettings /t REG_BINARY /d "$1" /f >/dev/null 2>&1
}
proxy_settings_value() {  # the value as it stands, in hexadecimal
  wine reg query "$PROXY_SETTINGS_KEY" /v DefaultConnectionSettings 2>/dev/null | tr -d '\r' |
    awk '$1 == "DefaultConnectionSettings" {print $3}'
}
