# shellcheck shell=bash
# The whole installer against the loopback servers of the test profile, for
# the end-to-end scenarios, the demo and the install benchmark (sourced; the
# Wine bench must run: WINEPREFIX and DISPLAY set).
#
#   ir_setup WORK          fixtures in WORK: the test product's MSI, the test
#                          product installer signed in each mode, a package,
#                          slides in both languages; the installer stamped
#                          with edition business (IR_EXE); with
#                          IR_LARGE_INSTALLER_BYTES set, also a normal test
#                          product installer of about that size (mode large)
#   ir_serve               the download, analytics and report servers on the
#                          ports of the test build's settings, serving
#                          IR_SERVED; stopped by ir_stop_servers; fails fast
#                          (IR_SERVE_ERROR names the port) when one is taken
#   ir_sinks WORK          the same servers without ir_setup, serving an
#                          empty folder under WORK
#   ir_sinks_and_copy WORK  ir_sinks, and the installer stamped with edition
#                          business as IR_EXE in WORK; a FAIL line and the end
#                          of the script when either fails
#   ir_reset [RULE...]     every record emptied; the download server's rules
#                          replaced by RULE... (JSON objects); a server that
#                          refuses prints a FAIL line with its answer
#   ir_serve_installer MODE  /download/installer-160 is installer-MODE.exe
#                          (normal refuse cancel no-msiexec quick large, or
#                          unsigned, other)
#   ir_start [ARGS...]     runs the stamped installer in the background (IR_PID)
#   ir_ended [SECONDS]     true when it ended within SECONDS (default 60)
#   ir_pages               the page paths the analytics server saw, in order,
#                          without the installer's version suffix
#   ir_page_views          the same, of a test server's record on stdin
#   ir_requests PORT_VAR   the record of one server (IR_DOWNLOAD, IR_REPORT)
#   ir_installed           the test product is installed
#   ir_uninstall           removes the test product if it is installed; false
#                          when it is still installed afterwards
#   ir_drive ARGS...       wdriver, its output without carriage returns
#   ir_accept_welcome      waits up to 30 s for the welcome dialog and presses
#                          Accept and Install
#   ir_wait_download_dialog [TITLE]  waits up to 30 s for the download dialog
#                          (the window of that title with a status line)
#   ir_scenario_start WORK for a scenario script: ir_setup and ir_serve, then
#                          the test product removed; when either fails, a
#                          FAIL line saying why and the script ends
#   ir_scenario_end        for its clean-up: the run ended, the servers
#                          stopped, the test product removed
# The test product installer appends each command line it receives to
# IR_COMMANDS.
#
# Over TLS: with IR_SETUP_BUILD a build whose addresses are https://
# (build/win32-https) and IR_TLS_CERT and IR_TLS_KEY a server certificate and
# its key, each server answers TLS on its port of the build's settings, and
# IR_DOWNLOAD, IR_ANALYTICS and IR_REPORT name the plain ports of their
# control requests.
ROOT=${MORVINTA_ROOT:?}
BUILD_WIN32=${MORVINTA_BUILD_WIN32:-$ROOT/build/win32}
IR_SETUP_BUILD=${IR_SETUP_BUILD:-$BUILD_WIN32}
BUILD_NATIVE=${MORVINTA_BUILD_NATIVE:-$ROOT/build/native}
IR_TITLE="Morvinta Installer"
# shellcheck disable=SC2034  # read by the scripts that source this file
IR_TITLE_ES="Instalador de Morvinta"
IR_PIDS=()

ir_setting() {  # NAME: a value of the test build's settings
  sed -n "s/.*$1 = L\{0,1\}\"\\([^\"]*\\)\";.*/\\1/p" "$IR_SETUP_BUILD/generated/build_settings.h"
}
ir_port() { sed 's|^https\{0,1\}://127\.0\.0\.1:\([0-9]*\).*|\1|' <<<"$1"; }

ir_setup() {  # WORK
  IR_WORK=$1
  IR_FIXTURES="$IR_WORK/fixtures"
  IR_SERVED="$IR_WORK/served"
  IR_COMMANDS="$IR_WORK/commands.txt"
  mkdir -p "$IR_FIXTURES" "$IR_SERVED/download/mpk"
  IR_PRODUCT=$(ir_setting kProductCode)
  local upgrade settings="$IR_SETUP_BUILD/generated/build_settings.h" installer="$BUILD_WIN32/fixtures/test-installer.exe"
  upgrade=$(ir_setting kUpgradeCode)
  bash "$ROOT/tools/fixtures/make-test-msi.sh" "$IR_FIXTURES/product.msi" "$upgrade" "$IR_PRODUCT" \
    MorvintaTestProduct MORVINTA_TEST_REFUSE || return 1
  bash "$ROOT/tools/fixtures/make-signed-files.sh" "$installer" "$IR_FIXTURES" "$settings" "$installer" \
    ${IR_LARGE_INSTALLER_BYTES:+"$IR_LARGE_INSTALLER_BYTES"} || return 1
  head -c 300000 /dev/urandom >"$IR_SERVED/download/mpk/business"
  local colours=(1f6fb2 2e9d5b d9822b) lang i
  for lang in en es; do
    mkdir -p "$IR_SERVED/marketing/3/business/$lang"
    printf '[SCREENSHOTS]\r\nNumScreenshots=3\r\nScreenshotInterval=1\r\n' >"$IR_SERVED/marketing/3/business/$lang/wf.ini"
    for i in 0 1 2; do
      echo "Screenshot$i=$(ir_setting kManagementBase)/slides/$lang$i.png" >>"$IR_SERVED/marketing/3/business/$lang/wf.ini"
    done
  done
  mkdir -p "$IR_SERVED/slides"
  for lang in en es; do
    for i in 0 1 2; do
      convert -size 621x388 "xc:#${colours[$i]}" -font DejaVu-Sans -fill white -pointsize 40 -gravity center \
        -annotate 0 "Morvinta ($lang) $((i + 1))/3" "$IR_SERVED/slides/$lang$i.png" 2>/dev/null ||
        convert -size 621x388 "xc:#${colours[$i]}" "$IR_SERVED/slides/$lang$i.png"
    done
  done
  IR_EXE="$IR_WORK/MorvintaSetup.exe"
  "$BUILD_NATIVE/tools/morvinta-stamp" "$IR_SETUP_BUILD/MorvintaSetup.exe" "$IR_EXE" business || return 1
  ir_serve_installer normal
  export MORVINTA_TEST_MSI MORVINTA_TEST_INSTALLER_RECORD
  MORVINTA_TEST_MSI=$(winepath -w "$IR_FIXTURES/product.msi" 2>/dev/null)
  MORVINTA_TEST_INSTALLER_RECORD=$(winepath -w "$IR_COMMANDS" 2>/dev/null)
}

ir_serve_installer() {  # MODE
  local file="$IR_FIXTURES/installer-$1.exe"
  case "$1" in unsigned | other) file="$IR_FIXTURES/$1.exe" ;; esac
  cp "$file" "$IR_SERVED/download/installer-160"
}

ir_start_server() {  # PORT ARGS...: IR_CONTROL_PORT is then its plain port; fails at once, saying why, when the port is taken
  local port=$1 out="$IR_WORK/server-$1.out" pid i listen=(--port "$1")
  shift
  [ -n "${IR_TLS_CERT:-}" ] && listen=(--port 0 --tls "$IR_TLS_CERT" "$IR_TLS_KEY" --tls-port "$port")
  "$BUILD_NATIVE/tools/test_server/morvinta-test-server" --root "$IR_SERVED" "${listen[@]}" "$@" >"$out" 2>&1 &
  pid=$!
  IR_PIDS+=("$pid")
  for i in $(seq 200); do
    IR_CONTROL_PORT=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$out")
    [ -n "$IR_CONTROL_PORT" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  IR_SERVE_ERROR="test server on port $port did not start: $(tr '\n' ' ' <"$out")"
  echo "$IR_SERVE_ERROR" >&2
  return 1
}

# The three servers of the test build's settings. They take their fixed ports
# or fail: a port held by anything else (another run's server) stops the run
# here, with IR_SERVE_ERROR naming the port, instead of letting it read
# another run's records.
ir_serve() {
  local download analytics report
  download=$(ir_port "$(ir_setting kManagementBase)")
  analytics=$(ir_port "$(ir_setting kAnalyticsBase)")
  report=$(ir_port "$(ir_setting kReportBase)")
  IR_SERVE_ERROR=""
  mkdir -p "$IR_SERVED"
  echo '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}]}' >"$IR_WORK/analytics.json"
  echo '{"rules": [{"path": "/mrs/rp", "method": "POST", "status": 200, "body": "ok"}]}' >"$IR_WORK/report.json"
  ir_start_server "$download" && IR_DOWNLOAD=$IR_CONTROL_PORT &&
    ir_start_server "$analytics" --rules "$IR_WORK/analytics.json" && IR_ANALYTICS=$IR_CONTROL_PORT &&
    ir_start_server "$report" --rules "$IR_WORK/report.json" && IR_REPORT=$IR_CONTROL_PORT ||
    { ir_stop_servers; return 1; }
}

# The servers alone, serving an empty folder under WORK: for a scenario that
# runs a stamped copy without ir_setup's fixtures, so that what the copy sends
# reaches this run's servers and nothing else.
ir_sinks() {  # WORK
  IR_WORK=$1
  IR_SERVED="$IR_WORK/served"
  ir_serve
}

# The sinks and a copy of the installer stamped with edition business
# (IR_EXE) in WORK; when either fails, a FAIL line saying why and the script
# ends.
ir_sinks_and_copy() {  # WORK
  if ! ir_sinks "$1"; then
    echo "FAIL: the test build's servers start: $IR_SERVE_ERROR"
    exit 1
  fi
  IR_EXE="$1/MorvintaSetup.exe"
  "$BUILD_NATIVE/tools/morvinta-stamp" "$BUILD_WIN32/MorvintaSetup.exe" "$IR_EXE" business >/dev/null ||
    { echo "FAIL: the installer is stamped into $1"; exit 1; }
}

ir_stop_servers() {
  local pid
  for pid in "${IR_PIDS[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  IR_PIDS=()
}

ir_url() { echo "http://127.0.0.1:$1"; }

# A refused reset or rule would let the scenario run on plain files: a FAIL
# line with the server's answer, and false.
ir_control() {  # WHAT URL [CURL_ARGS...]
  local what=$1 url=$2 answer="$IR_WORK/control.out" code
  shift 2
  code=$(curl -s -o "$answer" -w '%{http_code}' "$@" "$url")
  [ "$code" = 200 ] && return 0
  echo "FAIL: $what: the server answered ${code:-nothing}: $(tr '\n' ' ' <"$answer" 2>/dev/null)"
  return 1
}

ir_reset() {  # [RULE...]
  local port rules="" r ok=0
  for port in "$IR_DOWNLOAD" "$IR_ANALYTICS" "$IR_REPORT"; do
    ir_control "the reset of the server on $port" "$(ir_url "$port")/_control/reset" -d "" || ok=1
  done
  for r in "$@"; do rules="${rules:+$rules, }$r"; done
  ir_control "the download server's rules" "$(ir_url "$IR_DOWNLOAD")/_control/rules" \
    --data-binary "{\"rules\": [$rules]}" || ok=1
  rm -f "$IR_COMMANDS"
  return "$ok"
}

ir_requests() { curl -s "$(ir_url "$1")/_control/requests"; }

ir_page_views() {
  python3 -c '
import json, sys, urllib.parse
for line in sys.stdin:
    record = json.loads(line)
    if record.get("path") != "/__utm.gif":
        continue
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(record["target"]).query)
    print(query.get("utmp", [""])[0].split("/160.7.847.0/")[0])'
}
ir_pages() { ir_requests "$IR_ANALYTICS" | ir_page_views; }

ir_start() {  # [ARGS...]: a run left over by a failed check is ended first
  ir_kill
  wine "$IR_EXE" "$@" >"$IR_WORK/setup.out" 2>&1 &
  IR_PID=$!
}

ir_ended() {  # [SECONDS]
  local i
  for i in $(seq $((${1:-60} * 10))); do
    kill -0 "$IR_PID" 2>/dev/null || { wait "$IR_PID" 2>/dev/null; return 0; }
    sleep 0.1
  done
  return 1
}

ir_kill() {
  [ -n "${IR_PID:-}" ] || return 0
  kill "$IR_PID" 2>/dev/null && wait "$IR_PID" 2>/dev/null
  IR_PID=""
}

ir_installed() {  # the product's entry under Add/Remove Programs, in either registry view
  local key
  for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    wine reg query "$key\\$IR_PRODUCT" >/dev/null 2>&1 && return 0
  done
  return 1
}

ir_uninstall() {  # false when the product is still installed afterwards
  ir_installed && wine msiexec /x "$IR_PRODUCT" /qn >/dev/null 2>&1
  ! ir_installed
}

ir_drive() {  # wdriver's exit status, whether or not the caller has pipefail
  wine "$BUILD_WIN32/tools/wdriver.exe" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

ir_accept_welcome() {
  ir_drive wait "$IR_TITLE" 30000 >/dev/null || return 1
  ir_drive click "$IR_TITLE" 1010
}

# The welcome dialog has the same title: the status line tells them apart.
ir_wait_download_dialog() {  # [TITLE]
  local title=${1:-$IR_TITLE} i
  for i in $(seq 150); do
    ir_drive text "$title" 1002 >/dev/null && return 0
    sleep 0.2
  done
  return 1
}

ir_scenario_start() {  # WORK
  if ! ir_setup "$1" || ! ir_serve; then
    echo "FAIL: the fixtures are made and the servers start${IR_SERVE_ERROR:+: $IR_SERVE_ERROR}"
    exit 1
  fi
  # A product left installed would turn every fresh run into a repair.
  if ! ir_uninstall; then
    echo "FAIL: no test product is left installed from an earlier run"
    exit 1
  fi
}

ir_scenario_end() {
  ir_kill
  ir_stop_servers
  ir_uninstall || echo "FAIL: the test product is removed at the end"
}
