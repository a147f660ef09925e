#!/usr/bin/env bash
# Every dialog (and the installing window) at 96, 120 and 144 dpi, in English
# and in Spanish: the probe's
# layout check (tests/ui/layout_check_win.h) finds no text cut by its control
# and no picture area left uncovered, the dialog is 621 pixels wide times
# the resolution, and a screenshot of each goes to build/screenshots/dpi.
# The licence viewer, opened from the welcome dialog: its text fills it.
set -u
source "$(dirname "$0")/lib.sh"

PROBE="$MORVINTA_BUILD_WIN32/tests/morvinta_dialog_probe.exe"
SHOTS="$MORVINTA_ROOT/build/screenshots/dpi"
rm -rf "$SHOTS" && mkdir -p "$SHOTS"

set_dpi() {  # DPI: read by every Wine process started after it
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 &&
    wine reg add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
restore() { set_dpi 96; stop_scenario_server; }

serve_scenario dialogs-dpi
trap restore EXIT
URL=$MORVINTA_TEST_SERVER_URL
PIXEL='{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}'
STALL='{"path": "/download/installer-160", "stall_after": 100000, "stall_ms": 60000}'
curl -s -o /dev/null --data-binary "{\"rules\": [$PIXEL, $STALL]}" "$URL/_control/rules"
# shellcheck disable=SC2154  # served: set by serve_scenario (lib.sh)
mkdir -p "$served/download" "$served/slides"
head -c 3000000 /dev/urandom >"$served/download/installer-160"
convert -size 621x388 "xc:#c00000" "$served/slides/red.png"
for lang in en es; do
  mkdir -p "$served/marketing/3/probe/$lang"
  printf '[SCREENSHOTS]\r\nNumScreenshots=1\r\nScreenshotInterval=1\r\nScreenshot0=%s/slides/red.png\r\n' "$URL" \
    >"$served/marketing/3/probe/$lang/wf.ini"
done

probe_out="$served/probe.out"
# Runs one dialog with the layout check, waits for the check's verdict and
# a screenshot, then closes it.
layout_of() {  # DPI LANG DIALOG ARGS...
  local dpi=$1 lang=$2 dialog=$3 title="Morvinta Installer" locale=en_US _ program checked=""
  shift 3
  [ "$lang" = es ] && title="Instalador de Morvinta" locale=es_ES
  program=$dialog
  if [ "$dialog" = viewer ]; then
    program=welcome checked="Morvinta End User License Agreement"
    [ "$lang" = es ] && checked="Acuerdo de Licencia de Usuario Final de Morvinta"
  fi
  MORVINTA_PROBE_LAYOUT=1 MORVINTA_PROBE_LAYOUT_WINDOW="$checked" MORVINTA_PROBE_SLIDE_COLOUR=c00000 \
    LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" wine "$PROBE" "$program" "$URL" "$@" >"$probe_out" 2>/dev/null &
  local pid=$!
  if [ -n "$checked" ]; then
    drive wait "$title" 30000 >/dev/null && drive link "$title" 1009 >/dev/null
  fi
  for _ in $(seq 400); do grep -q '^layout ' "$probe_out" && break; sleep 0.1; done
  # Once shown (the verdict comes as soon as the dialog has painted); a shot
  # that failed on a loaded machine is taken again.
  drive wait "${checked:-$title}" 10000 >/dev/null
  drive shot "${checked:-$title}" "$SHOTS/$dialog-$lang-$dpi.png" >/dev/null ||
    { sleep 0.5; drive shot "${checked:-$title}" "$SHOTS/$dialog-$lang-$dpi.png" >/dev/null; }
  [ -n "$checked" ] && drive close "$checked" && drive gone "$checked" 10000 >/dev/null
  drive close "$title"
  case "$program" in welcome | download) drive msgbox "$title" 5000 >/dev/null && drive answer "$title" yes ;; esac
  drive gone "$title" 10000 >/dev/null || kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  tr -d '\r' <"$probe_out" | grep -aE '^(layout|cut|uncovered) '
}

# The window shown while the product installer runs, which closes by itself
# (a timer stands in for the installer's process).
installing_layout() {  # DPI LANG
  local dpi=$1 lang=$2 title="Installing Morvinta" locale=en_US _
  [ "$lang" = es ] && title="Instalando Morvinta" locale=es_ES
  MORVINTA_PROBE_LAYOUT=1 LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" wine "$PROBE" installing 6000 \
    >"$probe_out" 2>/dev/null &
  local pid=$!
  for _ in $(seq 400); do grep -q '^layout ' "$probe_out" && break; sleep 0.1; done
  drive shot "$title" "$SHOTS/installing-$lang-$dpi.png" >/dev/null
  wait "$pid" 2>/dev/null
  tr -d '\r' <"$probe_out" | grep -E '^(layout|cut|uncovered) '
}

for dpi in 96 120 144; do
  set_dpi "$dpi" || { fail "LogPixels set to $dpi"; continue; }
  for lang in en es; do
    for dialog in welcome installed conflict download viewer; do
      args=()
      [ "$dialog" = conflict ] && args=("Panda Security" Windows)
      [ "$dialog" = download ] && args=(probe)
      found=$(layout_of "$dpi" "$lang" "$dialog" "${args[@]}")
      verdict=$(grep '^layout ' <<<"$found")
      read -r _ _ measured faults <<<"$verdict"
      check "$dialog ($lang, $dpi dpi): the layout was checked (${verdict:-no verdict})" \
        test "${measured:-0}" -ge 1
      check_eq "$dialog ($lang, $dpi dpi): no text cut, no picture area uncovered" "0" "${faults:-none}"
      grep -aE '^(cut|uncovered) ' <<<"$found" | sed 's/^/  /'
      # The window's width at 96 dpi is 621 pixels of client area and the
      # frame's 2 x 3; it grows with the resolution.
      shot_width=$(identify -format '%w' "$SHOTS/$dialog-$lang-$dpi.png" 2>/dev/null)
      [ "$dialog" = viewer ] && continue  # a window of its own width
      check_eq "$dialog ($lang, $dpi dpi): 621 pixels times the resolution across" \
        "$(( (621 * dpi + 48) / 96 + 6 ))" "${shot_width:-none}"
    done
    found=$(installing_layout "$dpi" "$lang")
    verdict=$(grep '^layout ' <<<"$found")
    read -r _ _ measured faults <<<"$verdict"
    check "installing ($lang, $dpi dpi): the layout was checked (${verdict:-no verdict})" test "${measured:-0}" -ge 1
    check_eq "installing ($lang, $dpi dpi): no text cut" "0" "${faults:-none}"
    grep -E '^(cut|uncovered) ' <<<"$found" | sed 's/^/  /'
  done
done
