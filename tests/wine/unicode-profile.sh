#!/usr/bin/env bash
# The stamped installer for a user whose profile is named in several scripts
# and with blanks: %TEMP% and %TMP% (the user's environment in the registry,
# which Wine reads at each start; it ignores the Unix TEMP) point into
# "C:\users\Nuñez Юзер 用户\Temp". A fresh install completes, with every file
# of the run in the Windows folder's Temp (never where the user's TEMP
# points), and a refused one (1603) sends its report with the installer's
# verbose log attached, then deletes the log.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
export LC_ALL=C.UTF-8  # Wine reads the arguments and names below as UTF-8

work="$WB_DIR/unicode-profile"
profile='C:\users\Nuñez Юзер 用户'
temp_win="$profile\\Temp"
environment='HKCU\Environment'
user_value() {  # NAME: the user's environment value as it stands
  wine reg query "$environment" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'
}
saved_temp=$(user_value TEMP)
saved_tmp=$(user_value TMP)
set_temp() {  # VALUE_OF_TEMP VALUE_OF_TMP
  wine reg add "$environment" /v TEMP /d "$1" /f >/dev/null 2>&1 &&
    wine reg add "$environment" /v TMP /d "$2" /f >/dev/null 2>&1
}
cleanup() {
  ir_scenario_end
  set_temp "$saved_temp" "$saved_tmp"
  rm -rf "$(winepath -u "$profile" 2>/dev/null)"
}
trap cleanup EXIT

ir_scenario_start "$work"
pass "the fixtures are made and the servers start"
temp_unix=$(winepath -u "$temp_win" 2>/dev/null)
mkdir -p "$temp_unix"
check "the profile's temporary folder is the user's TEMP and TMP" set_temp "$temp_win" "$temp_win"

commands() { [ -f "$IR_COMMANDS" ] && tr -d '\r' <"$IR_COMMANDS"; }
accept_welcome() {
  ir_drive wait "$IR_TITLE" 30000 >/dev/null || return 1
  ir_drive click "$IR_TITLE" 1010
}
# The installer's path and the quoted log and package paths of its command line.
launched_paths() {
  commands | sed -n 's|^"\([^"]*\)".*/L\*vx "\([^"]*\)".* MPK="\([^"]*\)".*|\1\n\2\n\3|p'
}
under_system_temp() {  # PATH...: each lies in the Windows folder's Temp (or a folder in it)
  local path
  [ $# -gt 0 ] || return 1
  for path in "$@"; do [[ "${path,,}" == 'c:\windows\temp\'* ]] || return 1; done
}

# ---------------------------------------------------------------- fresh install

ir_reset
ir_start
check "fresh: the welcome dialog opens" accept_welcome
check "fresh: the installer and the flow end" ir_ended 180
check "fresh: the product is installed" ir_installed
mapfile -t paths < <(launched_paths)
check_eq "fresh: the installer was started once" 1 "$(commands | grep -c .)"
check "fresh: the installer, its log and the package were in the Windows folder's Temp, not the profile's (${paths[*]})" \
  under_system_temp "${paths[@]}"
check_eq "fresh: no report" "" "$(ir_requests "$IR_REPORT")"
check "the product is removed for the next run" ir_uninstall

# ---------------------------------------------------------------- refused: 1603

ir_serve_installer refuse
ir_reset
ir_start
check "refused: the welcome dialog opens" accept_welcome
check_eq "refused: box 206" "Morvinta Installer failed to run. This might be caused by another installer or Windows Update running in the background. Wait for the running installation to finish and launch Morvinta Installer again." \
  "$(ir_drive msgbox "$IR_TITLE" 120000)"
ir_drive answer "$IR_TITLE" ok
check "refused: the program ends" ir_ended 60
check_eq "refused: the result page view" "/install-result-failed/00000000/1603" "$(ir_pages | grep '^/install-result')"
mapfile -t paths < <(launched_paths)
check "refused: the log was in the Windows folder's Temp (${paths[1]:-})" under_system_temp "${paths[1]:-}"
check "refused: one report with the installer's verbose log" python3 -c '
import json, sys
records = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
assert len(records) == 1 and records[0]["path"] == "/mrs/rp", records
logs = [p for p in records[0]["parts"] if p["name"] == "logs"]
assert logs, [p["name"] for p in records[0]["parts"]]
content = logs[0]["content"]
assert len(content) > 200 and "=== Logging started" in content, content[:200]' "$(ir_requests "$IR_REPORT")"
log_unix=$(winepath -u "${paths[1]:-}" 2>/dev/null)
check "refused: the log file is deleted afterwards" test -n "${paths[1]:-}" -a ! -e "$log_unix"
not_installed() { ! ir_installed; }
check "refused: the product is not installed" not_installed
