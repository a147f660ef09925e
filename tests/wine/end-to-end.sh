#!/usr/bin/env bash
# The real, stamped installer (edition business) from start to end under Wine,
# driven by wdriver, against the test build's loopback servers: the download
# server with the signed test product installer, the package and the slides,
# the analytics sink and the report sink. Each run checks what the servers
# saw, the problem log, the installed state and the temporary folder:
# - a fresh install accepted by the keyboard, then a repair through the
#   already-installed dialog, then /exelang 3082 (Spanish, no dialog, repaired
#   without asking);
# - two starts at once (one dialog, one installer), and a start while a
#   closed first one still sends its page views;
# - a conflicting product (Panda by its product code, BullGuard by its key in
#   the 64-bit view): the conflict dialog and nothing downloaded;
# - cancel during the download; the cancel question open when the installer
#   is launched; an unsigned installer and one of another
#   publisher; a missing package; the installer refused (1603) and cancelled
#   (0xFFFFFFFF); an installer that never starts msiexec;
# - the download server stopped in the middle of a download, and unreachable;
# - a fresh install through a proxy of the user's settings, every server of
#   the test build down.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"

work="$WB_DIR/end-to-end"
panda="{2566F8A0-CDEA-48CE-8AA6-F40728CCC4EE}"
bullguard='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\BullGuard'
problem_log="$WINEPREFIX/drive_c/ProgramData/morvinta/Logs/problem.log"
cleanup() {
  ir_scenario_end
  wine reg delete "$bullguard" /reg:64 /f >/dev/null 2>&1
  [ -f "$work/panda.msi" ] && wine msiexec /x "$(winepath -w "$work/panda.msi")" /qn >/dev/null 2>&1
}
trap cleanup EXIT

ir_scenario_start "$work"
pass "the fixtures are made and the servers start"
not_installed() { ! ir_installed; }
check "the test product is not installed at the start" not_installed

# The run's folders are made in the Windows folder's Temp, never in %TEMP%.
TEMP_DIR=$(winepath -u 'C:\windows\temp' 2>/dev/null)
temp_files() { find "$TEMP_DIR" -maxdepth 1 -iname 'Mtmp*' 2>/dev/null | sort; }
log_lines() { if [ -f "$problem_log" ]; then wc -l <"$problem_log"; else echo 0; fi; }
new_log_lines() { [ -f "$problem_log" ] && tail -n +"$(($1 + 1))" "$problem_log" | tr -d '\r'; }
downloads() { ir_requests "$IR_DOWNLOAD" | python3 -c 'import json,sys; [print(json.loads(l)["path"]) for l in sys.stdin]'; }
commands() { [ -f "$IR_COMMANDS" ] && tr -d '\r' <"$IR_COMMANDS"; }
# The installer's, the package's and the log's paths on a command line, as
# Unix paths, in that order.
run_files() {  # LINE
  local path
  for path in "$(sed -n 's|^"\([^"]*\)".*|\1|p' <<<"$1")" "$(sed -n 's|.* MPK="\([^"]*\)".*|\1|p' <<<"$1")" \
    "$(sed -n 's|.*/L\*vx "\([^"]*\)".*|\1|p' <<<"$1")"; do
    winepath -u "$path" 2>/dev/null
  done
}
INSTALLER_PATH='"path": "/download/installer-160"'
SIGNATURE_BOX="Authenticity verification failed. The file might be damaged. Try running the installer again"

# Polls the status line until it shows TEXT.
wait_status() {  # TEXT [TIMEOUT_S]
  local end=$(($(date +%s) + ${2:-60}))
  while [ "$(date +%s)" -lt "$end" ]; do
    [ "$(ir_drive text "$IR_TITLE" 1002)" == "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The download dialog's cancel question, answered Yes.
cancel_download() {
  ir_drive key "$IR_TITLE" escape
  ir_drive msgbox "$IR_TITLE" 5000 >/dev/null || return 1
  ir_drive answer "$IR_TITLE" yes
}
# The status line's texts as they appear, each after the time it was seen.
watch_status() {  # FILE
  wine "$BUILD_WIN32/tools/wdriver.exe" watch "$IR_TITLE" 1002 30000 2>/dev/null |
    while IFS= read -r text; do echo "$(date +%s%N) ${text%$'\r'}"; done >"$1" &
}

# ---------------------------------------------------------------- fresh install

# Accepted by the keyboard: Enter and Space as the dialog appears accept
# nothing; Tab to Accept (after the language box and the link) and Space do.
ir_reset
ir_start
check "fresh: the welcome dialog opens" ir_drive wait "$IR_TITLE" 30000
ir_drive key "$IR_TITLE" return
ir_drive key "$IR_TITLE" space
sleep 1
check "fresh: Enter and Space as it appears leave it open" ir_drive wait "$IR_TITLE" 2000
check_eq "fresh: and send no /eula-accept" 0 "$(ir_pages | grep -c '^/eula-accept')"
ir_drive key "$IR_TITLE" tab
ir_drive key "$IR_TITLE" tab
ir_drive key "$IR_TITLE" space
check "fresh: the download dialog follows" ir_wait_download_dialog
check "fresh: the installer and the flow end" ir_ended 180
check "fresh: the product is installed" ir_installed
pages=$(ir_pages)
check_eq "fresh: the page paths in order" "/eula-start
/eula-accept/0/0/en
/download-finish" "$(sed 's|^\(/download-finish\)/.*|\1|' <<<"$pages")"
size=$(stat -c %s "$IR_SERVED/download/installer-160")
check "fresh: the finish page carries the rate and the byte counts ($(grep finish <<<"$pages"))" \
  one_match "/download-finish/[0-9]+\.[0-9]{2}/$size/$size" "$(grep '^/download-finish' <<<"$pages")"
got=$(downloads | tr '\n' ' ')
# In whatever order the download and slideshow workers came.
check "fresh: the package, the installer, the slide list and the slides were downloaded ($got)" \
  has_all "$got" /download/mpk/business /download/installer-160 /marketing/3/business/en/wf.ini /slides/en0.png
line=$(commands)
check_eq "fresh: the installer was started once" 1 "$(grep -c . <<<"$line")"
check "fresh: its command line ($line)" grep -qE '" /exenoui /exelang 1033 /L\*vx "[^"]+\.log" EULA_ACCEPTED=1 MPK="[^"]+" INSTALL_TOOLBAR=0 INSTALL_SECURE_SEARCH=0 CAMPAIGN_CODE=' <<<"$line"
check "fresh: no repair asked" test -z "$(grep REPAIR <<<"$line")"
check_eq "fresh: no report" "" "$(ir_requests "$IR_REPORT")"
installer_file=$(winepath -u "$(sed -n 's|^"\([^"]*\)".*|\1|p' <<<"$line")" 2>/dev/null)
run_folder=$(dirname "$installer_file")
check "fresh: the installer, its package and its log were in one folder Mtmp of the run's in the Windows folder's Temp ($run_folder)" \
  test "$(realpath -m "$(dirname "$run_folder")")" == "$(realpath "$TEMP_DIR")" -a \
  "$(run_files "$line" | xargs -n1 dirname | sort -u)" == "$run_folder"
check "fresh: nothing of the run is left, its folder neither" test ! -e "$run_folder"
[[ "$(basename "$run_folder")" =~ ^Mtmp[0-9a-f]{8}$ ]]
check "fresh: the folder's name is Mtmp and eight hexadecimal digits" test $? -eq 0

# ---------------------------------------------------------------- held while the installer runs

# The test installer waits at a gate once started, so it starts no msiexec:
# the download dialog closes after its 20 s wait for the engine, and the flow
# waits for the installer. Then a second process tries to change the
# installer's file and the package.
check "held: no test product left from the fresh run" ir_uninstall
gate="$work/installer-gate"
touch "$gate"
export MORVINTA_TEST_INSTALLER_GATE
MORVINTA_TEST_INSTALLER_GATE=$(winepath -w "$gate" 2>/dev/null)
ir_reset
ir_start
ir_accept_welcome
started() { test -n "$(commands)"; }
probe() { wine "$BUILD_WIN32/tests/morvinta_completion_probe.exe" "$1" "$(winepath -w "$2" 2>/dev/null)" >/dev/null 2>&1; }
# The probe's own answer: "refused: error 32" is the sharing violation of a
# file held open without sharing it; anything else is another failure.
probe_answer() {
  wine "$BUILD_WIN32/tests/morvinta_completion_probe.exe" "$1" "$(winepath -w "$2" 2>/dev/null)" 2>/dev/null | tr -d '\r'
  echo "exit ${PIPESTATUS[0]}"
}
wait_for() { local i; for i in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
check "held: the installer runs, waiting at its gate" wait_for started
dialog_gone() { ir_drive gone "$IR_TITLE" 60000 >/dev/null; }
check "held: the download dialog has closed, the flow waits for the installer" dialog_gone
# Meanwhile our window says that the product is being installed, and a second
# start brings it back to the front (from behind another program's window)
# and ends without starting anything.
INSTALLING_TITLE="Installing Morvinta"
check "held: the installing window is on screen while the installer runs" ir_drive wait "$INSTALLING_TITLE" 10000
wine notepad >/dev/null 2>&1 &
notepad=$!
check "held: another program's window comes to the front" ir_drive front "Untitled - Notepad" 20000
wine "$IR_EXE" >"$work/second.out" 2>&1 &
second=$!
check "held: a second start brings the installing window forward" ir_drive front "$INSTALLING_TITLE" 30000
second_ended() { local i; for i in $(seq 300); do kill -0 "$second" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
check "held: the second start ends by itself" second_ended
kill "$notepad" 2>/dev/null
wait "$notepad" 2>/dev/null
check_eq "held: the second start started no installer" 1 "$(commands | grep -c .)"
check "held: the installing window stays while the installer waits at its gate" ir_drive wait "$INSTALLING_TITLE" 1000
held_files=() log_file=""
if started; then
  line=$(commands)
  mapfile -t held_files < <(run_files "$line" | head -n 2)
  log_file=$(run_files "$line" | sed -n 3p)
  for file in "${held_files[@]}"; do
    name=$(basename "$file")
    check "held: $name can be read" probe read "$file"
    for verb in write rename delete; do
      check_eq "held: $name cannot be changed by another process ($verb): a sharing violation" \
        "refused: error 32
exit 1" "$(probe_answer "$verb" "$file")"
    done
  done
fi
check_eq "held: the installer and its package were probed" 2 "${#held_files[@]}"
# The control: the log beside them in the same folder, which nothing holds
# (the installer writes it), takes the same attempts: the refusals above are
# the holds'. (Once the installer has ended the run's folder is removed.)
check "held: the log beside them ($(basename "${log_file:-none}"))" test -n "$log_file" -a -e "$log_file"
for verb in write rename delete; do
  check_eq "held: the log beside them can be changed by another process ($verb)" "exit 0" \
    "$(probe_answer "$verb" "${log_file:-/nonexistent}")"
done
rm -f "$gate"
unset MORVINTA_TEST_INSTALLER_GATE
check "held: the installing window goes when the installer has ended" ir_drive gone "$INSTALLING_TITLE" 180000
check "held: the installer and the flow end" ir_ended 180
check "held: the product is installed" ir_installed

# ---------------------------------------------------------------- repair

ir_reset
ir_start
open_window() { ir_drive wait "$IR_TITLE" 30000 >/dev/null; }
check "repair: the already-installed dialog opens" open_window
check_eq "repair: its button" "Repair" "$(ir_drive text "$IR_TITLE" 1023)"
ir_drive click "$IR_TITLE" 1023
check "repair: the installer and the flow end" ir_ended 180
check "repair: the product is still installed" ir_installed
check_eq "repair: the page paths" "/downloader-already-installed
/download-finish" "$(ir_pages | sed 's|^\(/download-finish\)/.*|\1|')"
check "repair: the command line asks for the repair ($(commands))" grep -q ' REPAIR=ALL REINSTALLMODE=vamus' <<<"$(commands)"

# ---------------------------------------------------------------- /exelang 3082

ir_reset
ir_start /exelang 3082
check "exelang: the Spanish download dialog opens, without a welcome dialog" ir_wait_download_dialog "$IR_TITLE_ES"
check "exelang: the installer and the flow end" ir_ended 180
line=$(commands)
check "exelang: Spanish passed on ($line)" grep -q '" /exenoui /exelang 3082 ' <<<"$line"
check "exelang: the installed product is repaired without asking" grep -q ' REPAIR=ALL REINSTALLMODE=vamus' <<<"$line"
check_eq "exelang: no welcome page views" 0 "$(ir_pages | grep -c '^/eula')"
got=$(downloads | tr '\n' ' ')
check "exelang: the Spanish slide list ($got)" grep -q '/marketing/3/business/es/wf.ini' <<<"$got"
check "the product is removed for the next runs" ir_uninstall

# ---------------------------------------------------------------- one installer at a time

# Two starts at once: one welcome dialog, the other start ends without a page
# view; one installer launched.
ir_reset
ir_start
wine "$IR_EXE" >"$work/second.out" 2>&1 &
second=$!
check "double start: a welcome dialog opens" ir_drive wait "$IR_TITLE" 30000
one_ended() {  # whichever claimed second
  local i
  for i in $(seq 300); do
    kill -0 "$IR_PID" 2>/dev/null || return 0
    kill -0 "$second" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
check "double start: one of the two ends by itself" one_ended
check_eq "double start: one welcome dialog" 1 "$(ir_drive count "$IR_TITLE")"
if ! kill -0 "$IR_PID" 2>/dev/null; then
  wait "$IR_PID" 2>/dev/null
  IR_PID=$second
fi
check "double start: the other one runs on" kill -0 "$IR_PID"
ir_drive click "$IR_TITLE" 1010
check "double start: the installer and the flow end" ir_ended 180
check_eq "double start: one /eula-start" 1 "$(ir_pages | grep -c '^/eula-start$')"
check_eq "double start: the installer was started once" 1 "$(commands | grep -c .)"
check "double start: the product is installed" ir_installed
check "double start: the product is removed for the next runs" ir_uninstall

# A first one that has closed its window but still finishes its page views
# (the analytics server holds every answer back) keeps no new start waiting:
# the new welcome dialog opens while the first one still runs.
ir_reset
curl -s -o /dev/null --data-binary '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a", "header_delay_ms": 12000}]}' \
  "$(ir_url "$IR_ANALYTICS")/_control/rules"
ir_start
ir_drive wait "$IR_TITLE" 30000 >/dev/null
ir_drive click "$IR_TITLE" 1014
ir_drive msgbox "$IR_TITLE" 5000 >/dev/null
ir_drive answer "$IR_TITLE" yes
ir_drive gone "$IR_TITLE" 10000 >/dev/null
closed=$(date +%s%N)
first=$IR_PID
wine "$IR_EXE" >"$work/second.out" 2>&1 &
IR_PID=$!
check "closing first: the new start shows its welcome dialog" ir_drive wait "$IR_TITLE" 30000
# The first one waits up to 15 s for its page views after its window went.
check "closing first: while the first one still finishes its page views ($(elapsed_ms "$closed") ms after it closed)" \
  kill -0 "$first"
leave_welcome
check "closing first: the new start ends" ir_ended 60
wait "$first" 2>/dev/null
curl -s -o /dev/null --data-binary '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}]}' \
  "$(ir_url "$IR_ANALYTICS")/_control/rules"

# ---------------------------------------------------------------- conflicts

conflict_run() {  # NAME PAGE
  ir_reset
  ir_start
  check "conflict ($1): the conflict dialog opens" open_window
  check "conflict ($1): it names the product" grep -q "$1" <<<"$(ir_drive text "$IR_TITLE" 1007)"
  ir_drive click "$IR_TITLE" 1023
  check "conflict ($1): Close ends the program" ir_ended 30
  check_eq "conflict ($1): its page view only" "$2" "$(ir_pages)"
  check "conflict ($1): neither the installer nor the slides downloaded" \
    test -z "$(downloads | grep -E '^/download/installer-160|^/marketing/')"
}
before=$(temp_files)
bash "$MORVINTA_ROOT/tools/fixtures/make-test-msi.sh" "$work/panda.msi" "{41C8E2B7-0A5D-4F39-8B61-2E7D9C04A1F4}" \
  "$panda" EndToEndPanda >/dev/null 2>&1 && wine msiexec /i "$(winepath -w "$work/panda.msi")" /qn >/dev/null 2>&1
check "conflict: a product under Panda's code is installed" test $? -eq 0
conflict_run "Panda Security" "/downloader-notcompatible-installer/Panda Security"
wine msiexec /x "$(winepath -w "$work/panda.msi")" /qn >/dev/null 2>&1
rm -f "$work/panda.msi"
add_bullguard() { wine reg add "$bullguard" /v Publisher /d "BullGuard Ltd." /reg:64 /f >/dev/null 2>&1; }
check "conflict: the BullGuard entry in the 64-bit view" add_bullguard
conflict_run BullGuard "/downloader-notcompatible-installer/BullGuard"
wine reg delete "$bullguard" /reg:64 /f >/dev/null 2>&1
check_eq "conflict: the package download is discarded, no Mtmp file left" "$before" "$(temp_files)"

# ---------------------------------------------------------------- cancel

ir_reset "{$INSTALLER_PATH, \"stall_after\": 100000, \"stall_ms\": 60000}"
before=$(temp_files)
ir_start
ir_accept_welcome
ir_wait_download_dialog
sleep 1
check "cancel: the question, answered Yes" cancel_download
check "cancel: the program ends" ir_ended 30
cancels=$(ir_pages | grep '^/download-cancel/')
check "cancel: one cancel page view ($cancels)" one_match '/download-cancel/[0-9]+\.[0-9]{2}/[0-9]+/[0-9]+' "$cancels"
check_eq "cancel: no temporary Mtmp file left (installer nor package)" "$before" "$(temp_files)"
check_eq "cancel: nothing launched" "" "$(commands)"

# ---------------------------------------------------------------- the question at the launch

# The cancel question is open when the installer is launched (the download's
# answer is held back until it is up): the program ends the question, the
# install goes on, and the record holds the finish and no cancel.
ir_reset "{$INSTALLER_PATH, \"header_delay_ms\": 4000}"
ir_start
ir_accept_welcome
ir_wait_download_dialog
ir_drive key "$IR_TITLE" escape
check_eq "question at the launch: it is open during the download" "This will terminate the download. Are you sure?" \
  "$(ir_drive msgbox "$IR_TITLE" 5000)"
launched() {
  local i
  for i in $(seq 600); do [ -n "$(commands)" ] && return 0; sleep 0.1; done
  return 1
}
check "question at the launch: the installer is launched meanwhile" launched
check "question at the launch: the question closes by itself" ir_drive boxgone "$IR_TITLE" 30000
check "question at the launch: the installer and the flow end" ir_ended 180
check "question at the launch: the product is installed" ir_installed
check_eq "question at the launch: one /download-finish" 1 "$(ir_pages | grep -c '^/download-finish/')"
check_eq "question at the launch: no /download-cancel" 0 "$(ir_pages | grep -c '^/download-cancel/')"
check "question at the launch: the product is removed for the next runs" ir_uninstall

# ---------------------------------------------------------------- signatures

ir_serve_installer unsigned
ir_reset
lines=$(log_lines)
before=$(temp_files)
ir_start
ir_accept_welcome
ir_wait_download_dialog
watch_status "$work/status.txt"
box=$(ir_drive msgbox "$IR_TITLE" 30000)
shown=$(date +%s%N)
verifying=$(awk '/Verifying signature/ { print $1; exit }' "$work/status.txt")
took=$(((shown - ${verifying:-$shown}) / 1000000))
check_eq "unsigned: box 186" "$SIGNATURE_BOX" "$box"
# The pauses only grow on a loaded machine; the watcher seeing text 184 late
# only shortens what is measured, hence the room below three seconds.
check "unsigned: four checks with their pauses, about three seconds after text 184 (${took} ms)" test "$took" -ge 2000
ir_drive answer "$IR_TITLE" ok
check "unsigned: the dialog closes and the program ends" ir_ended 30
check "unsigned: the problem log ends in unverified ($(new_log_lines "$lines"))" \
  grep -q 'A14574V9MX.*Downloader: Signature verification failed for unverified$' <<<"$(new_log_lines "$lines")"
check "unsigned: one signature page view" \
  one_match '/download-failed-signature/[0-9]+\.[0-9]{2}/[0-9]+/[0-9]+' "$(ir_pages | grep '^/download-failed')"
check_eq "unsigned: nothing launched" "" "$(commands)"
check_eq "unsigned: the rejected download is not kept" "$before" "$(temp_files)"

ir_serve_installer other
ir_reset
lines=$(log_lines)
ir_start
ir_accept_welcome
ir_wait_download_dialog
check_eq "other publisher: box 186" "$SIGNATURE_BOX" "$(ir_drive msgbox "$IR_TITLE" 30000)"
ir_drive answer "$IR_TITLE" ok
check "other publisher: the program ends" ir_ended 30
check "other publisher: the problem log names the signer ($(new_log_lines "$lines"))" \
  grep -q 'A14574V9MX.*Downloader: Signature verification failed for verified:CN=Other Test Publisher' <<<"$(new_log_lines "$lines")"
check_eq "other publisher: nothing launched" "" "$(commands)"
ir_serve_installer normal

# ---------------------------------------------------------------- missing package

ir_reset '{"path": "/download/mpk/business", "status": 404}'
lines=$(log_lines)
before=$(temp_files)
started=$(date +%s)
ir_start
ir_accept_welcome
ir_wait_download_dialog
# The refusals must span 30 s before the package counts as gone.
check_eq "package missing: the Download failed box" "Download failed" "$(ir_drive msgbox "$IR_TITLE" 90000)"
waited=$(($(date +%s) - started))
check "package missing: not before the refusals spanned 30 s ($waited s from the start)" test "$waited" -ge 30 -a "$waited" -le 60
ir_drive answer "$IR_TITLE" ok
sleep 1
check "package missing: the dialog stays open" open_window
check "package missing: the problem log" grep -q 'B9R3W3RX8I.*Downloader: Unable to download MPK' <<<"$(new_log_lines "$lines")"
check "package missing: one page view in kibibytes" \
  one_match '/download-failed-mpk/[0-9]+\.[0-9]{2}/[0-9]+/[0-9]+' "$(ir_pages | grep '^/download-failed')"
check "package missing: the cancel question ends it" cancel_download
check "package missing: the program ends" ir_ended 30
check_eq "package missing: nothing launched" "" "$(commands)"
check_eq "package missing: no Mtmp file left" "$before" "$(temp_files)"

# ---------------------------------------------------------------- the installer's outcome

ir_serve_installer refuse
ir_reset
ir_start
ir_accept_welcome
check_eq "refused: box 206" "Morvinta Installer failed to run. This might be caused by another installer or Windows Update running in the background. Wait for the running installation to finish and launch Morvinta Installer again." \
  "$(ir_drive msgbox "$IR_TITLE" 120000)"
ir_drive answer "$IR_TITLE" ok
check "refused: the program ends" ir_ended 60
check_eq "refused: the result page view" "/install-result-failed/00000000/1603" "$(ir_pages | grep '^/install-result')"
check "refused: one report with the installer's verbose log" python3 -c '
import json, sys
records = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
assert len(records) == 1 and records[0]["path"] == "/mrs/rp", records
logs = [p for p in records[0]["parts"] if p["name"] == "logs"]
assert logs and len(logs[0]["content"]) > 200, logs' "$(ir_requests "$IR_REPORT")"
log_file=$(sed -n 's|.*/L\*vx "\([^"]*\)".*|\1|p' <<<"$(commands)")
check "refused: the log file is deleted afterwards ($log_file)" test -n "$log_file" -a ! -e "$(winepath -u "$log_file" 2>/dev/null)"
check "refused: the product is not installed" not_installed

ir_serve_installer cancel
ir_reset
ir_start
ir_accept_welcome
check "cancelled: the program ends without a box" ir_ended 120
check_eq "cancelled: only the canceled page view" "/install-result-canceled" "$(ir_pages | grep '^/install-result')"
check_eq "cancelled: no report" "" "$(ir_requests "$IR_REPORT")"

ir_serve_installer no-msiexec
ir_reset
ir_start
ir_accept_welcome
ir_wait_download_dialog
watch_status "$work/status.txt"
check "no msiexec: text 187" wait_status "Extracting the main application files ..." 60
ir_drive gone "$IR_TITLE" 60000 >/dev/null
gone=$?
closed=$(date +%s%N)
extracting=$(awk '/Extracting the main application files/ { print $1; exit }' "$work/status.txt")
took=$(((closed - ${extracting:-$closed}) / 1000000))
check "no msiexec: the dialog waits about 20 s after text 187, then closes (${took} ms)" \
  test "$gone" -eq 0 -a "$took" -ge 18000
check "no msiexec: the flow waits for the process, then ends" ir_ended 30
check "no msiexec: the installer was launched" test -n "$(commands)"
check_eq "no msiexec: a success sends no result page view" 0 "$(ir_pages | grep -c '^/install-result')"
ir_serve_installer normal

# ---------------------------------------------------------------- the server goes away

# Stopped in the middle of the installer's download: the attempts are retried,
# Cancel still works, and no temporary file stays.
ir_reset "{$INSTALLER_PATH, \"stall_after\": 100000, \"stall_ms\": 60000}"
before=$(temp_files)
ir_start
ir_accept_welcome
ir_wait_download_dialog
sleep 1
kill "${IR_PIDS[0]}" 2>/dev/null
wait "${IR_PIDS[0]}" 2>/dev/null
check "server stopped: the download is retried" wait_status "Download failed. Retrying..." 30
check "server stopped: Cancel still works" cancel_download
check "server stopped: the program ends" ir_ended 30
check_eq "server stopped: no temporary Mtmp file left" "$before" "$(temp_files)"

# Never there: the same from the first attempt.
ir_start
ir_accept_welcome
check "server unreachable: the download dialog opens" ir_wait_download_dialog
check "server unreachable: the download is retried" wait_status "Download failed. Retrying..." 30
check "server unreachable: Cancel still works" cancel_download
check "server unreachable: the program ends" ir_ended 30
check_eq "server unreachable: no temporary Mtmp file left" "$before" "$(temp_files)"

# ---------------------------------------------------------------- through the user's proxy

# Every server of the test build is down; only a proxy of the user's settings
# (the test server standing in for one, answering as the origin would) can
# carry the run. A fresh install must still succeed, each of its transfers
# sent to the proxy in absolute form.
ir_stop_servers
source "$MORVINTA_ROOT/tools/test-server.sh"
echo '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"},
  {"path": "/mrs/rp", "method": "POST", "status": 200, "body": "ok"}]}' >"$work/proxy-rules.json"
saved_settings=$(proxy_settings_value)
if ts_start "$BUILD_NATIVE/tools/test_server/morvinta-test-server" "$work/proxy.out" --root "$IR_SERVED" \
  --rules "$work/proxy-rules.json" --proxy; then
  proxy_settings 3 "127.0.0.1:$TS_PORT" ""  # direct | named proxy
  ir_start
  check "proxy: the welcome dialog opens" ir_accept_welcome
  check "proxy: the installer and the flow end" ir_ended 180
  check "proxy: the product is installed" ir_installed
  targets=$(curl -s "http://127.0.0.1:$TS_PORT/_control/requests" |
    python3 -c 'import json,sys; [print(json.loads(l)["target"].split("?")[0]) for l in sys.stdin]' | sort -u | tr '\n' ' ')
  check "proxy: the package, the installer, the slide list and the page views went through it ($targets)" \
    has_all "$targets" "$(ir_setting kManagementBase)/download/mpk/business" "$(ir_setting kManagementBase)/download/installer-160" \
    "$(ir_setting kManagementBase)/marketing/3/business/en/wf.ini" "$(ir_setting kAnalyticsBase)/__utm.gif"
  # The bench's own value again, for the later scenarios.
  proxy_settings_set "$saved_settings"
  ts_stop
else
  fail "proxy: the test proxy starts"
fi
