#!/usr/bin/env bash
# Runs every test of the three builds and prints one closing line
# "N passed, N failed" over all runners:
#   GoogleTest executables in build/native/tests (ASan/UBSan), build/native-tsan/tests
#   (ThreadSanitizer) and build/win32/tests (under Wine);
#   scenario scripts tests/wine/*.sh, which drive the real program under Wine
#   and print "PASS: name" or "FAIL: name" lines;
#   and "style/clang-format": the C++ lines changed since the merge base with main are formatted
#   (tools/format.sh --check, which prints the diff when they are not);
#   and "style/includes": every include and link between the program's folders is one that DEPS
#   allows, none runs back up, no two folders depend on each other, and no file includes a header
#   of a folder whose one public header DEPS names other than that one
#   (tools/include-graph.py --check, which names the files);
#   and "style/banned-calls": no line uses a call outside the place the program keeps it in
#   (tools/banned-calls.py); and "style/shellcheck": each script passes shellcheck -S warning.
# Optional argument: a runner's name (only that runner runs), a name ending in
# "/" (every runner whose name begins with it: native/, wine/) or a glob
# ("wine/dialogs*", quoted); a name that selects nothing is an error.
# --list prints the runners' names, one a line, and runs nothing.
# Logs go to build/test-logs, or to MORVINTA_TEST_LOGS (a second run beside
# the first in the same tree, which would otherwise remove the first's logs).
set -uo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
export MORVINTA_ROOT="$ROOT"
cd "$ROOT" || exit 1
source "$ROOT/tools/wine-bench.sh"
FILTER="${1:-}"
PASSED=0
FAILED=0

wanted() {  # NAME
  # shellcheck disable=SC2053  # a FILTER with * ? [ is a glob on purpose
  case "$FILTER" in
    "") return 0 ;;
    */) [[ "$1" == "$FILTER"* ]] ;;
    *[*?[]*) [[ "$1" == $FILTER ]] ;;
    *) [[ "$1" == "$FILTER" ]] ;;
  esac
}

# Every runner's name, in the order they run.
runner_names() {
  local label dir exe script
  echo style/clang-format
  echo style/includes
  echo style/banned-calls
  echo style/shellcheck
  for label in native:build/native/tests tsan:build/native-tsan/tests wine:build/win32/tests; do
    dir=${label#*:}
    for exe in "$dir"/*_tests "$dir"/*_tests.exe; do
      [ -f "$exe" ] && echo "${label%%:*}/$(basename "$exe")"
    done
  done
  for script in "$ROOT"/tests/wine/*.sh; do
    case "$(basename "$script")" in lib.sh) continue ;; esac
    echo "wine/$(basename "$script" .sh)"
  done
}

if [ "$FILTER" = --list ]; then
  runner_names
  exit 0
fi
selected=$(runner_names | while IFS= read -r name; do wanted "$name" && echo "$name"; done)
if [ -z "$selected" ]; then
  echo "no runner is named '$FILTER' (./dev test --list names them; a trailing / selects a group)" >&2
  exit 2
fi
LOGDIR=${MORVINTA_TEST_LOGS:-$ROOT/build/test-logs}
rm -rf "$LOGDIR" && mkdir -p "$LOGDIR"

count_gtest() {  # NAME LOG STATUS
  local name=$1 log=$2 status=$3 p f s
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -n 1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -n 1)
  p=${p:-0} f=${f:-0}
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi  # crashed or hung before its summary
  PASSED=$((PASSED + p)) FAILED=$((FAILED + f))
  if [ "$f" -gt 0 ]; then
    echo "FAIL $name: $p passed, $f failed (log: $log)"
    grep -E '^\[  FAILED  \]|Failure|error:|ERROR|runtime error|WARNING: ThreadSanitizer' "$log" | head -n 20
  elif [ -n "$s" ]; then
    echo "ok   $name: $p passed, $s skipped (log: $log)"
    sed -n 's/^\[  SKIPPED \] \([^ ]*\) (.*/  skipped: \1/p' "$log" | sort -u
  else
    echo "ok   $name: $p passed"
  fi
}

run_gtest_dir() {  # LABEL DIR [RUNNER...]
  local label=$1 dir=$2; shift 2
  local exe name log status
  for exe in "$dir"/*_tests "$dir"/*_tests.exe; do
    [ -f "$exe" ] || continue
    name="$label/$(basename "$exe")"
    wanted "$name" || continue
    log="$LOGDIR/${name//\//_}.log"
    timeout 900 "$@" "$exe" >"$log" 2>&1
    status=$?
    count_gtest "$name" "$log" "$status"
  done
}

run_scenarios() {
  local script name log status p f
  for script in "$ROOT"/tests/wine/*.sh; do
    [ -f "$script" ] || continue
    case "$(basename "$script")" in lib.sh) continue ;; esac
    name="wine/$(basename "$script" .sh)"
    wanted "$name" || continue
    log="$LOGDIR/${name//\//_}.log"
    timeout 1200 bash "$script" >"$log" 2>&1
    status=$?
    p=$(grep -c '^PASS: ' "$log") f=$(grep -c '^FAIL: ' "$log")
    if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; echo "FAIL: $name exited $status" >>"$log"; fi
    PASSED=$((PASSED + p)) FAILED=$((FAILED + f))
    if [ "$f" -gt 0 ]; then echo "FAIL $name: $p passed, $f failed (log: $log)"; grep -E '^FAIL: ' "$log" | head -n 20
    else echo "ok   $name: $p passed"; fi
  done
}

run_format_check() {
  wanted style/clang-format || return 0
  local log="$LOGDIR/style_clang-format.log"
  if "$ROOT/tools/format.sh" --check >"$log" 2>&1; then
    grep -q 'nothing to check\|no modified files' "$log" && { echo "ok   style/clang-format: no C++ file changed"; return; }
    PASSED=$((PASSED + 1)); echo "ok   style/clang-format: the changed lines are formatted"
  else
    FAILED=$((FAILED + 1)); echo "FAIL style/clang-format: changed lines not formatted; ./dev format applies this (log: $log)"
    cat "$log"
  fi
}

run_include_check() {
  wanted style/includes || return 0
  local log="$LOGDIR/style_includes.log"
  if python3 "$ROOT/tools/include-graph.py" --check >"$log" 2>&1; then
    PASSED=$((PASSED + 1)); echo "ok   style/includes: every arrow is one DEPS allows, none runs back up, no circle, no header behind a public one"
  else
    FAILED=$((FAILED + 1)); echo "FAIL style/includes: a dependency DEPS does not allow, that runs back up or round a circle, or that reaches behind a folder's public header (log: $log)"
    grep '^include-graph: ' "$log"
  fi
}

# NAME OK FAIL COMMAND...: a style runner passes when COMMAND does; its output is the log.
run_style_check() {
  local name=$1 ok=$2 bad=$3 log="$LOGDIR/${1//\//_}.log"
  shift 3
  wanted "$name" || return 0
  if "$@" >"$log" 2>&1; then
    PASSED=$((PASSED + 1)); echo "ok   $name: $ok"
  else
    FAILED=$((FAILED + 1)); echo "FAIL $name: $bad (log: $log)"
    head -n 30 "$log"
  fi
}
# Each script on its own (given together, shellcheck lets one file's names
# answer for another's); SC2034 left out: the libraries' variables are read
# by the scripts that source them, which shellcheck does not follow.
shell_scripts() {
  local script status=0
  for script in tests/wine/*.sh tools/*.sh tools/bench/*.sh tools/fixtures/*.sh ui/resources/*.sh dev .ci/run; do
    shellcheck -S warning -e SC2034 "$script" || status=1
  done
  return "$status"
}

run_format_check
run_include_check
run_style_check style/banned-calls "no call outside the place the program keeps it in" \
  "a call outside its place (tools/banned-calls.py says which, and how a line says why)" \
  python3 "$ROOT/tools/banned-calls.py"
run_style_check style/shellcheck "the scripts of tests/wine and tools pass shellcheck" "shellcheck warns" shell_scripts
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_gtest_dir native build/native/tests
run_gtest_dir tsan build/native-tsan/tests

if ! grep -q '^wine/' <<<"$selected"; then
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
  exit
fi
export MORVINTA_BUILD_WIN32="$ROOT/build/win32" MORVINTA_BUILD_NATIVE="$ROOT/build/native"
export MORVINTA_DRIVER="$ROOT/build/win32/tools/wdriver.exe"
if ! wb_start; then
  wb_stop
  echo "$PASSED passed, $((FAILED + 1)) failed (the Wine bench did not start)"
  exit 1
fi
trap wb_stop EXIT
trap 'wb_stop; exit 143' INT TERM
run_gtest_dir wine build/win32/tests wine
run_scenarios
wb_stop
trap - EXIT

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
