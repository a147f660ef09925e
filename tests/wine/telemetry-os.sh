#!/usr/bin/env bash
# The system description on the systems Wine can pretend to be: for each
# Windows version the prefix is switched to, a 32-bit program reads the
# version Wine gives, and its live description is the one the decision table
# gives for what this Wine reports there (product number 28 on the
# workstations, which the table does not name, hence the two blanks; Standard
# on Server 2008; service packs as listed). The prefix's version is put back at
# the end.
set -u
source "$(dirname "$0")/lib.sh"
PROBE="$MORVINTA_BUILD_WIN32/fixtures/morvinta_describe_windows_probe.exe"

original=$(wine winecfg -v 2>/dev/null | tr -d '\r')
restore() { wine winecfg -v "${original:-win7}" >/dev/null 2>&1; }
trap restore EXIT

# VERSION, the first three numbers of the facts the system must then report,
# and the description.
while read -r version numbers description; do
  wine winecfg -v "$version" >/dev/null 2>&1
  out=$(wine "$PROBE" 2>&1 | tr -d '\r')
  facts=$(sed -n 's/^facts //p' <<<"$out")
  live=$(sed -n 's/^live //p' <<<"$out")
  echo "$version: facts [$facts]"
  check_eq "$version: the system reports version ${numbers//_/ }" "${numbers//_/ }" "$(cut -d' ' -f1-3 <<<"$facts")"
  check_eq "$version: the live description" "$description" "$live"
done <<'CASES'
win7 6_1_7601 Microsoft Windows 7  Service Pack 1 (build 7601), 64-bit
win81 6_2_9200 Microsoft Windows 8  (build 9200), 64-bit
win10 6_2_9200 Microsoft Windows 8  (build 9200), 64-bit
vista 6_0_6002 Microsoft Windows Vista  Service Pack 2 (build 6002), 64-bit
win2008 6_0_6002 Microsoft Windows Server 2008 Standard Edition Service Pack 2 (build 6002), 64-bit
winxp64 5_2_3790 Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)
win2003 5_2_3790 Microsoft Windows Server 2003, Standard x64 Edition Service Pack 2 (build 3790)
CASES

restore
trap - EXIT
check_eq "the prefix's version is back" "$original" "$(wine winecfg -v 2>/dev/null | tr -d '\r')"
