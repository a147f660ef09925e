#!/usr/bin/env bash
# The demo: the installer built for the test profile, stamped and run under
# Wine against the loopback servers. Shows what the program reaches and saves
# screenshots in build/demo/.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
source "$ROOT/tools/wine-bench.sh"
EXE="$ROOT/build/win32/MorvintaSetup.exe"
DRIVER="$ROOT/build/win32/tools/wdriver.exe"
OUT="$ROOT/build/demo"
mkdir -p "$OUT"

wb_start
trap wb_stop EXIT
trap 'wb_stop; exit 143' INT TERM

echo "== unstamped installer: refuses to run"
wine "$EXE" &
setup=$!
echo "message box: $(wine "$DRIVER" msgbox Setup 30000 | tr -d '\r')"
wine "$DRIVER" shot - "$OUT/outdated.png" && echo "screenshot: $OUT/outdated.png"
wine "$DRIVER" answer Setup ok
wait "$setup"

echo "== stamped installer (edition business, campaign DEMO): its trace"
"$ROOT/build/native/tools/morvinta-stamp" "$EXE" "$OUT/MorvintaSetup-business.exe" business DEMO
WINEDEBUG=+debugstr timeout 120 wine "$OUT/MorvintaSetup-business.exe" 2>&1 \
  | tr -d '\r' | grep -o 'MorvintaSetup: .*' | sed 's/\\n.*//'
echo "== done"
