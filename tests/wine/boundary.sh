#!/usr/bin/env bash
# What the user's own programs control stays out of the elevated run:
# - TMP and TEMP (HKCU\Environment, which Wine reads at each start) name a
#   folder reached through a link of the user's, which a program of the user
#   keeps re-pointing and filling with a program of its own (a copy of the
#   test child, which writes a marker when it runs) and with a "log" of its
#   own: the run's files are elsewhere (the Windows folder's Temp), nothing
#   of the user's runs, and the report sends the run's log, not the user's;
# - a control.exe beside the installer (the user's Downloads) never runs when
#   the already-installed dialog's link is clicked;
# - after a successful install nothing of the run is left in its folder.
# Wine 8 makes no junctions; a Unix symbolic link inside the prefix is seen as
# a folder, which is what the link here is.
set -u
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
BUILD_WIN32=${MORVINTA_BUILD_WIN32:?}

work="$WB_DIR/boundary"
mkdir -p "$work"
user_a="$work/user-a"
user_b="$work/user-b"
link="$WINEPREFIX/drive_c/users/Public/user-temp"
mkdir -p "$user_a" "$user_b" "$(dirname "$link")"
ln -sfn "$user_a" "$link"
marker="$work/user-program-ran.txt"
marker_win=$(winepath -w "$marker" 2>/dev/null)
payload="$BUILD_WIN32/tests/morvinta_child.exe"
SYSTEM_TEMP=$(winepath -u 'C:\windows\temp' 2>/dev/null)
saved_temp=$(wine reg query 'HKCU\Environment' /v TEMP 2>/dev/null | tr -d '\r' | awk '$1 == "TEMP" {print $3}')
set_temp() {  # WINDOWS_PATH
  wine reg add 'HKCU\Environment' /v TEMP /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /d "$1" /f >/dev/null 2>&1
}
SWAPPER=""
stop_swapper() { [ -n "$SWAPPER" ] && kill "$SWAPPER" 2>/dev/null && wait "$SWAPPER" 2>/dev/null; SWAPPER=""; }
cleanup() {
  stop_swapper
  set_temp "$saved_temp"
  ir_scenario_end
}
trap cleanup EXIT

ir_scenario_start "$work"
pass "the fixtures are made and the servers start"
set_temp 'C:\users\Public\user-temp'
check_eq "the user's TEMP is the link" "$(winepath -w "$link" 2>/dev/null)" \
  "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"

# The user's program: flips the link between two folders of the user's, and
# gives every Mtmp folder that appears in one a twin in the other, with its
# own program under each .exe and .mpk name and its own text under each .log
# name: a path resolved again through the link after the signature check
# finds the user's file.
mirror() {  # FROM TO
  local dir file twin
  for dir in "$1"/Mtmp*; do
    [ -d "$dir" ] || continue
    twin="$2/$(basename "$dir")"
    mkdir -p "$twin" 2>/dev/null
    for file in "$dir"/*; do
      [ -e "$file" ] && [ ! -e "$twin/$(basename "$file")" ] || continue
      case "$file" in
        *.exe | *.mpk) cp "$payload" "$twin/$(basename "$file")" 2>/dev/null ;;
        *.log) echo "USER-SECRET not the run's log" >"$twin/$(basename "$file")" 2>/dev/null ;;
      esac
    done
  done
}
swap() {
  local turn=0
  while :; do
    mirror "$user_a" "$user_b"
    mirror "$user_b" "$user_a"
    turn=$((1 - turn))
    if [ "$turn" -eq 1 ]; then ln -sfn "$user_b" "$link"; else ln -sfn "$user_a" "$link"; fi
    sleep 0.05
  done
}
start_swapper() {
  swap &
  SWAPPER=$!
}
commands() { [ -f "$IR_COMMANDS" ] && tr -d '\r' <"$IR_COMMANDS"; }
program_of() { winepath -u "$(sed -n 's|^"\([^"]*\)".*|\1|p' <<<"$1")" 2>/dev/null; }
user_files() { find "$user_a" "$user_b" -mindepth 1 2>/dev/null | sort; }

# ---------------------------------------------------------------- the link swap, installed

rm -f "$marker" "$work/installer-temp.txt"
ir_reset
start_swapper
MORVINTA_TEST_INSTALLER_TEMP=$(winepath -w "$work/installer-temp.txt" 2>/dev/null) \
  MORVINTA_CHILD_ARGS="$marker_win" ir_start
ir_accept_welcome
check "swap: the installer and the flow end" ir_ended 180
check_eq "swap: the installer's temporary folder is the Windows folder's Temp, not the user's" \
  "$(realpath "$SYSTEM_TEMP")" "$(realpath -m "$(winepath -u "$(tr -d '\r\n' <"$work/installer-temp.txt" 2>/dev/null)" 2>/dev/null)")"
stop_swapper
check "swap: the product is installed" ir_installed
check "swap: nothing of the user's ran" test ! -e "$marker"
[ -e "$marker" ] && echo "the user's program ran with: $(tr -d '\r' <"$marker" | tr '\n' ' ')"
line=$(commands)
check_eq "swap: the installer was started once" 1 "$(grep -c . <<<"$line")"
installer=$(program_of "$line")
run_folder=$(dirname "$installer")
check "swap: the run's folder was in the Windows folder's Temp ($run_folder)" \
  test "$(realpath -m "$(dirname "$run_folder")")" == "$(realpath "$SYSTEM_TEMP")"
check_eq "swap: nothing of the run was made in the user's TEMP" "" "$(user_files)"
check "swap: nothing of the run is left, its folder neither" test ! -e "$run_folder"
check_eq "swap: no Mtmp folder left in the Windows folder's Temp" "" \
  "$(find "$SYSTEM_TEMP" -maxdepth 1 -iname 'Mtmp*' 2>/dev/null)"

# ---------------------------------------------------------------- a planted control.exe

# The product installed: the Spanish dialog's link opens the system's list of
# installed programs, never the control.exe beside the installer.
ir_installed || wine msiexec /i "$(winepath -w "$IR_FIXTURES/product.msi")" /qn >/dev/null 2>&1
downloads="$work/Downloads"
mkdir -p "$downloads"
cp "$IR_EXE" "$downloads/MorvintaSetup.exe"
cp "$payload" "$downloads/control.exe"
rm -f "$marker"
ir_reset
(cd "$downloads" && MORVINTA_CHILD_ARGS="$marker_win" LANG=es_ES.UTF-8 LC_ALL=es_ES.UTF-8 \
  wine "$downloads/MorvintaSetup.exe" >"$work/planted.out" 2>&1) &
IR_PID=$!
check "control: the Spanish already-installed dialog opens" ir_drive wait "$IR_TITLE_ES" 30000
ir_drive link "$IR_TITLE_ES" 1005
check "control: the link opens the system's list of installed programs" \
  ir_drive wait "Agregar/Quitar Programas" 20000
ir_drive close "Agregar/Quitar Programas"
ir_drive gone "Agregar/Quitar Programas" 10000 >/dev/null
check "control: the planted control.exe did not run" test ! -e "$marker"
ir_drive close "$IR_TITLE_ES"
check "control: the program ends" ir_ended 60
check "the product is removed for the next run" ir_uninstall

# ---------------------------------------------------------------- the link swap, refused: the report

# The product's MSI refuses itself: box 206, then one report, whose log is the
# run's own (msiexec's verbose log), never the user's text.
ir_serve_installer refuse
rm -f "$marker"
ir_reset
start_swapper
MORVINTA_CHILD_ARGS="$marker_win" ir_start
ir_accept_welcome
check "refused: box 206" ir_drive msgbox "$IR_TITLE" 120000
ir_drive answer "$IR_TITLE" ok
check "refused: the program ends" ir_ended 60
stop_swapper
check "refused: nothing of the user's ran" test ! -e "$marker"
check "refused: one report, with the run's own log" python3 -c '
import json, sys
records = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
assert len(records) == 1, records
logs = [p for p in records[0]["parts"] if p["name"] == "logs"]
assert logs and len(logs[0]["content"]) > 200, logs
assert "USER-SECRET" not in logs[0]["content"], logs[0]["content"][:200]
assert logs[0]["filename"].startswith("Mtmp") and logs[0]["filename"].endswith(".log"), logs[0]["filename"]
' "$(ir_requests "$IR_REPORT")"
run_folder=$(dirname "$(program_of "$(commands)")")
check "refused: the run's folder was in the Windows folder's Temp" \
  test "$(realpath -m "$(dirname "$run_folder")")" == "$(realpath "$SYSTEM_TEMP")"
check_eq "refused: nothing of the run was made in the user's TEMP" "" "$(user_files)"
check "refused: nothing of the run is left after the report, its folder neither" test ! -e "$run_folder"
