#!/usr/bin/env bash
# The installer's dialogs under Wine, one at a time in morvinta_dialog_probe,
# driven by wdriver, with the native loopback test server as the download
# and slide server and as the analytics sink (it records every request):
# - the welcome dialog in English and in Spanish (LANG), its language switch,
#   the licence viewer, Cancel and Accept, with their page views;
# - the keyboard alone: Enter and Space as the dialog appears accept nothing,
#   Tab to Accept and Enter accept, Esc and Alt+F4 ask the cancel question;
# - the already-installed and the conflict dialogs;
# - the download dialog: status line and bar, a size-less download, a final
#   failure, cancel answered No and Yes, slides in list order or the
#   built-in picture, and the cancel question while the server stalls and
#   while attempts are retried;
# - the names a screen reader reads (the Accept button's, the language box's
#   hidden label) and the licence viewer's icon;
# - the window shown while the product installer runs, in both languages;
# - the licence viewer under a high-contrast scheme;
# - screenshots of every dialog in both languages under build/screenshots
#   (./dev screenshots copies README's pictures from there).
set -u
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"

PROBE="$MORVINTA_BUILD_WIN32/tests/morvinta_dialog_probe.exe"
DRIVER="$MORVINTA_DRIVER"
SERVER="$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server"
SHOTS="$MORVINTA_ROOT/build/screenshots"
mkdir -p "$SHOTS"

source "$MORVINTA_ROOT/tools/test-server.sh"
served=$(mktemp -d "${WB_DIR:-/tmp}/dialogs-served.XXXXXX")
server_out="$served.out"
probe_out="$served.probe"
probe_trace="$served.trace"
stop_server() {
  ts_stop
  rm -rf "$served" "$server_out" "$probe_out" "$probe_trace"
}
trap stop_server EXIT

PIXEL='{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}'
echo "{\"rules\": [$PIXEL]}" >"$served/sink-rules.json"
if ! ts_start "$SERVER" "$server_out" --root "$served" --rules "$served/sink-rules.json"; then
  fail "test server started"
  cat "$server_out"
  exit 1
fi
URL="http://127.0.0.1:$TS_PORT"

# ---------------------------------------------------------------- helpers

# Back to the sink rule alone (plus RULES...), with an empty record.
reset_server() {  # [RULE...]
  curl -s -o /dev/null -d "" "$URL/_control/reset"
  local rules="$PIXEL" r
  for r in "$@"; do rules="$rules, $r"; done
  curl -s -o /dev/null --data-binary "{\"rules\": [$rules]}" "$URL/_control/rules"
}
# The page paths the sink recorded, without the installer's suffix, one a line.
pages() { curl -s "$URL/_control/requests" | ir_page_views; }
count_page() { pages | grep -cx -- "$1"; }
count_prefix() { pages | grep -c -- "^$1"; }
# Starts the probe in the background; LANG_FOR and the arguments. Its trace
# goes to probe_trace.
start_probe() {  # LOCALE ARGS...
  local locale=$1; shift
  LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" WINEDEBUG=+debugstr wine "$PROBE" "$@" >"$probe_out" 2>"$probe_trace" &
  PROBE_PID=$!
}
# Waits up to 30 s for the probe to end; prints its output.
probe_result() {
  local i
  for i in $(seq 300); do kill -0 "$PROBE_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$PROBE_PID" 2>/dev/null; then
    kill "$PROBE_PID" 2>/dev/null
    echo "probe still running"
  fi
  wait "$PROBE_PID" 2>/dev/null
  tr -d '\r' <"$probe_out"
}
# The colour (#RRGGBB) at client point X Y of a screenshot of window TITLE.
colour_at() {  # TITLE X Y
  local shot="$served/colour.png"
  rm -f "$shot"
  drive shot "$1" "$shot" >/dev/null || return 1
  convert "$shot" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}
temp_dir_unix() { winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null; }
# The download's temporary files, "Mtmp" and eight hexadecimal digits.
temp_files() { find "$(temp_dir_unix)" -maxdepth 1 -iname 'Mtmp*' 2>/dev/null | wc -l; }
# Waits up to SECONDS for control ID of TITLE to show TEXT, compared here
# (wdriver's own "until" gets its arguments in the ANSI code page); says what
# the control showed instead.
wait_text() {  # TITLE ID TEXT SECONDS
  local end=$(($(date +%s) + $4)) now=""
  while [ "$(date +%s)" -lt "$end" ]; do
    now=$(drive text "$1" "$2")
    [ "$now" == "$3" ] && return 0
    sleep 0.2
  done
  echo "control $2 of \"$1\" shows [$now], not [$3], after $4 s"
  return 1
}
# The caption of window TITLE shows the program's icon: the shield's own blue
# in the caption's left corner (WM_GETICON from another process gives none
# under Wine, although the caption draws the icon).
caption_icon() {  # TITLE
  local shot="$served/caption.png" n
  drive shot "$1" "$shot" >/dev/null || return 1
  n=$(convert "$shot" -crop 24x22+0+0 +repage -fill black +opaque '#2f7fb3' -fill white -opaque '#2f7fb3' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${n:-0}" -ge 20 ]
}
# The window's centre is within 2 pixels of the work area's.
centred() {  # TITLE
  local dx dy
  read -r dx dy <<<"$(drive place "$1")"
  [ -n "$dx" ] && [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}
# Centred across and three fifths of the free height down, to the pixel
# (integer division, as the window's own placement).
three_fifths_down() {  # TITLE
  local x y free_x free_y
  read -r x y free_x free_y <<<"$(drive corner "$1")"
  [ -n "$free_y" ] && [ "$x" -eq $((free_x / 2)) ] && [ "$y" -eq $((free_y * 3 / 5)) ]
}

EN_TITLE="Morvinta Installer"
ES_TITLE="Instalador de Morvinta"
EN_VIEWER="Morvinta End User License Agreement"
ES_VIEWER="Acuerdo de Licencia de Usuario Final de Morvinta"

# ---------------------------------------------------------------- welcome, English

reset_server
start_probe en_US welcome "$URL"
check "welcome (en): the dialog opens" drive wait "$EN_TITLE" 30000
check_eq "welcome (en): heading" "Congratulations, you are now installing Morvinta." "$(drive text "$EN_TITLE" 1018)"
check_eq "welcome (en): the language box shows English" "English" "$(drive text "$EN_TITLE" 1021)"
check_eq "welcome (en): Cancel button" "Cancel" "$(drive text "$EN_TITLE" 1014)"
# What a screen reader says: the Accept picture's words, the language box's
# hidden label.
check_eq "welcome (en): Accept's window text is its picture's words" "Accept and Install" "$(drive text "$EN_TITLE" 1010)"
check_eq "welcome (en): the language box's label" "Language" "$(drive text "$EN_TITLE" 1026)"
check_eq "welcome (en): the label is hidden" 0 "$(drive visible "$EN_TITLE" 1026)"
check "welcome (en): centred on the screen ($(drive place "$EN_TITLE"))" centred "$EN_TITLE"
check "welcome (en): in front" drive front "$EN_TITLE" 3000
# 414 dialog units at Tahoma's 6x13 base units, as on Windows at 96 DPI.
check_eq "welcome (en): 621 px wide" 621 "$(drive size "$EN_TITLE" | cut -d' ' -f1)"
sleep 0.5
drive shot "$EN_TITLE" "$SHOTS/welcome-en.png" >/dev/null

# The link opens one viewer; a second click while it is open opens none.
drive link "$EN_TITLE" 1009
check "viewer (en): the link opens the licence viewer" drive wait "$EN_VIEWER" 10000
check "viewer (en): it shows the licence" grep -q "SAMPLE LICENCE AGREEMENT" <<<"$(drive text "$EN_VIEWER" 1013)"
check "viewer (en): three fifths down ($(drive corner "$EN_VIEWER"))" three_fifths_down "$EN_VIEWER"
check "viewer (en): its caption shows the program's icon" caption_icon "$EN_VIEWER"
sleep 0.5
drive shot "$EN_VIEWER" "$SHOTS/viewer-en.png" >/dev/null
drive link "$EN_TITLE" 1009
# Posted after the click to the same thread, so handled after it: a viewer the
# click opened would be there when this close has been handled.
drive close "$EN_VIEWER"
check "viewer (en): a second click opened no second viewer (one close ends it)" drive gone "$EN_VIEWER" 5000
check_eq "viewer (en): one /eula-viewed while it was open" 1 "$(count_page /eula-viewed)"
drive link "$EN_TITLE" 1009
check "viewer (en): after closing, the link opens a new one" drive wait "$EN_VIEWER" 10000
sleep 0.5
check_eq "viewer (en): a second /eula-viewed" 2 "$(count_page /eula-viewed)"
drive key "$EN_VIEWER" escape
check "viewer (en): Esc closes it" drive gone "$EN_VIEWER" 5000

# Switch to Spanish and back.
drive select "$EN_TITLE" 1021 1
check "welcome: switched to Spanish, the title follows" drive wait "$ES_TITLE" 5000
check_eq "welcome: Spanish heading" "Felicidades, está usted instalando Morvinta." "$(drive text "$ES_TITLE" 1018)"
check_eq "welcome: Spanish Cancel" "Cancelar" "$(drive text "$ES_TITLE" 1014)"
check_eq "welcome: Spanish Accept's window text" "Aceptar e instalar" "$(drive text "$ES_TITLE" 1010)"
check_eq "welcome: Spanish label of the language box" "Idioma" "$(drive text "$ES_TITLE" 1026)"
drive select "$ES_TITLE" 1021 0
check "welcome: back to English" drive wait "$EN_TITLE" 5000
check_eq "welcome: English heading again" "Congratulations, you are now installing Morvinta." "$(drive text "$EN_TITLE" 1018)"

# Cancel answered No, then Yes.
drive click "$EN_TITLE" 1014
check_eq "welcome: Cancel asks its question" "This will terminate the installation. Are you sure?" \
  "$(drive msgbox "$EN_TITLE" 5000)"
check_eq "welcome: the question's focused button is No" no "$(drive boxfocus "$EN_TITLE" 5000)"
drive answer "$EN_TITLE" no
sleep 0.5
check "welcome: No leaves the dialog open" drive wait "$EN_TITLE" 2000
drive click "$EN_TITLE" 1014
drive msgbox "$EN_TITLE" 5000 >/dev/null
drive answer "$EN_TITLE" yes
check "welcome: Yes closes it" drive gone "$EN_TITLE" 5000
check_eq "welcome: Run returned -1" "result=-1 browsing=0 search=0" "$(probe_result)"
check_eq "welcome: /eula-start once" 1 "$(count_page /eula-start)"
check_eq "welcome: /switch-language/en-es once" 1 "$(count_page /switch-language/en-es)"
check_eq "welcome: /switch-language/es-en once" 1 "$(count_page /switch-language/es-en)"
check_eq "welcome: /eula-cancel once" 1 "$(count_page /eula-cancel)"
check_eq "welcome: no accept" 0 "$(count_prefix /eula-accept)"

# Accept.
reset_server
start_probe en_US welcome "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive click "$EN_TITLE" 1010
check "welcome: Accept closes the dialog" drive gone "$EN_TITLE" 5000
check_eq "welcome: Accept returns 0 with both options off" "result=0 browsing=0 search=0" "$(probe_result)"
check_eq "welcome: /eula-accept/0/0/en" 1 "$(count_page /eula-accept/0/0/en)"

# Accept while the viewer is open: the viewer closes as the dialog ends.
reset_server
start_probe en_US welcome "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive link "$EN_TITLE" 1009
drive wait "$EN_VIEWER" 10000 >/dev/null
drive click "$EN_TITLE" 1010
check "welcome: Accept with the viewer open ends both" drive gone "$EN_VIEWER" 5000
check_eq "welcome: accepted with the viewer open" "result=0 browsing=0 search=0" "$(probe_result)"

# The keyboard alone. The focus starts on the language box and Accept is no
# default button: Enter and Space pressed as the dialog appears accept
# nothing. Esc and Alt+F4 ask the question; Tab goes through the controls in
# template order (language box, link, Accept, Cancel, language box); Enter
# presses the focused button and opens the viewer from the link.
QUESTION="This will terminate the installation. Are you sure?"
reset_server
start_probe en_US welcome "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive key "$EN_TITLE" return
drive key "$EN_TITLE" space
drive key "$EN_TITLE" return
sleep 1
still_open() { kill -0 "$PROBE_PID" 2>/dev/null && drive wait "$EN_TITLE" 2000 >/dev/null; }
check "keyboard: Enter and Space as the dialog appears leave it open" still_open
check_eq "keyboard: they send no /eula-accept" 0 "$(count_prefix /eula-accept)"
check_eq "keyboard: the language box keeps its choice" "English" "$(drive text "$EN_TITLE" 1021)"
drive key "$EN_TITLE" escape
check_eq "keyboard: Esc asks the cancel question" "$QUESTION" "$(drive msgbox "$EN_TITLE" 5000)"
drive answer "$EN_TITLE" no
sleep 0.5
# Alt+F4 from the link: Wine's combo box keeps every Alt key to itself.
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" alt-f4
check_eq "keyboard: Alt+F4 asks it too" "$QUESTION" "$(drive msgbox "$EN_TITLE" 5000)"
drive answer "$EN_TITLE" no
sleep 0.5
drive key "$EN_TITLE" return
check "keyboard: Tab from the language box reached the link, Enter opens the viewer" drive wait "$EN_VIEWER" 10000
drive key "$EN_VIEWER" escape
check "keyboard: Esc closes the viewer" drive gone "$EN_VIEWER" 5000
sleep 0.5
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" return
check_eq "keyboard: two Tabs on, Enter presses Cancel" "$QUESTION" "$(drive msgbox "$EN_TITLE" 5000)"
drive answer "$EN_TITLE" no
sleep 0.5
check_eq "keyboard: still no /eula-accept" 0 "$(count_prefix /eula-accept)"
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" tab
drive key "$EN_TITLE" return
check "keyboard: Tab round to Accept, Enter presses it" drive gone "$EN_TITLE" 5000
check_eq "keyboard: accepted" "result=0 browsing=0 search=0" "$(probe_result)"
check_eq "keyboard: one /eula-accept/0/0/en" 1 "$(count_page /eula-accept/0/0/en)"

# ---------------------------------------------------------------- welcome, Spanish

reset_server
start_probe es_ES welcome "$URL"
check "welcome (es): the dialog opens in Spanish" drive wait "$ES_TITLE" 30000
check_eq "welcome (es): the language box shows Español" "Español" "$(drive text "$ES_TITLE" 1021)"
check_eq "welcome (es): heading" "Felicidades, está usted instalando Morvinta." "$(drive text "$ES_TITLE" 1018)"
check_eq "welcome (es): Accept's window text is its picture's words" "Aceptar e instalar" "$(drive text "$ES_TITLE" 1010)"
sleep 0.5
drive shot "$ES_TITLE" "$SHOTS/welcome-es.png" >/dev/null
drive link "$ES_TITLE" 1009
check "viewer (es): the licence viewer opens in Spanish" drive wait "$ES_VIEWER" 10000
sleep 0.5
drive shot "$ES_VIEWER" "$SHOTS/viewer-es.png" >/dev/null
drive close "$ES_VIEWER"
drive gone "$ES_VIEWER" 5000 >/dev/null
drive select "$ES_TITLE" 1021 0
check "welcome (es): switched to English" drive wait "$EN_TITLE" 5000
drive click "$EN_TITLE" 1010
drive gone "$EN_TITLE" 5000 >/dev/null
check_eq "welcome (es): accepted after the switch" "result=0 browsing=0 search=0" "$(probe_result)"
check_eq "welcome (es): /switch-language/es-en" 1 "$(count_page /switch-language/es-en)"
check_eq "welcome (es): the accept carries the new language" 1 "$(count_page /eula-accept/0/0/en)"

# ---------------------------------------------------------------- already installed

for locale in en_US es_ES; do
  lang=${locale%_*}
  title=$EN_TITLE
  [ "$lang" = es ] && title=$ES_TITLE
  start_probe "$locale" installed "$URL"
  check "installed ($lang): the dialog opens" drive wait "$title" 30000
  check "installed ($lang): centred" centred "$title"
  check "installed ($lang): in front" drive front "$title" 3000
  advice=$(drive text "$title" 1005)
  check_eq "installed ($lang): the support line is empty" "" "$(drive text "$title" 1024)"
  if [ "$lang" = en ]; then
    check_eq "installed (en): heading" "Morvinta is already installed on this device" "$(drive text "$title" 1018)"
    check "installed (en): the repair advice has no link" test "${advice/<a>/}" = "$advice"
    check_eq "installed (en): Repair button" "Repair" "$(drive text "$title" 1023)"
  else
    check_eq "installed (es): heading" "¡Ups! Morvinta ya está instalado en este dispositivo" "$(drive text "$title" 1018)"
    check "installed (es): the advice links 'Desinstalar un programa'" grep -qF "<a>Desinstalar un programa</a>" <<<"$advice"
    check_eq "installed (es): Repair button" "Reparar" "$(drive text "$title" 1023)"
    # The link opens the system's list of installed programs (Wine's, in Spanish).
    drive link "$title" 1005
    check "installed (es): the link opens the list of installed programs" drive wait "Agregar/Quitar Programas" 20000
    drive close "Agregar/Quitar Programas"
    drive gone "Agregar/Quitar Programas" 10000 >/dev/null
  fi
  sleep 0.5
  drive shot "$title" "$SHOTS/installed-$lang.png" >/dev/null
  drive click "$title" 1023
  check "installed ($lang): Repair closes the dialog" drive gone "$title" 5000
  check_eq "installed ($lang): Repair chosen" "result=0 repair=1" "$(probe_result)"
done

start_probe en_US installed "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive close "$EN_TITLE"
check "installed: the close box closes the dialog" drive gone "$EN_TITLE" 5000
check_eq "installed: the close box chooses no repair" "result=0 repair=0" "$(probe_result)"

start_probe en_US installed "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive key "$EN_TITLE" return
check "installed: Enter presses Repair" drive gone "$EN_TITLE" 5000
check_eq "installed: Enter chose the repair" "result=0 repair=1" "$(probe_result)"

# ---------------------------------------------------------------- conflict

reset_server
start_probe en_US conflict "$URL" "Panda Security" Windows
check "conflict (en): the dialog opens" drive wait "$EN_TITLE" 30000
check "conflict (en): centred" centred "$EN_TITLE"
check "conflict (en): in front" drive front "$EN_TITLE" 3000
check_eq "conflict (en): heading" "Oops! Morvinta can't be installed due to a conflict with Panda Security" \
  "$(drive text "$EN_TITLE" 1018)"
# "&&" in a static control without the no-prefix style shows as one "&".
check_eq "conflict (en): body" "We have detected you're running Windows with Panda Security software. Unfortunately, and only on Windows, Morvinta && Panda Security are not yet compatible. We are working on a solution." \
  "$(drive text "$EN_TITLE" 1007)"
check_eq "conflict (en): advice" "In the meantime, if you really want to use Morvinta we recommend that you replace Panda Security with another anti-virus software." \
  "$(drive text "$EN_TITLE" 1005)"
check "conflict (en): the help line carries its link" grep -qF "For further information and support you can visit: <a>" <<<"$(drive text "$EN_TITLE" 1024)"
check_eq "conflict (en): Close button" "Close" "$(drive text "$EN_TITLE" 1023)"
sleep 0.5
drive shot "$EN_TITLE" "$SHOTS/conflict-en.png" >/dev/null
drive click "$EN_TITLE" 1023
check "conflict (en): Close ends it" drive gone "$EN_TITLE" 5000
check_eq "conflict (en): the probe returned" "closed" "$(probe_result)"
check_eq "conflict (en): the page view names the product, blank included" 1 \
  "$(count_page "/downloader-notcompatible-installer/Panda Security")"

reset_server
start_probe es_ES conflict "$URL" BullGuard "Windows 8"
check "conflict (es): the dialog opens" drive wait "$ES_TITLE" 30000
body=$(drive text "$ES_TITLE" 1007)
check_eq "conflict (es): the body names Windows 8 twice" 2 "$(grep -o "Windows 8" <<<"$body" | wc -l)"
check_eq "conflict (es): Close button" "Cerrar" "$(drive text "$ES_TITLE" 1023)"
sleep 0.5
drive shot "$ES_TITLE" "$SHOTS/conflict-es.png" >/dev/null
drive close "$ES_TITLE"
check "conflict (es): the close box ends it" drive gone "$ES_TITLE" 5000
probe_result >/dev/null
check_eq "conflict (es): the page view" 1 "$(count_page /downloader-notcompatible-installer/BullGuard)"

# ---------------------------------------------------------------- download

mkdir -p "$served/download" "$served/slides"
head -c 3000000 /dev/urandom >"$served/download/installer-160"
# The English list names three slides, the Spanish list three others, each in
# colours of its own, so that a dialog showing the wrong list's slides shows.
make_slide() {  # NAME COLOUR LABEL
  convert -size 621x388 "xc:#$2" -font DejaVu-Sans -pointsize 72 -fill white -gravity center \
    -annotate 0 "$3" "$served/slides/$1.png" 2>/dev/null || convert -size 621x388 "xc:#$2" "$served/slides/$1.png"
}
en_colours=(c00000 00a000 0000c0)
es_colours=(c0c000 00a0a0 a000a0)
for i in 0 1 2; do
  make_slide "en$i" "${en_colours[$i]}" "Slide $((i + 1))"
  make_slide "es$i" "${es_colours[$i]}" "Diapositiva $((i + 1))"
done
for lang in en es; do
  mkdir -p "$served/marketing/3/probe/$lang"
  printf '[SCREENSHOTS]\r\nNumScreenshots=3\r\nScreenshotInterval=1\r\n' >"$served/marketing/3/probe/$lang/wf.ini"
  for i in 0 1 2; do echo "Screenshot$i=$URL/slides/$lang$i.png" >>"$served/marketing/3/probe/$lang/wf.ini"; done
done
INSTALLER_PATH='"path": "/download/installer-160"'
# After a completed download's box: OK, then the window's cancel question,
# answered Yes.
end_download() {
  drive answer "$EN_TITLE" ok
  sleep 0.3
  drive close "$EN_TITLE"
  drive msgbox "$EN_TITLE" 5000 >/dev/null
  drive answer "$EN_TITLE" yes
  drive gone "$EN_TITLE" 5000 >/dev/null
}
# The pictures the dialog has painted so far, from the test build's trace
# ("slide shown: N" each time the picture changes): a letter each, D for the
# built-in picture and the LETTERS' Nth for slide N.
slides_shown() {  # LETTERS (one per slide of the list: RGB, YCM)
  local line letters=$1 seq=""
  while IFS= read -r line; do
    case "$line" in
      built-in) seq="${seq}D" ;;
      [0-9]*) seq="$seq${letters:line:1}" ;;
    esac
  done < <(tr -d '\r' <"$probe_trace" | sed -n 's/.*slide shown: \(built-in\|[0-9]*\).*/\1/p')
  echo "$seq"
}

# A download with a size: the first text at once, the start (the answer is
# held back for a second so that a tick shows it), the percent rising.
reset_server "{$INSTALLER_PATH, \"header_delay_ms\": 1000, \"chunk_bytes\": 65536, \"chunk_delay_ms\": 60}"
drive watch "$EN_TITLE" 1002 30000 >"$served/status.txt" &
watcher=$!
start_probe en_US download "$URL" probe
box=$(drive msgbox "$EN_TITLE" 30000)
end_download
wait "$watcher"
status=$(cat "$served/status.txt")
check_eq "download: the status line opens with text 182" "Initializing download" "$(head -n 1 <<<"$status")"
check "download: then text 194" grep -qx "Starting download ..." <<<"$status"
check "download: then the percent received" grep -qxE "Downloading the latest available components\. [0-9]+% received" <<<"$status"
percents=$(sed -n 's/^Downloading the latest available components\. \([0-9]*\)% received$/\1/p' <<<"$status" | tr '\n' ' ')
check "download: the percent only rises, to 90 or more before the window closes ($percents)" \
  awk -v p="$percents" 'BEGIN {n = split(p, a, " "); for (i = 2; i <= n; i++) if (a[i] + 0 < a[i - 1] + 0) exit 1; exit !(n > 0 && a[n] >= 90)}'
check "download: the completed download is verified (text 184)" \
  grep -qx "Download successful. Verifying signature ..." <<<"$status"
# The probe starts no package download: the completion stops at the package
# test, and the window stays open until the user cancels.
check_eq "download: without the package, box 188" "Download failed" "$box"
check_eq "download: the window stayed open after the box, then closed through its question" "result=0
destroyed" "$(probe_result)"
check_eq "download: the package's failure page view, in kibibytes" 1 \
  "$(pages | grep -cE '^/download-failed-mpk/[0-9]+\.[0-9]{2}/2929/2929$')"
rm -rf "$(temp_dir_unix)"/Mtmp*

# Without a size: megabytes.
reset_server "{$INSTALLER_PATH, \"chunked\": true, \"chunk_bytes\": 65536, \"chunk_delay_ms\": 60}"
drive watch "$EN_TITLE" 1002 30000 >"$served/status.txt" &
watcher=$!
start_probe en_US download "$URL" probe
drive msgbox "$EN_TITLE" 30000 >/dev/null
end_download
wait "$watcher"
check "download without a size: the megabytes received" \
  grep -qxE "Downloading the latest available components\. [0-9]+\.[0-9]{2} MB received" "$served/status.txt"
probe_result >/dev/null
rm -rf "$(temp_dir_unix)"/Mtmp*

# Slides in list order while the server stalls; the cancel question at once;
# No goes on, Yes ends the download and leaves no temporary file.
reset_server "{$INSTALLER_PATH, \"stall_after\": 200000, \"stall_ms\": 60000}"
before=$(temp_files)
start_probe en_US download "$URL" probe
drive wait "$EN_TITLE" 30000 >/dev/null
check "download: centred" centred "$EN_TITLE"
check "download: in front" drive front "$EN_TITLE" 3000
sleep 6
seq=$(slides_shown RGB)
check "download: the built-in picture, then the slides in list order ($seq)" grep -qE '^DRGB(RGB)*R?G?$' <<<"$seq"
colour_at "$EN_TITLE" 40 60 >/dev/null
rm -f "$SHOTS/download-en.png"
check "download: the screenshot" drive shot "$EN_TITLE" "$SHOTS/download-en.png"
check_eq "download: 621 px wide" 621 "$(drive size "$EN_TITLE" | cut -d' ' -f1)"
pixel() { convert "$SHOTS/download-en.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6; }
left=$(pixel 10 60)
check "download: the slide's left edge is read ($left)" grep -qxE '[0-9A-F]{6}' <<<"$left"
check_eq "download: the slide fills the width (left and right edge alike)" "$left" "$(pixel 615 60)"
start=$(date +%s%N)
drive key "$EN_TITLE" escape
question=$(drive msgbox "$EN_TITLE" 5000)
took=$(elapsed_ms "$start")
check_eq "download: Esc asks the cancel question" "This will terminate the download. Are you sure?" "$question"
# At once: well before the 60-s stall ends, with room for two Wine program
# starts on a loaded machine.
check "download: it appears at once while the server stalls (${took} ms)" test "$took" -lt 10000
# No is the default: a stray Enter after the Esc goes on with the download.
check_eq "download: the question's focused button is No" no "$(drive boxfocus "$EN_TITLE" 5000)"
drive key "$EN_TITLE" return
sleep 0.5
check "download: No leaves the window open" drive wait "$EN_TITLE" 2000
check_eq "download: no cancel page view after No" 0 "$(count_prefix /download-cancel/)"
drive key "$EN_TITLE" alt-f4
check_eq "download: Alt+F4 asks it too" "This will terminate the download. Are you sure?" "$(drive msgbox "$EN_TITLE" 5000)"
start=$(date +%s%N)
drive answer "$EN_TITLE" yes
drive gone "$EN_TITLE" 5000 >/dev/null
took=$(elapsed_ms "$start")
check "download: Yes closes the window at once although the transfer stalls (${took} ms)" test "$took" -lt 10000
check_eq "download: the object is destroyed" "result=0
destroyed" "$(probe_result)"
cancel=$(pages | grep '^/download-cancel/')
check "download: one cancel page view with byte counts ($cancel)" one_match '/download-cancel/[0-9]+\.[0-9]{2}/[0-9]{5,}/3000000' "$cancel"
check_eq "download: no temporary Mtmp file left" "$before" "$(temp_files)"

# No slide list: the built-in picture for the whole run.
reset_server "{$INSTALLER_PATH, \"stall_after\": 100000, \"stall_ms\": 60000}"
start_probe en_US download "$URL" nolist
drive wait "$EN_TITLE" 30000 >/dev/null
sleep 5
check_eq "download without a slide list: the built-in picture throughout" D "$(slides_shown RGB)"
drive close "$EN_TITLE"
drive msgbox "$EN_TITLE" 5000 >/dev/null
drive answer "$EN_TITLE" yes
probe_result >/dev/null

# Every attempt dropped (each answer held back for twelve seconds, so that a
# tick shows text 195): retried with text 189 and 195; the cancel question
# appears at once during the attempts and the pauses between them: within
# 2 s (two Wine program starts, about 0.2 s on a quiet machine), where a
# question that waited for the attempt's end would take 6 s on average.
reset_server "{$INSTALLER_PATH, \"header_delay_ms\": 12000, \"drop_after\": 0}"
# The watcher runs until the window closes, writing each line as it comes
# (straight to the file: a filter between would hold them back); the checks go
# on once both texts have shown, however late the first attempt started. Text
# 189 shows only during a pause between attempts, which a tick of the status
# line may miss while the pauses are short; they grow from 100 ms.
wine "$DRIVER" watch "$EN_TITLE" 1002 90000 >"$served/status.raw" 2>/dev/null &
watcher=$!
start_probe en_US download "$URL" probe
seen_retry_texts() {
  tr -d '\r' <"$served/status.raw" >"$served/status.txt"
  grep -qx "Download failed. Retrying..." "$served/status.txt" && grep -qx "Resuming download ..." "$served/status.txt"
}
for _ in $(seq 600); do seen_retry_texts && break; sleep 0.1; done
seen_retry_texts
check "download retried: text 189" grep -qx "Download failed. Retrying..." "$served/status.txt"
check "download retried: text 195" grep -qx "Resuming download ..." "$served/status.txt"
for round in 1 2 3; do
  start=$(date +%s%N)
  drive close "$EN_TITLE"
  question=$(drive msgbox "$EN_TITLE" 5000)
  took=$(elapsed_ms "$start")
  check "download retried: the question appears at once, round $round (${took} ms)" \
    test "$took" -lt 2000 -a "$question" = "This will terminate the download. Are you sure?"
  drive answer "$EN_TITLE" no
  sleep 0.3
done
check_eq "download retried: no failure box among the retries" 0 "$(count_prefix /download-failed/)"
drive close "$EN_TITLE"
drive msgbox "$EN_TITLE" 5000 >/dev/null
drive answer "$EN_TITLE" yes
check "download retried: Yes ends it" drive gone "$EN_TITLE" 5000
probe_result >/dev/null
wait "$watcher"
check_eq "download retried: no temporary file left" "$before" "$(temp_files)"

# A final failure: the disk fills up (a 256 KiB tmpfs as the temporary
# folder). One page view in kibibytes, one box, then the window closes.
set_temp() {  # WINDOWS_PATH
  wine reg add 'HKCU\Environment' /v TEMP /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /d "$1" /f >/dev/null 2>&1
}
saved_temp=$(wine reg query 'HKCU\Environment' /v TEMP 2>/dev/null | tr -d '\r' | awk '$1 == "TEMP" {print $3}')
small="$served/small-disk"
mkdir -p "$small"
if mount -t tmpfs -o size=262144 tmpfs "$small" 2>/dev/null; then
  reset_server "{$INSTALLER_PATH}"
  set_temp "$(winepath -w "$small" 2>/dev/null)"
  start_probe en_US download "$URL" nolist
  box=$(drive msgbox "$EN_TITLE" 30000)
  check_eq "download failed: the box" "Unable to start the download: Download failed" "$box"
  start=$(date +%s%N)
  drive answer "$EN_TITLE" ok
  drive gone "$EN_TITLE" 10000 >/dev/null
  gone=$?
  took=$(elapsed_ms "$start")
  check "download failed: the window closes after the box (${took} ms)" test "$gone" -eq 0
  probe_result >/dev/null
  failed=$(pages | grep '^/download-failed/')
  check "download failed: one page view in kibibytes ($failed)" one_match '/download-failed/[0-9]+\.[0-9]{2}/[1-9][0-9]*/2929' "$failed"
  set_temp "$saved_temp"
  umount "$small"
else
  echo "disk-full failure skipped: no tmpfs mount (not root)"
fi
# No temporary folder at all: the same box, nothing received.
reset_server "{$INSTALLER_PATH}"
set_temp 'C:\no-such-folder'
start_probe en_US download "$URL" nolist
check_eq "download without a temporary folder: the box" "Unable to start the download: Download failed" \
  "$(drive msgbox "$EN_TITLE" 30000)"
drive answer "$EN_TITLE" ok
drive gone "$EN_TITLE" 5000 >/dev/null
probe_result >/dev/null
check_eq "download without a temporary folder: the page view" 1 "$(pages | grep -cE '^/download-failed/[0-9]+\.[0-9]{2}/0/0$')"
# The window closes after the failure's box has begun but before the box's
# window exists (the test switch holds it there): the box closes by itself
# as it appears, and the window goes without an answer to it.
reset_server "{$INSTALLER_PATH}"
held="$served/held-box.txt"
MORVINTA_TEST_HOLD_BOX=1 WINEDEBUG=+debugstr LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
  wine "$PROBE" download "$URL" nolist >"$probe_out" 2>"$held" &
PROBE_PID=$!
for _ in $(seq 300); do grep -q 'worker box: held' "$held" && break; sleep 0.1; done
check "box held: the failure's box is held before it appears" grep -q 'worker box: held' "$held"
drive close "$EN_TITLE"
drive answer "$EN_TITLE" yes
check_eq "box held: the program ends without an answer to the box" "result=0
destroyed" "$(probe_result)"
check "box held: the box closed itself as it appeared" grep -q 'worker box: closed as it appeared' "$held"
set_temp "$saved_temp"

# Spanish: the texts and the slides of the Spanish list.
reset_server "{$INSTALLER_PATH, \"stall_after\": 200000, \"stall_ms\": 60000}"
start_probe es_ES download "$URL" probe
check "download (es): the dialog opens in Spanish" drive wait "$ES_TITLE" 30000
# The stall comes at 200000 of 3000000 bytes: 7% once the status line has caught up.
es_percent="Descargando los componentes más recientes. 7% descargado"
check "download (es): the percent in Spanish" wait_text "$ES_TITLE" 1002 "$es_percent" 30
sleep 3
seq=$(slides_shown YCM)
# The built-in picture, then Spanish slides only, each followed by the next in
# the list.
spanish_order() {  # SEQ
  [[ "$1" =~ ^D*([YCM]+)$ ]] || return 1
  local slides=${BASH_REMATCH[1]} i
  for ((i = 1; i < ${#slides}; i++)); do
    case "${slides:i-1:2}" in YC | CM | MY) ;; *) return 1 ;; esac
  done
}
check "download (es): the slides of the Spanish list, in its order ($seq)" spanish_order "$seq"
drive shot "$ES_TITLE" "$SHOTS/download-es.png" >/dev/null
drive close "$ES_TITLE"
check_eq "download (es): the cancel question in Spanish" "Esto cancelará la descarga. ¿Está seguro?" "$(drive msgbox "$ES_TITLE" 5000)"
drive answer "$ES_TITLE" yes
probe_result >/dev/null

# The amount and time-left line under the status of a throttled download
# (about 320 KiB/s), in both languages: the amount at once, the time left once
# the rate has settled.
for lang in en es; do
  title=$EN_TITLE locale=en_US amount='[0-9]+\.[0-9] of 2\.9 MB' left='about [0-9]+ seconds left'
  if [ "$lang" = es ]; then
    title=$ES_TITLE locale=es_ES amount='[0-9]+,[0-9] de 2,9 MB' left='quedan unos [0-9]+ segundos'
  fi
  reset_server "{$INSTALLER_PATH, \"chunk_bytes\": 65536, \"chunk_delay_ms\": 200}"
  drive watch "$title" 1025 20000 >"$served/detail.txt" &
  watcher=$!
  start_probe "$locale" download "$URL" probe
  drive wait "$title" 30000 >/dev/null
  for _ in $(seq 100); do grep -qE "^$amount, $left$" <<<"$(drive text "$title" 1025)" && break; sleep 0.1; done
  drive shot "$title" "$SHOTS/download-time-left-$lang.png" >/dev/null
  drive close "$title"
  drive msgbox "$title" 5000 >/dev/null
  drive answer "$title" yes
  probe_result >/dev/null
  wait "$watcher"
  check "time left ($lang): the amount of the total first" grep -qE "^$amount$" "$served/detail.txt"
  check "time left ($lang): then the time left, once the rate settled" grep -qE "^$amount, $left$" "$served/detail.txt"
  check "time left ($lang): never a time before the amount" bash -c "! head -n 2 '$served/detail.txt' | grep -q ', '"
  rm -f "$(temp_dir_unix)"/Mtmp*
done

# ---------------------------------------------------------------- installing

# The window shown while the product installer runs (a timer stands in for
# the installer's process here; tests/wine/end-to-end.sh has the real one):
# its texts in both languages, a marquee bar, Esc and a close ask nothing and
# close nothing, and it closes by itself when the process ends.
for lang in en es; do
  title="Installing Morvinta" locale=en_US text="Morvinta is being installed. This takes a few minutes; this window closes by itself when it is done."
  if [ "$lang" = es ]; then
    title="Instalando Morvinta" locale=es_ES text="Morvinta se está instalando. Tardará unos minutos; esta ventana se cerrará sola al terminar."
  fi
  start=$(date +%s%N)
  start_probe "$locale" installing 8000
  check "installing ($lang): the window opens" drive wait "$title" 30000
  check_eq "installing ($lang): its text" "$text" "$(drive text "$title" 1002)"
  check "installing ($lang): centred" centred "$title"
  check "installing ($lang): in front" drive front "$title" 3000
  drive key "$title" escape
  drive close "$title"
  sleep 0.5
  check "installing ($lang): Esc and a close leave it open" drive wait "$title" 1000
  drive shot "$title" "$SHOTS/installing-$lang.png" >/dev/null
  sleep 0.3
  drive shot "$title" "$served/installing-later.png" >/dev/null
  moved=$(compare -metric AE "$SHOTS/installing-$lang.png" "$served/installing-later.png" null: 2>&1)
  check "installing ($lang): the marquee moves ($moved pixels changed in 0.3 s)" test "${moved%% *}" -gt 0 2>/dev/null
  check "installing ($lang): it closes when the process ends" drive gone "$title" 30000
  check_eq "installing ($lang): and the wait returns" "ended" "$(probe_result)"
  took=$(elapsed_ms "$start")
  check "installing ($lang): not before the process ended (${took} ms)" test "$took" -ge 8000
done

# ---------------------------------------------------------------- high contrast

# The licence under a high-contrast scheme (white text on black windows): the
# headings and the text take the scheme's text colour, so the document shows
# no colour of its own and its title is bright.
colour_key='HKCU\Control Panel\Colors'
colour_of() { wine reg query "$colour_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"; }
old_window=$(colour_of Window) old_text=$(colour_of WindowText)
wine reg add "$colour_key" /v Window /d "0 0 0" /f >/dev/null 2>&1
wine reg add "$colour_key" /v WindowText /d "255 255 255" /f >/dev/null 2>&1
start_probe en_US welcome "$URL"
drive wait "$EN_TITLE" 30000 >/dev/null
drive link "$EN_TITLE" 1009
check "high contrast: the viewer opens" drive wait "$EN_VIEWER" 10000
sleep 0.5
drive shot "$EN_VIEWER" "$SHOTS/viewer-high-contrast-en.png" >/dev/null
# The text area without its frame, caption and scroll bar.
convert "$SHOTS/viewer-high-contrast-en.png" -crop 700x300+8+30 +repage "$served/licence.png" 2>/dev/null
coloured=$(convert "$served/licence.png" -fx 'max(abs(r-g),max(abs(g-b),abs(r-b)))>0.08' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
check_eq "high contrast: no pixel of the licence has a colour of its own" 0 "$coloured"
bright=$(convert "$served/licence.png" -crop 700x24+0+0 +repage -colorspace Gray -threshold 75% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
check "high contrast: the title is drawn bright on black ($bright bright pixels)" test "${bright:-0}" -gt 200
drive close "$EN_VIEWER"
drive gone "$EN_VIEWER" 5000 >/dev/null
drive close "$EN_TITLE"
drive msgbox "$EN_TITLE" 5000 >/dev/null
drive answer "$EN_TITLE" yes
probe_result >/dev/null
restore_colour() {  # NAME VALUE: as it was, or no value when there was none
  if [ -n "$2" ]; then wine reg add "$colour_key" /v "$1" /d "$2" /f >/dev/null 2>&1
  else wine reg delete "$colour_key" /v "$1" /f >/dev/null 2>&1; fi
}
restore_colour Window "$old_window"
restore_colour WindowText "$old_text"
