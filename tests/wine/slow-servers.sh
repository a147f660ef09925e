#!/usr/bin/env bash
# The stamped installer under Wine against servers that are slow to give what
# it needs, each run ending in a whole install:
# - the installer's address answers 503 for 20 s, then the file: the attempts
#   back off (between 5 and 15 requests in those 20 s), the status line reads
#   "Download failed. Retrying..." meanwhile;
# - the package comes more slowly than the installer: the completion waits
#   for it, showing the progress of both together, which never falls back,
#   and no "Download failed" box appears; the installer gets the whole
#   package.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"

work="$WB_DIR/slow-servers"
trap ir_scenario_end EXIT

ir_scenario_start "$work"
pass "the fixtures are made and the servers start"

# The status line's (or another control's) texts as they change, each after
# the time it was seen.
watch_status() {  # FILE MS [CONTROL]
  wine "$BUILD_WIN32/tools/wdriver.exe" watch "$IR_TITLE" "${3:-1002}" "$2" 2>/dev/null |
    while IFS= read -r text; do echo "$(date +%s%N) ${text%$'\r'}"; done >"$1" &
}
# The download server's answers to PATH: one status code a line, in order.
answers() {  # PATH
  ir_requests "$IR_DOWNLOAD" | python3 -c '
import json, sys
for line in sys.stdin:
    record = json.loads(line)
    if record["path"] == sys.argv[1]:
        print(record["status"])' "$1"
}
RETRYING="Download failed. Retrying..."
VERIFYING="Download successful. Verifying signature ..."

# ---------------------------------------------------------------- an outage of 20 s

ir_reset '{"path": "/download/installer-160", "status": 503, "body": "busy", "for_ms": 20000}'
ir_start
check "outage: the welcome dialog opens" ir_accept_welcome
check "outage: the download dialog follows" ir_wait_download_dialog
watch_status "$work/outage-status.txt" 40000
check "outage: the installer and the flow end" ir_ended 180
check "outage: the product is installed" ir_installed
got=$(answers /download/installer-160 | tr '\n' ' ')
refused=$(grep -o 503 <<<"$got" | wc -l)
check "outage: between 5 and 15 requests in the 20 s ($refused: $got)" test "$refused" -ge 5 -a "$refused" -le 15
check "outage: then the file ($got)" grep -qE '^(503 )+200 $' <<<"$got"
check "outage: the status line read text 189 meanwhile" grep -qF " $RETRYING" "$work/outage-status.txt"
check "outage: the finish page view" grep -q '^/download-finish/' <<<"$(ir_pages)"
check "the product is removed for the next run" ir_uninstall

# ---------------------------------------------------------------- a package slower than the installer

# A package of 1.5 MB (the installer is about 300 KB, so the detail line's
# amounts tell them apart), 50000 bytes every 0.7 s, held at a third until the
# status line says the installer is being verified (the installer comes 5 s
# after the download dialog opens, by when the status line is watched): the
# rest, about 14 s of it, comes after the installer however loaded the
# machine is.
head -c 1500000 /dev/urandom >"$IR_SERVED/download/mpk/business"
ir_reset '{"path": "/download/mpk/business", "chunk_bytes": 50000, "chunk_delay_ms": 700, "hold_after": 500000}' \
  '{"path": "/download/installer-160", "header_delay_ms": 5000}'
export MORVINTA_TEST_PACKAGE_COPY
MORVINTA_TEST_PACKAGE_COPY=$(winepath -w "$work/package-received" 2>/dev/null)
rm -f "$work/package-received"
started=$(date +%s%N)
ir_start
check "slow package: the welcome dialog opens" ir_accept_welcome
check "slow package: the download dialog follows" ir_wait_download_dialog
echo "slow package: the download dialog after $(elapsed_ms "$started") ms"
watch_status "$work/package-status.txt" 90000
watch_status "$work/package-detail.txt" 90000 1025
release_when_verifying() {
  local i
  for i in $(seq 600); do
    if grep -qF " $VERIFYING" "$work/package-status.txt" 2>/dev/null; then
      echo "slow package: text 184 after $(elapsed_ms "$started") ms; the package released"
      ir_control "the package's release" "$(ir_url "$IR_DOWNLOAD")/_control/release" -d ""
      return
    fi
    sleep 0.1
  done
  ir_control "the package's release" "$(ir_url "$IR_DOWNLOAD")/_control/release" -d ""
  return 1
}
check "slow package: the installer was verified while the package was held" release_when_verifying
check "slow package: the installer and the flow end" ir_ended 180
echo "slow package: the program ended after $(elapsed_ms "$started") ms"
check "slow package: the product is installed" ir_installed
pages=$(ir_pages)
check_eq "slow package: no package failure page view" 0 "$(grep -c '^/download-failed-mpk/' <<<"$pages")"
check "slow package: the finish page view" grep -q '^/download-finish/' <<<"$pages"
check "slow package: the installer got the whole package" cmp -s "$IR_SERVED/download/mpk/business" "$work/package-received"
after=$(awk -v v="$VERIFYING" 'found && / received$/ { print; exit } index($0, v) { found = 1 }' "$work/package-status.txt")
check "slow package: after text 184 the status line showed the package coming (${after#* })" test -n "$after"
# One progress for both files: the amount line's total is the installer's
# and the package's together, and the percent never falls back.
both=$(awk -v a="$(stat -c %s "$IR_SERVED/download/installer-160")" -v b=1500000 \
  'BEGIN { t = int((a + b) * 10 / 1048576 + 0.5); printf "%d\\.%d", t / 10, t % 10 }')
detail=$(grep -m1 " of $both MB" "$work/package-detail.txt")
check "slow package: the detail line showed the amount of both files (${detail:-none of $both MB})" test -n "$detail"
percents=$(sed -n 's/^.* \([0-9]*\)% received$/\1/p' "$work/package-status.txt" | tr '\n' ' ')
check "slow package: the percent only rises, installer and package alike ($percents)" \
  awk -v p="$percents" 'BEGIN {n = split(p, a, " "); for (i = 2; i <= n; i++) if (a[i] + 0 < a[i - 1] + 0) exit 1; exit !(n > 1)}'
unset MORVINTA_TEST_PACKAGE_COPY
