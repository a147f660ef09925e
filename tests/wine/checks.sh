#!/usr/bin/env bash
# The pre-install checks on a machine whose state this script changes between
# the stages of tests/app/checks_fixture_test.cpp: test products installed by
# Wine's msiexec under the codes of the conflicting products, and the
# reported Windows version switched to 8.1 and back. Everything is removed
# again at the end, so the later scenarios see a clean machine.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

FIXTURE="$MORVINTA_BUILD_WIN32/tests/morvinta_checks_fixture.exe"
work="$WB_DIR/checks"
mkdir -p "$work"
kaspersky="{2D270A67-B7CD-4281-B2FE-60DF18D19B8E}"
kasperskyUpgrade="{41C8E2B7-0A5D-4F39-8B61-2E7D9C04A1F3}"
panda="{2566F8A0-CDEA-48CE-8AA6-F40728CCC4EE}"
pandaUpgrade="{41C8E2B7-0A5D-4F39-8B61-2E7D9C04A1F4}"

stage() {  # FILTER
  MORVINTA_RELATED_UPGRADE="$kasperskyUpgrade" gtest_as_scenario "$FIXTURE" --gtest_filter="$1"
}
msi() {  # NAME UPGRADE PRODUCT
  bash "$MORVINTA_ROOT/tools/fixtures/make-test-msi.sh" "$work/$1.msi" "$2" "$3" "ChecksTest$1" \
    && wine msiexec /i "$(winepath -w "$work/$1.msi")" /qn
}
remove() { wine msiexec /x "$(winepath -w "$work/$1.msi")" /qn; }
cleanup() {
  [ -f "$work/kaspersky.msi" ] && remove kaspersky
  [ -f "$work/panda.msi" ] && remove panda
  wine winecfg -v win7 >/dev/null 2>&1
}
trap cleanup EXIT

stage 'Registry.*:Stage.NothingConflicts*'
check "a product under Kaspersky PURE's code installs" msi kaspersky "$kasperskyUpgrade" "$kaspersky"
stage 'Stage.KasperskyBeforeWindows8*'
wine winecfg -v win81 >/dev/null 2>&1
stage 'Stage.KasperskyOnWindows8*'
wine winecfg -v win7 >/dev/null 2>&1
check "a product under Panda's code installs" msi panda "$pandaUpgrade" "$panda"
stage 'Stage.Panda*'
check "both products are removed" bash -c "$(declare -f remove); work='$work'; remove panda && remove kaspersky"
rm -f "$work/kaspersky.msi" "$work/panda.msi"
stage 'Stage.NothingConflicts*'
