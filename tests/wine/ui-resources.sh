#!/usr/bin/env bash
# The user interface's resources and slideshow source under Wine:
# - the language the installer starts in, under five interface languages
#   (Wine takes it from LANG): Spanish starts in Spanish, English, French,
#   Italian and Portuguese (Brazil) start in English;
# - the slideshow source against the native loopback test server, which
#   this script starts and always stops.
set -u
source "$(dirname "$0")/lib.sh"

LANGUAGE_EXE="$MORVINTA_BUILD_WIN32/tests/ui_interface_language.exe"
SLIDESHOW_EXE="$MORVINTA_BUILD_WIN32/tests/ui_slideshow.exe"

while read -r locale expected; do
  LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" MORVINTA_EXPECTED_CODE="$expected" \
    gtest_as_scenario "$LANGUAGE_EXE" | sed "s/^\(PASS\|FAIL\): /\1: $locale: /"
done <<'LOCALES'
en_US en
es_ES es
fr_FR en
it_IT en
pt_BR en
LOCALES

serve_scenario ui
gtest_as_scenario "$SLIDESHOW_EXE"
