#!/usr/bin/env bash
# The window driver against a program with known windows: Wine's notepad.
set -u
source "$(dirname "$0")/lib.sh"
DRIVER="$MORVINTA_DRIVER"

wine notepad &
pad=$!
check "waits for a window by title" wine "$DRIVER" wait "Untitled - Notepad" 30000
check "waits for a window by class" wine "$DRIVER" wait-class Notepad 5000
check_eq "reads a window's text" "Untitled - Notepad" "$(wine "$DRIVER" text "Untitled - Notepad" 0 | tr -d '\r')"
check "screenshot of a window is a PNG" wine "$DRIVER" shot "Untitled - Notepad" "$WB_DIR/pad.png"
check_eq "PNG signature" "89504e47" "$(head -c 4 "$WB_DIR/pad.png" | od -An -tx1 | tr -d ' \n')"
wine "$DRIVER" close "Untitled - Notepad"
check "a posted close ends the window" wine "$DRIVER" gone "Untitled - Notepad" 15000
timeout 20 tail --pid="$pad" -f /dev/null || kill "$pad"
check "missing window times out with status 1" test "$(wine "$DRIVER" wait "No Such Window" 300 >/dev/null 2>&1; echo $?)" = 1
