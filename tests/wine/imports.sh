#!/usr/bin/env bash
# The executable starts on Windows XP SP3: every function it imports, from the
# import table that the loader resolves before any code runs and from the
# delay-load tables resolved at first call, is in allowed-imports.txt, every
# entry there names a system no later than Windows XP, and the header asks for
# no later subsystem.
set -u
source "$(dirname "$0")/lib.sh"
EXE="$MORVINTA_BUILD_WIN32/MorvintaSetup.exe"
LIST="$(dirname "$0")/allowed-imports.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$MORVINTA_BUILD_NATIVE/tools/pe-imports" "$EXE" >"$work/imports"
check "the import reader reads the executable" test $? -eq 0
# Controls that the reader sees both kinds of table: the C runtime is a static
# import, GDI+ a delay-loaded one.
check "static imports are seen (msvcrt.dll malloc)" grep -qx 'static msvcrt.dll malloc' "$work/imports"
check "delay-loaded imports are seen (gdiplus.dll GdiplusStartup)" grep -qx 'delay gdiplus.dll GdiplusStartup' "$work/imports"

# The loader also refuses an image whose header asks for a later subsystem.
header=$(i686-w64-mingw32-objdump -p "$EXE")
subsystem=$(awk '/^MajorSubsystemVersion/ {a=$2} /^MinorSubsystemVersion/ {b=$2} END {print a "." b}' <<<"$header")
check "the header's subsystem version ($subsystem) is at most 5.1, Windows XP" \
  awk -v v="$subsystem" 'BEGIN {split(v, p, "."); exit !(p[1] < 5 || (p[1] == 5 && p[2] <= 1))}'

sed 's/#.*//' "$LIST" | awk 'NF' >"$work/list"
awk '{print $1, $2}' "$work/list" | sort -u >"$work/allowed"
unlisted=$(awk '{print $2, $3}' "$work/imports" | sort -u | comm -23 - "$work/allowed" | tr '\n' ';')
check_eq "every imported function is listed in allowed-imports.txt" "" "$unlisted"

malformed=$(awk 'NF < 3 || NF > 4 || $1 !~ /^[a-z0-9_]+\.dll$/ {print}' "$work/list" | tr '\n' ';')
check_eq "every entry has a DLL, a function and its oldest Windows" "" "$malformed"
later=$(awk '$3 !~ /^(NT4|2000|XP|XP-SP1|XP-SP2|XP-SP3)$/ {print $1, $2, $3}' "$work/list" | tr '\n' ';')
check_eq "every listed function is in Windows XP SP3 or older" "" "$later"
basis=$(awk 'NF == 4 && $4 !~ /^(winsock|comctl32|msvcrt)$/ {print $1, $2, $4}' "$work/list" | tr '\n' ';')
check_eq "every basis named is one that the list explains" "" "$basis"

# The toolchain's headers, like the platform's, declare a function only for a
# target at least as new as the function: one declared for later systems is
# hidden at _WIN32_WINNT 0x0501. msvcrt.dll's functions carry no such guard, and
# GDI+'s are C++; both are left out.
{
  printf '#define _WIN32_WINNT 0x0501\n#define WINVER 0x0501\n'
  printf '#include <winsock2.h>\n#include <ws2tcpip.h>\n#include <windows.h>\n#include <wincrypt.h>\n#include <commctrl.h>\n#include <sddl.h>\n#include <aclapi.h>\n#include <shlobj.h>\n'
  echo 'void *const listed[] = {'
  awk '$1 != "msvcrt.dll" && $1 != "gdiplus.dll" {print "  (void *)&" $2 ","}' "$work/list"
  echo '};'
} >"$work/listed.c"
if LC_ALL=C i686-w64-mingw32-gcc-posix -c -Werror=implicit-function-declaration "$work/listed.c" -o "$work/listed.o" 2>"$work/cc.log"; then
  pass "the listed functions outside msvcrt and GDI+ are declared for Windows XP"
else
  fail "the listed functions outside msvcrt and GDI+ are declared for Windows XP: $(grep -o "'[A-Za-z0-9_]*' undeclared" "$work/cc.log" | tr '\n' ' ')"
fi
