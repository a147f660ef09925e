#!/usr/bin/env bash
# The installation identifier is made when the installer starts, before its
# flow: even the unstamped copy, which stops at its first check, leaves one in
# the registry's 32-bit view, and a second run keeps it.
set -u
source "$(dirname "$0")/lib.sh"
EXE="$MORVINTA_BUILD_WIN32/MorvintaSetup.exe"
DRIVER="$MORVINTA_DRIVER"

stored_id() {
  wine reg query 'HKLM\Software\Morvinta' /v iid /reg:32 2>/dev/null | tr -d '\r' |
    awk '$1 == "iid" && $2 == "REG_SZ" {print $3}'
}
run_unstamped() {
  timeout 60 wine "$EXE" &
  local setup=$!
  wine "$DRIVER" answer Setup ok >/dev/null 2>&1
  wait "$setup"
}

wine reg delete 'HKLM\Software\Morvinta' /v iid /reg:32 /f >/dev/null 2>&1
check_eq "no identifier before the first run" "" "$(stored_id)"
run_unstamped
first=$(stored_id)
check "the first run stored an identifier of the form xxxx-4xxx-Yxxx-xxxxxxxxxxxx ($first)" \
  grep -qxE '[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}' <<<"$first"
run_unstamped
check_eq "a second run keeps it" "$first" "$(stored_id)"
wine reg delete 'HKLM\Software\Morvinta' /reg:32 /f >/dev/null 2>&1
