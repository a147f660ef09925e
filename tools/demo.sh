#!/usr/bin/env bash
# The demo: the installer of the test profile, stamped with edition business,
# run under Wine against the loopback servers (the signed test product
# installer, the package, the slides, the analytics and report sinks).
# On a display of your own (DISPLAY set) you click through it yourself;
# without one it runs under Xvfb and is driven through a fresh install, with
# screenshots in build/demo/. It ends with what the servers saw and whether
# the product is installed.
set -uo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
export MORVINTA_ROOT="$ROOT"
source "$ROOT/tools/wine-bench.sh"
source "$ROOT/tools/installer-run.sh"
OUT="$ROOT/build/demo"
rm -rf "$OUT" && mkdir -p "$OUT"
interactive=${DISPLAY:+yes}

wb_start
finish() { ir_kill; ir_stop_servers; wb_stop; }
trap finish EXIT
trap 'finish; exit 143' INT TERM

echo "== fixtures and servers"
ir_setup "$WB_DIR/demo" >/dev/null || { echo "demo: the fixtures could not be made" >&2; exit 1; }
ir_serve || exit 1
echo "download server $(ir_setting kManagementBase), analytics $(ir_setting kAnalyticsBase), reports $(ir_setting kReportBase)"
cp "$IR_EXE" "$OUT/MorvintaSetup-business.exe"

shot() {  # NAME: the installer's window as it is now
  ir_drive shot "$IR_TITLE" "$OUT/$1.png" >/dev/null && echo "screenshot: $OUT/$1.png"
}

# The installer comes at a pace a person can follow (about 4 s), so that the
# slides are seen.
ir_reset '{"path": "/download/installer-160", "chunk_bytes": 16384, "chunk_delay_ms": 200}'
ir_start
if [ -n "$interactive" ]; then
  echo "== the installer is open on $DISPLAY: click through it; the demo goes on when it ends"
  ir_ended 3600 || { echo "demo: still running after an hour; stopped"; ir_kill; }
else
  echo "== a fresh install, driven (Xvfb $DISPLAY)"
  ir_drive wait "$IR_TITLE" 30000 >/dev/null && sleep 1 && shot 1-welcome
  ir_drive click "$IR_TITLE" 1010
  for _ in $(seq 100); do ir_drive text "$IR_TITLE" 1002 >/dev/null && break; sleep 0.2; done
  sleep 3
  shot 2-download
  for _ in $(seq 300); do
    [ "$(ir_drive text "$IR_TITLE" 1002)" == "Extracting the main application files ..." ] && { shot 3-extracting; break; }
    kill -0 "$IR_PID" 2>/dev/null || break
    sleep 0.1
  done
  ir_ended 300 || { echo "demo: the installer did not end in 5 minutes; stopped"; ir_kill; }
fi

echo "== what the servers saw"
echo "page paths (analytics):"
ir_pages | sed 's/^/  /'
echo "downloads:"
ir_requests "$IR_DOWNLOAD" | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    print("  %s %s -> %s, %s bytes" % (r["method"], r["path"], r["status"], r["bytes_sent"]))'
reports=$(ir_requests "$IR_REPORT" | grep -c . || true)
echo "problem reports: $reports"
if ir_installed; then echo "== the product is installed"; else echo "== the product is NOT installed"; fi
