#!/usr/bin/env bash
# The stamping tool refuses an edition that the build does not serve. The
# properties Windows shows for the stamped installer, read back from it
# under Wine: the version resource with the build's company, copyright and
# product name, the manifest with its supported systems, the icon with its
# 256-pixel frame; and what a process with the installer's manifest is told
# of the system on the versions the prefix is switched to, in the problem
# report's system description and in the pings' user agent.
set -u
source "$(dirname "$0")/lib.sh"
PROBE="$MORVINTA_BUILD_WIN32/fixtures/morvinta_properties_probe.exe"
settings="$MORVINTA_BUILD_WIN32/generated/settings.txt"
setting() { sed -n "s/^$1=//p" "$settings"; }

stamped="$WB_DIR/properties/MorvintaSetup.exe"
mkdir -p "$(dirname "$stamped")"
# The stamping tool reads the editions the build wrote into the executable.
editions=$(setting MORVINTA_EDITIONS)
error=$("$MORVINTA_BUILD_NATIVE/tools/morvinta-stamp" "$MORVINTA_BUILD_WIN32/MorvintaSetup.exe" "$stamped" busines 2>&1)
check_eq "stamping an edition the build does not serve: refused, named with the build's editions" \
  "stamp: the edition 'busines' is not one that this installer's build serves (${editions//;/, }; the build setting MORVINTA_EDITIONS)" "$error"
check "stamping an edition the build does not serve: no output" test ! -e "$stamped"
"$MORVINTA_BUILD_NATIVE/tools/morvinta-stamp" "$MORVINTA_BUILD_WIN32/MorvintaSetup.exe" "$stamped" "${editions##*;}"
check "stamping an edition the build serves (${editions##*;}): written" test -s "$stamped"
"$MORVINTA_BUILD_NATIVE/tools/morvinta-stamp" "$MORVINTA_BUILD_WIN32/MorvintaSetup.exe" "$stamped" business
out=$(wine "$PROBE" "$(winepath -w "$stamped")" 2>&1 | tr -d '\r')
check_eq "version resource: the properties as the settings give them" "CompanyName=$(setting MORVINTA_COMPANY_NAME)
FileDescription=$(setting MORVINTA_PRODUCT_NAME) Setup
FileVersion=160.7.847.0
LegalCopyright=$(setting MORVINTA_LEGAL_COPYRIGHT)
OriginalFilename=MorvintaSetup.exe
ProductName=$(setting MORVINTA_PRODUCT_NAME)
ProductVersion=160.7.847.0" "$(sed -n '/^manifest:/q; p' <<<"$out")"
manifest=$(sed -n '/^manifest:/,/^<\/assembly>/p' <<<"$out")
for os in "Vista e2011457-1546-43c5-a5fe-008deee3d3f0" "7 35138b9a-5d96-4fbd-8e2d-a2440225f93a" \
  "8 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38" "8.1 1f676c76-80e1-4239-95bb-83d0f6d0da78" \
  "10 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"; do
  check "manifest: declares Windows ${os%% *} supported" grep -q "<supportedOS Id=\"{${os#* }}\"/>" <<<"$manifest"
done
check "manifest: still asks for administrator rights and the common controls 6" \
  bash -c "grep -q 'level=\"requireAdministrator\"' <<<'$manifest' && grep -q 'Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"' <<<'$manifest'"
check_eq "icon: frames of 16, 24, 32, 48 and 256 pixels" "icon 16 16 32
icon 24 24 32
icon 32 32 32
icon 48 48 32
icon 256 256 32" "$(grep '^icon ' <<<"$out")"
check_eq "icon: the 256-pixel frame loads" "icon-loaded 256 256" "$(grep '^icon-loaded' <<<"$out")"

# With the manifest's entries the system tells its own version: without them
# Windows 8.1 and later (and Wine set to them) report 6.2.
original=$(wine winecfg -v 2>/dev/null | tr -d '\r')
restore() { wine winecfg -v "${original:-win7}" >/dev/null 2>&1; }
trap restore EXIT
while read -r version numbers nt description; do
  wine winecfg -v "$version" >/dev/null 2>&1
  out=$(wine "$PROBE" 2>&1 | tr -d '\r')
  echo "$version: $(tr '\n' '|' <<<"$out")"
  check_eq "$version: the system reports ${numbers//_/ } to the installer's manifest" "${numbers//_/ }" \
    "$(sed -n 's/^facts //p' <<<"$out")"
  check_eq "$version: the system description" "$description" "$(sed -n 's/^live //p' <<<"$out")"
  check "$version: the pings' user agent says Windows NT $nt" grep -q "^agent Mozilla/5.0 (Windows; U; Windows NT $nt; " <<<"$out"
done <<'CASES'
vista 6_0_6002 6.0 Microsoft Windows Vista  Service Pack 2 (build 6002), 64-bit
win7 6_1_7601 6.1 Microsoft Windows 7  Service Pack 1 (build 7601), 64-bit
win8 6_2_9200 6.2 Microsoft Windows 8  (build 9200), 64-bit
win81 6_3_9600 6.3 Microsoft  (build 9600), 64-bit
win10 10_0_18362 10.0 Microsoft  (build 18362), 64-bit
CASES
restore
trap - EXIT
