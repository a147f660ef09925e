#!/usr/bin/env bash
# The download completion with the system's side under Wine: copies of the
# test product installer (tools/test_installer) signed at run time, one per
# mode, and the test build's product MSI, which refuses itself when the
# installer asks. Then the fixture suite runs; one of its cases waits the
# whole 20 s for an installer that never starts msiexec.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

fixtures="$WB_DIR/completion-fixtures"
mkdir -p "$fixtures"
settings="$MORVINTA_BUILD_WIN32/generated/build_settings.h"
setting() { sed -n "s/.*$1 = L\"\\([^\"]*\\)\";.*/\\1/p" "$settings"; }
upgrade=$(setting kUpgradeCode)
product=$(setting kProductCode)
installer="$MORVINTA_BUILD_WIN32/fixtures/test-installer.exe"

# The normal mode installs the product: removed at the end for the later
# scenarios.
trap '[ -f "$fixtures/product.msi" ] && wine msiexec /x "$(winepath -w "$fixtures/product.msi")" /qn >/dev/null 2>&1' EXIT
check "the test build has its product codes" test -n "$upgrade" -a -n "$product"
check "the test product's MSI is made" bash "$MORVINTA_ROOT/tools/fixtures/make-test-msi.sh" \
  "$fixtures/product.msi" "$upgrade" "$product" MorvintaTestProduct MORVINTA_TEST_REFUSE
check "the test installer is signed in each mode" bash "$MORVINTA_ROOT/tools/fixtures/make-signed-files.sh" \
  "$installer" "$fixtures" "$settings" "$installer"
modes=$(for m in normal refuse cancel no-msiexec quick; do strings -n 8 "$fixtures/installer-$m.exe" | grep -o 'MORVINTA-TEST-INSTALLER-MODE:.*'; done | tr '\n' ' ')
check_eq "each copy carries its mode" "MORVINTA-TEST-INSTALLER-MODE:normal MORVINTA-TEST-INSTALLER-MODE:refuse MORVINTA-TEST-INSTALLER-MODE:cancel MORVINTA-TEST-INSTALLER-MODE:no-msiexec MORVINTA-TEST-INSTALLER-MODE:quick " "$modes"

MORVINTA_FIXTURES=$(winepath -w "$fixtures") MORVINTA_TEST_MSI=$(winepath -w "$fixtures/product.msi") \
  gtest_as_scenario "$MORVINTA_BUILD_WIN32/tests/morvinta_completion_fixture.exe"
