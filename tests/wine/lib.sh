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
