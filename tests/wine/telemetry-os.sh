#!/usr/bin/env bash
# The system description on the systems Wine can pretend to be: for each
# Windows version the prefix is switched to, the live description of a
# 32-bit program matches what the decision table (the native build) gives for
# the facts that program read. The prefix's version is put back at the end.
set -u
source "$(dirname "$0")/lib.sh"
PROBE="$MORVINTA_BUILD_WIN32/fixtures/morvinta_describe_windows_probe.exe"
TABLE="$MORVINTA_BUILD_NATIVE/fixtures/morvinta_describe_windows_table"

original=$(wine winecfg -v 2>/dev/null | tr -d '\r')
restore() { wine winecfg -v "${original:-win7}" >/dev/null 2>&1; }
trap restore EXIT

# VERSION, the facts' first three numbers the system must then report, and
# the start the description must have.
while read -r version numbers start; do
  wine winecfg -v "$version" >/dev/null 2>&1
  out=$(wine "$PROBE" 2>&1 | tr -d '\r')
  facts=$(sed -n 's/^facts //p' <<<"$out")
  live=$(sed -n 's/^live //p' <<<"$out")
  echo "$version: facts [$facts]"
  echo "$version: live  [$live]"
  check_eq "$version: the system reports version ${numbers//_/ }" "${numbers//_/ }" "$(cut -d' ' -f1-3 <<<"$facts")"
  # shellcheck disable=SC2086  # the facts are words
  table=$("$TABLE" $facts)
  check_eq "$version: the live description is the table's for its facts" "$table" "$live"
  check "$version: the description starts \"${start//_/ }\"" test "${live#"${start//_/ }"}" != "$live"
done <<'CASES'
win7 6_1_7601 Microsoft_Windows_7_
win81 6_2_9200 Microsoft_Windows_8_
win10 6_2_9200 Microsoft_Windows_8_
vista 6_0_6002 Microsoft_Windows_Vista_
win2008 6_0_6002 Microsoft_Windows_Server_2008_
winxp64 5_2_3790 Microsoft_Windows_XP_Professional_x64_Edition
win2003 5_2_3790 Microsoft_Windows_Server_2003,_
CASES

restore
trap - EXIT
check_eq "the prefix's version is back" "$original" "$(wine winecfg -v 2>/dev/null | tr -d '\r')"
