#!/usr/bin/env bash
# What the finished executable is: a 32-bit GUI PE that imports only Windows
# system DLLs and carries the manifest the installer needs.
set -u
source "$(dirname "$0")/lib.sh"
EXE="$MORVINTA_BUILD_WIN32/MorvintaSetup.exe"

check "PE32 GUI for Intel 80386" grep -q 'PE32 executable (GUI) Intel 80386' <<<"$(file "$EXE")"
system_dlls='^(kernel32|user32|gdi32|gdiplus|comctl32|comdlg32|advapi32|shell32|shlwapi|ole32|oleaut32|msvcrt|ws2_32|wsock32|crypt32|bcrypt|wintrust|version|wldap32|winmm|rpcrt4|psapi|normaliz|secur32|iphlpapi|userenv)\.dll$'
imports=$(i686-w64-mingw32-objdump -p "$EXE" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
others=$(grep -viE "$system_dlls" <<<"$imports" | tr '\n' ' ')
check_eq "imports only system DLLs" "" "$others"
manifest=$(strings -n 8 "$EXE" | tr -d '\r')
check "manifest requires administrator" grep -q 'requestedExecutionLevel level="requireAdministrator"' <<<"$manifest"
check "manifest asks for common controls 6" grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"
