#!/usr/bin/env bash
# The download engine's core tests in the win32 build, under Wine, against
# the native loopback test server that this script starts and always stops.
set -u
source "$(dirname "$0")/lib.sh"

CORE="$MORVINTA_BUILD_WIN32/tests/download_core.exe"
serve_scenario download

# Every portable test of the download engine: among them the core set
# (start, resume, start over without ranges, an error status at byte 0,
# redirects, a stall, the complete file kept, partial files removed). The
# 30-second watchdog case waits out its limit and is left to the native run.
gtest_as_scenario "$CORE" --gtest_filter=-StallTest.AnAttemptThatReceivesNothingIsCutOffAfter30Seconds
