#!/usr/bin/env bash
# ./dev check-server's tool (tools/check_server, the installer's own rules)
# against nginx serving a publisher's layout: a good one, then each fault
# planted in turn. A fault the installer cannot get past (a missing package,
# an installer of another signer) makes it exit 1 and says FAULT; one it lives
# with (no ranges, a picture it skips) is a warning.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/real-servers.sh"

TOOL="$MORVINTA_BUILD_NATIVE/tools/morvinta-check-server"
work=$(mktemp -d "${WB_DIR:-/tmp}/check-server.XXXXXX")
export RS_DIR="$work/servers"
PORT=18496
BASE="http://127.0.0.1:$PORT"
trap 'rs_stop; rm -rf "$work"' EXIT

layout() {  # a good layout in $work/served
  local served="$work/served" lang i
  rm -rf "$served"
  mkdir -p "$served/download/mpk" "$served/slides"
  cp "$work/signed/accepted.exe" "$served/download/installer-160"
  head -c 300000 /dev/urandom >"$served/download/mpk/business"
  for lang in en es; do
    mkdir -p "$served/marketing/3/business/$lang"
    printf '[SCREENSHOTS]\r\nNumScreenshots=2\r\n' >"$served/marketing/3/business/$lang/wf.ini"
    for i in 0 1; do
      echo "Screenshot$i=$BASE/slides/$lang$i.png" >>"$served/marketing/3/business/$lang/wf.ini"
      convert -size 621x388 "xc:#1f6fb2" "$served/slides/$lang$i.png"
    done
  done
  chmod -R a+rX "$work"
}

# NAME STATUS: the tool against nginx; STATUS its expected exit status. The
# output is in $out.
run_tool() {
  local name=$1 expected=$2 status
  if ! rs_nginx "$name" "$work/served" "127.0.0.1:$PORT"; then
    fail "$name: nginx starts"
    return
  fi
  out=$("$TOOL" "$BASE" business MVWEB0001 2>&1)
  status=$?
  rs_stop
  echo "$out" | sed "s/^/  $name| /"
  check_eq "$name: the tool's exit status" "$expected" "$status"
}
line() { grep -qF -- "$1" <<<"$out"; }

check "the signed test files are made" bash "$MORVINTA_ROOT/tools/fixtures/make-signed-files.sh" \
  "$MORVINTA_BUILD_WIN32/fixtures/test-installer.exe" "$work/signed" "$MORVINTA_BUILD_NATIVE/generated/build_settings.h"

layout
run_tool good 0
check "good: the verdict" line "ok: an installer stamped so would find what it needs"
check "good: the installer's ranges" line "ok       installer: ranges honoured"
check "good: the package's ranges" line "ok       package: ranges honoured"
check "good: the installer's signer is accepted" grep -qE '^ok +installer: signed by ".*", an accepted subject$' <<<"$out"
check_eq "good: every slide shown" 4 "$(grep -c '^ok       \+  slide .*: shown$' <<<"$out")"

RS_NGINX_EXTRA="max_ranges 0;" run_tool "no ranges" 0
check "no ranges: named for the installer" line "warning  installer: ranges not honoured (asked for bytes 0-99, got 200)"
check "no ranges: named for the package" line "warning  package: ranges not honoured"

rm "$work/served/download/mpk/business"
run_tool "missing package" 1
check "missing package: named with its status" grep -qE "^FAULT +package: $BASE/download/mpk/business answered 404" <<<"$out"
check "missing package: the verdict" line "FAULT: an installer stamped so would fail"

layout
convert -size 3000x3000 "xc:#d9822b" "$work/served/slides/es1.png"
run_tool "oversize picture" 0
check "oversize picture: that slide named, skipped" grep -qE "^warning +  slide $BASE/slides/es1\.png: skipped: " <<<"$out"
check_eq "oversize picture: the others shown" 3 "$(grep -c '^ok       \+  slide .*: shown$' <<<"$out")"

layout
cp "$work/signed/other.exe" "$work/served/download/installer-160"
run_tool "wrong signer" 1
check "wrong signer: named" grep -qE '^FAULT +installer: signed by ".*", not an accepted subject$' <<<"$out"
