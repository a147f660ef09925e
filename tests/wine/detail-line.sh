#!/usr/bin/env bash
# The line under the download dialog's status (control 1025) under Wine, in
# morvinta_dialog_probe with the native loopback test server, in English and
# in Spanish:
# - a throttled download ends with its total shown twice ("2.9 of 2.9 MB");
# - with no server to reach, the line stays as it is for 20 s, then says that
#   the server cannot be reached, that the program keeps trying and what to
#   check; the first byte, once a server answers, takes it away. Screenshots
#   of that line go to build/screenshots/download-offline-LANG.png.
set -u
source "$(dirname "$0")/lib.sh"

PROBE="$MORVINTA_BUILD_WIN32/tests/morvinta_dialog_probe.exe"
DRIVER="$MORVINTA_DRIVER"
SERVER="$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server"
SHOTS="$MORVINTA_ROOT/build/screenshots"
mkdir -p "$SHOTS"

source "$MORVINTA_ROOT/tools/test-server.sh"
served=$(mktemp -d "${WB_DIR:-/tmp}/detail-served.XXXXXX")
LATE_PID=""
stop_servers() {
  ts_stop
  [ -n "$LATE_PID" ] && kill "$LATE_PID" 2>/dev/null && wait "$LATE_PID" 2>/dev/null
  rm -rf "$served" "$served.out" "$served.late" "$served.probe"
}
trap stop_servers EXIT

mkdir -p "$served/download"
head -c 3000000 /dev/urandom >"$served/download/installer-160"
PIXEL='{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}'
# 64 KiB every 100 ms: about 4.6 s for the 3,000,000 bytes.
THROTTLED='{"path": "/download/installer-160", "chunk_bytes": 65536, "chunk_delay_ms": 100}'
echo "{\"rules\": [$PIXEL, $THROTTLED]}" >"$served/rules.json"
if ! ts_start "$SERVER" "$served.out" --root "$served" --rules "$served/rules.json"; then
  fail "test server started"
  cat "$served.out"
  exit 1
fi
URL="http://127.0.0.1:$TS_PORT"

start_probe() {  # LOCALE BASE_URL
  LANG="$1.UTF-8" LC_ALL="$1.UTF-8" wine "$PROBE" download "$2" probe >"$served.probe" 2>/dev/null &
  PROBE_PID=$!
}
# Waits up to 30 s for the probe to end.
probe_ended() {
  local _
  for _ in $(seq 300); do kill -0 "$PROBE_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$PROBE_PID" 2>/dev/null; then
    kill "$PROBE_PID" 2>/dev/null
    wait "$PROBE_PID" 2>/dev/null
    return 1
  fi
  wait "$PROBE_PID" 2>/dev/null
  grep -q '^destroyed' "$served.probe"
}
# Ends the dialog: box 188 (the probe starts no package) if it is up, then
# the cancel question, answered Yes.
end_probe() {  # TITLE
  drive msgbox "$1" 30000 >/dev/null && drive answer "$1" ok
  sleep 0.3
  drive close "$1"
  drive msgbox "$1" 5000 >/dev/null
  drive answer "$1" yes
  probe_ended
}
# Waits up to SECONDS for control 1025 of TITLE to match the extended regular
# expression PATTERN (compared here: wdriver's arguments arrive in the ANSI
# code page); says what it showed instead.
wait_detail() {  # TITLE PATTERN SECONDS
  local end=$(($(date +%s) + $3)) now=""
  while [ "$(date +%s)" -lt "$end" ]; do
    now=$(drive text "$1" 1025)
    grep -qxE -- "$2" <<<"$now" && return 0
    sleep 0.2
  done
  echo "control 1025 of \"$1\" shows [$now], not /$2/, after $3 s"
  return 1
}
opens() { drive wait "$1" 30000 >/dev/null; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

EN_TITLE="Morvinta Installer"
ES_TITLE="Instalador de Morvinta"
EN_OFFLINE="The server cannot be reached. Still trying: check the connection and any proxy."
ES_OFFLINE="No se puede contactar con el servidor. Se sigue intentando: revise la conexión y el proxy."

for lang in en es; do
  title=$EN_TITLE locale=en_US all='2\.9 of 2\.9 MB' offline=$EN_OFFLINE amount='[0-9]+(\.[0-9])? of (2\.9 MB|2930 KB)'
  if [ "$lang" = es ]; then
    title=$ES_TITLE locale=es_ES all='2,9 de 2,9 MB' offline=$ES_OFFLINE amount='[0-9]+(,[0-9])? de (2,9 MB|2930 KB)'
  fi

  # ------------------------------------------------ a throttled download reaches its total
  curl -s -o /dev/null -d "" "$URL/_control/reset"
  drive watch "$title" 1025 30000 >"$served/detail.txt" &
  watcher=$!
  start_probe "$locale" "$URL"
  check "throttled ($lang): the dialog opens" opens "$title"
  box=$(drive msgbox "$title" 30000)
  final=$(drive text "$title" 1025)
  end_probe "$title" >/dev/null
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  check "throttled ($lang): the download completed (box 188 without the package: [$box])" test -n "$box"
  check "throttled ($lang): at the end the amount shows the total twice ([$final])" grep -qxE "$all" <<<"$final"
  check "throttled ($lang): the line went through amounts on the way ($(wc -l <"$served/detail.txt") texts)" \
    grep -qE "^$amount" "$served/detail.txt"

  # ------------------------------------------------ offline, then a server
  port=$(free_port)
  begun=$(date +%s)
  start_probe "$locale" "http://127.0.0.1:$port"
  check "offline ($lang): the dialog opens" opens "$title"
  sleep 15
  early=$(drive text "$title" 1025)
  check "offline ($lang): no such line in the first 15 s ([$early])" test -z "$early"
  check "offline ($lang): the line says the server cannot be reached" wait_detail "$title" "$offline" 30
  waited=$(($(date +%s) - begun))
  check "offline ($lang): after about 20 s ($waited s from the start)" test "$waited" -ge 19 -a "$waited" -le 40
  drive shot "$title" "$SHOTS/download-offline-$lang.png" >/dev/null
  check "offline ($lang): the status line says the attempts go on" \
    grep -qE '^(Download failed\. Retrying\.\.\.|Resuming download \.\.\.|Descarga fallida\. Reintentando \.\.\.|Reintentando la descarga \.\.\.)$' \
    <<<"$(drive text "$title" 1002)"
  "$SERVER" --port "$port" --root "$served" --rules "$served/rules.json" >"$served.late" 2>&1 &
  LATE_PID=$!
  check "offline ($lang): with the first bytes the amount comes back" wait_detail "$title" "$amount(, .*)?" 30
  check "offline ($lang): and the dialog ends" end_probe "$title"
  kill "$LATE_PID" 2>/dev/null
  wait "$LATE_PID" 2>/dev/null
  LATE_PID=""
done
