#!/usr/bin/env bash
# The install subsystem against fixtures made here, at run time: test MSIs
# built with wixl and installed by Wine's msiexec, and files signed with
# osslsigncode by a throwaway test PKI. Then the fixture suite runs under Wine.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

fixtures="$WB_DIR/install-fixtures"
mkdir -p "$fixtures"
settings="$MORVINTA_BUILD_WIN32/generated/build_settings.h"
setting() { sed -n "s/.*$1 = L\"\\([^\"]*\\)\";.*/\\1/p" "$settings"; }
upgrade=$(setting kUpgradeCode)
product=$(setting kProductCode)
second="{5A0E7C21-93B4-4F0D-8E62-1C7D9B3A4F10}"
# Installed and removed again, under an upgrade code of its own: Wine's
# msiexec drops the whole upgrade-code registration when one of its products
# is removed.
removed="{7C2E1A30-5B6D-4E8F-9A01-B2C3D4E5F607}"
removedUpgrade="{7C2E1A30-5B6D-4E8F-9A01-B2C3D4E5F600}"

msi() {  # NAME UPGRADE PRODUCT
  bash "$MORVINTA_ROOT/tools/fixtures/make-test-msi.sh" "$fixtures/$1.msi" "$2" "$3" "MorvintaTest$1" \
    && wine msiexec /i "$(winepath -w "$fixtures/$1.msi")" /qn
}
# The products stay for the fixture suite and are removed at the end, so that
# the later scenarios see a machine without the product.
cleanup() {
  local name
  for name in product second; do
    [ -f "$fixtures/$name.msi" ] && wine msiexec /x "$(winepath -w "$fixtures/$name.msi")" /qn >/dev/null 2>&1
  done
}
trap cleanup EXIT
check_eq "settings give the product codes" 2 "$(printf '%s\n%s\n' "$upgrade" "$product" | grep -c '^{.*}$')"
check "product of the test build installs" msi product "$upgrade" "$product"
check "second product of the same upgrade code installs" msi second "$upgrade" "$second"
check "third product installs" msi removed "$removedUpgrade" "$removed"
check "third product is removed" wine msiexec /x "$(winepath -w "$fixtures/removed.msi")" /qn

check "signed files are made" bash "$MORVINTA_ROOT/tools/fixtures/make-signed-files.sh" \
  "$MORVINTA_BUILD_WIN32/tests/morvinta_child.exe" "$fixtures" "$settings"

echo "NOTE: Wine's WinVerifyTrust builds no trusted chain and checks no revocation;"
echo "NOTE: an untrusted root and a revoked certificate are rejected only on Windows."
MORVINTA_FIXTURES=$(winepath -w "$fixtures") MORVINTA_SECOND_PRODUCT="$second" MORVINTA_REMOVED_PRODUCT="$removed" \
  gtest_as_scenario "$MORVINTA_BUILD_WIN32/tests/morvinta_install_fixture.exe"
