#!/usr/bin/env bash
# Links are never opened by the elevated installer itself. The conflict
# dialog's help link, clicked, goes to the desktop's shell, which starts the
# browser; on a system without elevation (Windows XP) the installer starts it
# itself; with the desktop's shell out of reach the address shows in a box,
# selectable, and nothing is started. Every process runs elevated under Wine,
# so the way is read from the trace ("link: ADDRESS by WAY") and from the
# process that started the browser: a recorder registered for http, standing
# in for the user's browser, writes down its parent. The prefix's http
# handler, the BullGuard entry and the Windows version are put back at the
# end.
set -u
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
DRIVER="$MORVINTA_DRIVER"
TITLE="Morvinta Installer"
HTTP='HKLM\Software\Classes\http\shell\open\command'
BULLGUARD='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\BullGuard'
work="$WB_DIR/links"
mkdir -p "$work"
record="$work/record.txt"
help=$(sed -n 's/.*kHelpUrl = "\(.*\)";/\1/p' "$MORVINTA_BUILD_WIN32/generated/build_settings.h")
original_http=$(wine reg query "$HTTP" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
original_version=$(wine winecfg -v 2>/dev/null | tr -d '\r')
cleanup() {
  wine reg add "$HTTP" /ve /d "$original_http" /f >/dev/null 2>&1
  wine reg delete "$BULLGUARD" /reg:64 /f >/dev/null 2>&1
  wine winecfg -v "${original_version:-win7}" >/dev/null 2>&1
  ir_stop_servers
}
trap cleanup EXIT
ir_sinks_and_copy "$work"
exe=$IR_EXE
recorder=$(winepath -w "$MORVINTA_BUILD_WIN32/fixtures/morvinta_link_recorder.exe" 2>/dev/null)
quiet() { "$@" >/dev/null 2>&1; }
check "the recorder is the prefix's http handler" \
  quiet wine reg add "$HTTP" /ve /d "\"$recorder\" \"$(winepath -w "$record" 2>/dev/null)\" \"%1\"" /f
check "a BullGuard entry makes the installer show its conflict dialog" \
  quiet wine reg add "$BULLGUARD" /v Publisher /d "BullGuard Ltd." /reg:64 /f

traced() { tr -d '\r' <"$1" | grep -o 'MorvintaSetup: .*' | sed 's/\\n.*//'; }
recorded() { test -s "$record"; }
wait_for() { local i; for i in $(seq 150); do "$@" && return 0; sleep 0.1; done; return 1; }
ended_within() {  # PID SECONDS
  local i
  for i in $(seq $((${2} * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# Starts the installer (environment as given), waits for the conflict
# dialog and clicks its help link.
click_help() {  # NAME ENV...
  local name=$1
  shift
  rm -f "$record"
  env "$@" WINEDEBUG=+debugstr timeout 120 wine "$exe" >"$work/$name.trace" 2>&1 &
  setup=$!
  wine "$DRIVER" wait "$TITLE" 30000 >/dev/null || { fail "$name: the conflict dialog opens"; return 1; }
  wine "$DRIVER" link "$TITLE" 1024 >/dev/null
}
close_dialog() {  # NAME
  wine "$DRIVER" click "$TITLE" 1023 >/dev/null
  check "$1: the installer ends" ended_within "$setup" 30
}

# ---------------------------------------------------------------- Windows 7: the user's shell
click_help shell
check "shell: the browser was started" wait_for recorded
check_eq "shell: it was started by the desktop's shell, with the help address" \
  "parent=explorer.exe address=$help" "$(tr -d '\r' <"$record" 2>/dev/null)"
close_dialog shell
trace=$(traced "$work/shell.trace")
check "shell: the trace names the way" grep -qx "MorvintaSetup: link: $help by user shell" <<<"$trace"
grep "desktop's shell answered" <<<"$trace" | sed 's/^/  /'

# ---------------------------------------------------------------- no desktop shell: the copy box
click_help box MORVINTA_TEST_NO_USER_SHELL=1
check_eq "box: it says what to do" \
  "Morvinta Installer cannot open this address in your browser. Copy it and open it in your browser yourself:" \
  "$(wine "$DRIVER" msgbox "$TITLE" 15000 | tr -d '\r')"
check_eq "box: the address in its field" "$help" "$(wine "$DRIVER" boxtext "$TITLE" 1031 | tr -d '\r')"
sleep 2
check "box: no browser was started" eval '! recorded'
wine "$DRIVER" answer "$TITLE" ok >/dev/null
check "box: Close closes it" wine "$DRIVER" boxgone "$TITLE" 10000
close_dialog box
check "box: the trace names the way" grep -qx "MorvintaSetup: link: $help by copy box" <<<"$(traced "$work/box.trace")"

# ---------------------------------------------------------------- Windows XP: no elevation, direct
wine winecfg -v winxp64 >/dev/null 2>&1
click_help xp
check "xp: the browser was started" wait_for recorded
check_eq "xp: the installer started it itself" \
  "parent=MorvintaSetup.exe address=$help" "$(tr -d '\r' <"$record" 2>/dev/null)"
close_dialog xp
check "xp: the trace names the way" grep -qx "MorvintaSetup: link: $help by direct" <<<"$(traced "$work/xp.trace")"
