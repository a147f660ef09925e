#!/usr/bin/env bash
# Libraries planted beside the installer under the names of the system
# libraries it uses are never loaded: the program imports at start only what
# Windows always takes from the system folder, and loads the rest after it has
# restricted the search. Wine would use its built-in copies anyway; a
# per-program DllOverrides setting makes it prefer a library found beside the
# program, as Windows does.
set -u
source "$(dirname "$0")/lib.sh"
FIX="$MORVINTA_BUILD_WIN32/fixtures"
dir="$WB_DIR/planted"
mkdir -p "$dir"
"$MORVINTA_BUILD_NATIVE/tools/morvinta-stamp" "$MORVINTA_BUILD_WIN32/MorvintaSetup.exe" "$dir/MorvintaSetup.exe" business
cp "$FIX/morvinta_bare_load.exe" "$dir/"
libraries="gdiplus bcrypt crypt32 winmm msi msftedit wintrust"
for lib in $libraries; do cp "$FIX/planted_library.dll" "$dir/$lib.dll"; done
for exe in MorvintaSetup.exe morvinta_bare_load.exe; do
  for lib in $libraries; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\DllOverrides" /v "$lib" /d native,builtin /f >/dev/null 2>&1
  done
done

marker_win='C:\planted-marker'
marker="$WINEPREFIX/drive_c/planted-marker"
rm -f "$marker"
MORVINTA_PLANTED_MARKER="$marker_win" wine "$dir/morvinta_bare_load.exe" gdiplus.dll
check "control: a bare-name load takes the planted library" test -e "$marker"

rm -f "$marker"
# What the installer sends goes to this run's own servers on the test build's
# ports.
source "$MORVINTA_ROOT/tools/installer-run.sh"
trap ir_stop_servers EXIT
if ! ir_sinks "$WB_DIR/planted-servers"; then
  fail "the test build's servers start: $IR_SERVE_ERROR"
  exit 1
fi
# Through the welcome dialog and its licence viewer, which draw with GDI+ and
# the rich-text library.
MORVINTA_PLANTED_MARKER="$marker_win" timeout 60 wine "$dir/MorvintaSetup.exe" &
setup=$!
check "the installer shows its welcome dialog and licence viewer" leave_welcome viewer
wait "$setup"
check "the installer loads none of the planted libraries ($libraries)" test ! -e "$marker"

# A system without SetDefaultDllDirectories (XP, Vista, Windows 7 without its
# loader update) has only SetDllDirectoryW, and the delay-load helper would
# load gdiplus.dll by its bare name, from the program's folder first. The test
# build's switch makes the program take that path; the planted copy still
# stays out and GDI+ comes from the system folder.
rm -f "$marker"
trace="$WB_DIR/planted-trace.txt"
title="Morvinta Installer"
MORVINTA_TEST_OLD_LIBRARY_SEARCH=1 MORVINTA_PLANTED_MARKER="$marker_win" WINEDEBUG=+debugstr \
  timeout 60 wine "$dir/MorvintaSetup.exe" >"$trace" 2>&1 &
setup=$!
wine "$MORVINTA_DRIVER" wait "$title" 30000 >/dev/null
gdiplus=$(wine "$MORVINTA_DRIVER" module "$title" gdiplus.dll | tr -d '\r' | tr 'A-Z' 'a-z')
check "without SetDefaultDllDirectories: the test switch is taken" \
  grep -q 'Library search: as on a system without SetDefaultDllDirectories' "$trace"
check_eq "without SetDefaultDllDirectories: GDI+ is the system's copy" 'c:\windows\system32\gdiplus.dll' "$gdiplus"
check "without SetDefaultDllDirectories: the welcome dialog and licence viewer work" leave_welcome viewer
wait "$setup"
check "without SetDefaultDllDirectories: none of the planted libraries is loaded" test ! -e "$marker"
rm -f "$trace"
