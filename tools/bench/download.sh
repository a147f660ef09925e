#!/usr/bin/env bash
# ./dev bench download: figures for the download engine, printed, never judged.
#   throughput  256 MiB from the loopback test server by DownloadManager (with
#               an observer doing the progress dialog's per-block work) against
#               the curl command line, alternating, medians and ratio
#   https       the same over TLS (the test server's TLS port, a certificate
#               of a throwaway test PKI), DownloadManager trusting the test
#               root (MORVINTA_TEST_CA_FILE, download/transport/trust_store.h) against
#               curl --cacert with the same root
#   resume      a transfer cut once at 50 %: total bytes the server sent
#   memory      peak resident memory above the idle process for 256 MiB and 1 GiB
#   stop        how long Stop takes during a flowing and a stalled transfer, and
#               during a connect that gets no answer (target < 50 ms)
#   wine        256 MiB by the win32 build of DownloadManager (the product's
#               libcurl and flags, build/win32) under Wine, medians
# Builds its own unsanitized release tree (build/bench); the files and the
# Wine prefix live in a temporary folder that is removed at the end.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
RUNS=${RUNS:-7}
BENCH="$ROOT/build/bench"

if [ ! -f "$BENCH/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BENCH" -G Ninja -Wno-dev -DMORVINTA_PROFILE=test -DMORVINTA_SANITIZE=none \
    -DCMAKE_BUILD_TYPE=Release >"$BENCH.configure.log" 2>&1 || { cat "$BENCH.configure.log" >&2; exit 1; }
fi
cmake --build "$BENCH" --target download_bench morvinta-test-server >"$BENCH.build.log" 2>&1 \
  || { tail -n 30 "$BENCH.build.log" >&2; exit 1; }
CLIENT="$BENCH/tests/download/download_bench"
SERVER="$BENCH/tools/test_server/morvinta-test-server"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvinta-bench.XXXXXX")
source "$ROOT/tools/test-server.sh"
source "$ROOT/tools/wine-bench.sh"
cleanup() {
  ts_stop
  wb_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/served" "$WORK/out"
export TMPDIR="$WORK/out"  # where DownloadManager makes its file

MiB=$((1024 * 1024))
head -c $((256 * MiB)) /dev/urandom >"$WORK/served/256m.bin"
head -c $((1024 * MiB)) /dev/urandom >"$WORK/served/1g.bin"

bash "$ROOT/tools/fixtures/make-tls-certs.sh" "$WORK/pki" || { echo "the test PKI could not be made" >&2; exit 1; }
ts_start "$SERVER" "$WORK/server.out" --root "$WORK/served" --tls "$WORK/pki/trusted.pem" "$WORK/pki/trusted.key" \
  || { echo "test server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }
port=$TS_PORT
BASE="http://127.0.0.1:$port"
TLS_BASE="https://127.0.0.1:$TS_TLS_PORT"

control() {  # METHOD PATH [BODY]
  if [ "$1" = POST ]; then curl -s --data-binary "${3:-}" "$BASE$2"; else curl -s "$BASE$2"; fi
}
field() {  # NAME LINE
  sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"
}
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compare URL WHAT [CURL_OPTION...]: DownloadManager (in the caller's
# environment) and the curl command line fetch URL in turn, RUNS times each;
# prints each run, the medians and the ratio, WHAT naming the transport.
compare() {
  local url=$1 what=$2 i line t ours=() theirs=()
  shift 2
  for i in $(seq "$RUNS"); do
    line=$("$CLIENT" fetch "$url")
    [ "$(field bytes "$line")" = $((256 * MiB)) ] || { echo "DownloadManager fetched$what: $line" >&2; exit 1; }
    ours+=("$(field seconds "$line")")
    t=$(curl -s "$@" -o "$WORK/out/curl.bin" -w '%{time_total}' "$url")
    cmp -s "$WORK/out/curl.bin" "$WORK/served/256m.bin" || { echo "curl fetched a different file$what" >&2; exit 1; }
    rm -f "$WORK/out/curl.bin"
    theirs+=("$t")
    printf '   run %d: DownloadManager %.3f s, curl %.3f s\n' "$i" "${ours[-1]}" "$t"
  done
  local m_ours m_theirs
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  awk -v o="$m_ours" -v c="$m_theirs" -v what="$what" 'BEGIN {
    printf "   median DownloadManager %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s)\n", o, 256 / o, c, 256 / c
    printf "   throughput ratio DownloadManager / curl%s: %.3f (target >= 0.95)\n", what, c / o }'
}

echo "== throughput: 256 MiB over loopback, $RUNS runs each, alternating"
compare "$BASE/256m.bin" ""

echo "== https: 256 MiB over TLS on loopback, the test root trusted by both, $RUNS runs each, alternating"
MORVINTA_TEST_CA_FILE="$WORK/pki/ca.pem" compare "$TLS_BASE/256m.bin" " over TLS" --cacert "$WORK/pki/ca.pem"
records=$(control GET /_control/requests | grep -c '"tls":true')
echo "   requests on the TLS port: $records (of $((2 * RUNS)))"
control POST /_control/reset >/dev/null

echo "== resume: cut once at 50 % (ranges offered)"
size=$((256 * MiB))
control POST /_control/reset >/dev/null
control POST /_control/rules "{\"rules\":[{\"path\":\"/256m.bin\",\"drop_after\":$((size / 2)),\"times\":1}]}" >/dev/null
"$CLIENT" fetch "$BASE/256m.bin" >/dev/null
sent=$(control GET /_control/requests | sed -n 's/.*"bytes_sent":\([0-9]*\).*/\1/p' | awk '{ s += $1 } END { printf "%d", s }')
requests=$(control GET /_control/requests | grep -c '"method"')
echo "   requests: $requests, bytes sent by the server: $sent, file size: $size, extra: $((sent - size)) bytes (target <= 65536)"
control POST /_control/reset >/dev/null

echo "== memory: peak resident memory above the idle process"
for name in 256m 1g; do
  line=$("$CLIENT" fetch "$BASE/$name.bin")
  idle=$(field idle_rss_kib "$line") peak=$(field peak_rss_kib "$line")
  echo "   $name: idle $idle KiB, peak $peak KiB, above idle $((peak - idle)) KiB (target < 16384)"
done

echo "== stop: time Stop takes, 5 runs each (target < 50 ms)"
control POST /_control/rules '{"rules":[{"path":"/flowing.bin","file":"256m.bin","chunk_bytes":16384,"chunk_delay_ms":2},
  {"path":"/stalled.bin","file":"256m.bin","stall_after":1048576,"stall_ms":600000}]}' >/dev/null
for kind in flowing stalled; do
  times=()
  for i in $(seq 5); do
    line=$("$CLIENT" stop "$BASE/$kind.bin" 1048576)
    times+=("$(field stop_ms "$line")")
  done
  echo "   $kind transfer: median $(printf '%s\n' "${times[@]}" | median) ms, all: ${times[*]} ms"
done
times=()
for i in $(seq 5); do
  line=$("$CLIENT" stop-connect)
  times+=("$(field stop_ms "$line")")
done
echo "   connect without answer: median $(printf '%s\n' "${times[@]}" | median) ms, all: ${times[*]} ms"

WINE_CLIENT="$ROOT/build/win32/tests/download_bench.exe"
echo "== wine: 256 MiB by the win32 build under Wine, $RUNS runs"
if [ -f "$WINE_CLIENT" ]; then
  TMPDIR="$WORK" wb_start
  wine "$WINE_CLIENT" fetch "$BASE/256m.bin" >/dev/null  # warm: the first run loads Wine
  times=()
  for i in $(seq "$RUNS"); do
    line=$(wine "$WINE_CLIENT" fetch "$BASE/256m.bin" | tr -d '\r')
    times+=("$(field seconds "$line")")
    [ "$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")" = "$size" ] || { echo "the win32 build fetched $line" >&2; exit 1; }
  done
  m=$(printf '%s\n' "${times[@]}" | median)
  awk -v m="$m" -v all="${times[*]}" 'BEGIN { printf "   median %.3f s (%.0f MiB/s), all: %s s\n", m, 256 / m, all }'
else
  echo "   no $WINE_CLIENT (./dev build makes it)"
fi
