#!/usr/bin/env bash
# The demo: the installer of the test profile, stamped with edition business,
# run under Wine against the loopback servers (the signed test product
# installer, the package, the slides, the analytics and report sinks).
# On a display of your own (DISPLAY set) you click through it yourself;
# without one it runs under Xvfb and is driven through a fresh install, with
# screenshots in build/demo/. It says what it does as it goes and ends with a
# summary: the downloads and their rates, the installer's command line, the
# page views in order with their meaning, whether the product is installed
# and where the screenshots are.
set -uo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
export MORVINTA_ROOT="$ROOT"
source "$ROOT/tools/wine-bench.sh"
source "$ROOT/tools/installer-run.sh"
OUT="$ROOT/build/demo"
rm -rf "$OUT" && mkdir -p "$OUT"
interactive=${DISPLAY:+yes}
SHOTS=()

say() { echo "demo: $*"; }
die() { echo "demo: $*" >&2; exit 1; }
seconds_since() { echo $(( $(date +%s) - $1 )); }

shot() {  # NAME: the installer's window as it is now
  if ir_drive shot "$IR_TITLE" "$OUT/$1.png" >/dev/null; then
    SHOTS+=("$OUT/$1.png")
    say "screenshot $1.png"
  else
    say "could not take the screenshot $1.png"
  fi
}

drive_fresh_install() {
  say "waiting for the welcome dialog"
  ir_drive wait "$IR_TITLE" 30000 >/dev/null || die "no welcome dialog within 30 s (see $IR_WORK/setup.out)"
  shot 1-welcome
  say "pressing Accept and Install"
  ir_drive click "$IR_TITLE" 1010
  say "waiting for the download dialog and its first slide"
  local i
  for i in $(seq 100); do ir_drive text "$IR_TITLE" 1002 >/dev/null && break; sleep 0.2; done
  sleep 2  # a slide is fetched and turned in this time
  shot 2-download
  say "waiting while the installer downloads, is verified and launched"
  if ir_drive until "$IR_TITLE" 1002 "Extracting the main application files ..." 120000 >/dev/null; then
    shot 3-extracting
  else
    say "the dialog never showed \"Extracting the main application files ...\""
  fi
  say "waiting for the test product's installer to finish"
  ir_ended 300 || { say "the installer did not end in 5 minutes; stopped"; ir_kill; }
}

# The page views of the analytics record, each with what it means.
page_meanings() {
  python3 -c '
import sys
meanings = [
    ("/eula-start", "the welcome dialog was shown"),
    ("/eula-viewed", "the licence viewer was opened"),
    ("/eula-cancel", "the welcome dialog was cancelled"),
    ("/eula-accept/", "Accept and Install was pressed (options, language)"),
    ("/switch-language/", "the language box changed the language"),
    ("/downloader-already-installed", "the product was found installed: a repair"),
    ("/downloader-komodia-installed/", "the filtering service of an earlier product is present"),
    ("/downloader-notcompatible-installer/", "a conflicting product stopped the installation"),
    ("/download-finish/", "the installer was verified and is launched (KiB/s, bytes, total)"),
    ("/download-cancel/", "the download was cancelled (KiB/s, bytes, total)"),
    ("/download-failed-signature/", "the installer'"'"'s signature was refused"),
    ("/download-failed-mpk/", "the package could not be downloaded"),
    ("/download-failed/", "the installer could not be downloaded"),
    ("/install-result-canceled", "the product installer was cancelled"),
    ("/install-result-", "the product installer failed (wait result, exit code)"),
]
for n, line in enumerate(sys.stdin, 1):
    path = line.rstrip("\n")
    meaning = next((m for p, m in meanings if path.startswith(p)), "")
    print("  %d. %-44s %s" % (n, path, meaning))'
}

download_rates() {
  ir_requests "$IR_DOWNLOAD" | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    sent, ms = r.get("bytes_sent", 0), r.get("last_byte_ms", 0)
    rate = " at %.0f KiB/s" % (sent / 1024 / (ms / 1000)) if ms > 0 and sent > 65536 else ""
    whole = "" if r.get("complete") else " (cut short)"
    print("  %-34s %3s  %9d bytes in %5.1f s%s%s" % (r["path"], r["status"], sent, ms / 1000, rate, whole))'
}

summary() {
  echo
  echo "== Summary"
  echo "Downloads (the download server's record; the rate is its own: bytes written over the time from"
  echo "the request's arrival to the last byte written):"
  download_rates
  echo "The product installer's command line:"
  if [ -s "$IR_COMMANDS" ]; then sed 's/^/  /' "$IR_COMMANDS"; else echo "  (it was not launched)"; fi
  echo "Page views, in order (the analytics sink's record):"
  ir_pages | page_meanings
  echo "  (the rate in a download page view is the installer's own: KiB received over the time since"
  echo "  the download dialog opened, which also counts the connection and the wait for the first byte,"
  echo "  so it reads lower than the server's rate above)"
  echo "Problem reports: $(ir_requests "$IR_REPORT" | grep -c . || true)"
  if ir_installed; then echo "The test product is installed in the Wine prefix."; else echo "The test product is NOT installed."; fi
  if [ ${#SHOTS[@]} -gt 0 ]; then
    echo "Screenshots:"
    printf '  %s\n' "${SHOTS[@]}"
  fi
  echo "The stamped installer (edition business, of the test profile: every address it uses is one of"
  echo "the loopback servers above on 127.0.0.1; it sends nothing elsewhere): $OUT/MorvintaSetup-business.exe"
}

say "preparing a fresh Wine prefix (about 20 s)"
started=$(date +%s)
wb_start || die "the Wine bench could not start"
finish() { ir_kill; ir_stop_servers; wb_stop; }
trap finish EXIT
trap 'finish; exit 143' INT TERM
say "Wine is ready after $(seconds_since "$started") s (display $DISPLAY)"

say "making the fixtures: the test product's MSI, the signed test installer, a package, the slides"
ir_setup "$WB_DIR/demo" >/dev/null || die "the fixtures could not be made"
say "starting the loopback servers"
ir_serve || exit 1
say "download server $(ir_setting kManagementBase), analytics $(ir_setting kAnalyticsBase), reports $(ir_setting kReportBase)"
cp "$IR_EXE" "$OUT/MorvintaSetup-business.exe"

# The installer comes at a pace a person can follow (about 4 s), so that the
# slides are seen, and the product installer unpacks for 3 s before its
# Windows Installer run, so that the dialog's last step is seen too.
ir_reset '{"path": "/download/installer-160", "chunk_bytes": 16384, "chunk_delay_ms": 200}'
export MORVINTA_TEST_INSTALLER_DELAY_MS=3000
say "starting the installer"
ir_start
if [ -n "$interactive" ]; then
  say "the installer is open on $DISPLAY: click through it; the demo goes on when it ends"
  ir_ended 3600 || { say "still running after an hour; stopped"; ir_kill; }
else
  drive_fresh_install
fi
summary
