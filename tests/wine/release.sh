#!/usr/bin/env bash
# ./dev release with a throwaway publisher certificate made here: it refuses
# to run without a key, and with one it writes a stamped production installer
# signed with SHA-256 that osslsigncode and the installer's own signature
# check (under Wine) accept, with its SHA-256 beside it; a release whose
# verification fails leaves nothing behind.
set -u
source "$(dirname "$0")/lib.sh"

work="$WB_DIR/release"
mkdir -p "$work/out"
printf '[req]\ndistinguished_name = dn\nstring_mask = default\n[dn]\n[sign]\nkeyUsage = digitalSignature\nextendedKeyUsage = codeSigning\n' \
  >"$work/openssl.cnf"
printf 'release test passphrase\n' >"$work/pass.txt"
subject="CN=Morvinta Release Test, O=Morvinta Test, C=US"
OPENSSL_CONF="$work/openssl.cnf" openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" \
  -passout "file:$work/pass.txt" -out "$work/cert.pem" -days 2 -extensions sign \
  -subj "/CN=Morvinta Release Test/O=Morvinta Test/C=US" 2>/dev/null
OPENSSL_CONF="$work/openssl.cnf" openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" \
  -out "$work/other.pem" -days 2 -subj "/CN=Some Other Root/O=Other/C=US" 2>/dev/null
out="$work/out/MorvintaSetup.exe"
release() { "$MORVINTA_ROOT/dev" release "$@" >"$work/release.log" 2>&1; }

(unset MORVINTA_SIGN_CERT MORVINTA_SIGN_KEY; release "$out" business)
check_eq "without a key: refused" 1 "$?"
check "without a key: a clear message" grep -q 'no signing key: set MORVINTA_SIGN_CERT and MORVINTA_SIGN_KEY' "$work/release.log"
check "without a key: no output" test ! -e "$out"

export MORVINTA_SIGN_CERT="$work/cert.pem" MORVINTA_SIGN_KEY="$work/key.pem" MORVINTA_SIGN_PASS_FILE="$work/pass.txt"

# The repository's placeholders: the production profile's example.com
# addresses and the sample licence.
release "$out" business
check "placeholder settings and licence: refused" test "$?" -eq 1
check "placeholder settings: every one listed" bash -c "grep -q 'MORVINTA_MANAGEMENT_BASE=http://downloads.morvinta.example.com' '$work/release.log' \
  && grep -q 'MORVINTA_SUPPORT_EMAIL=support@morvinta.example.com' '$work/release.log' && grep -q 'MORVINTA_SETTINGS_FILE' '$work/release.log'"
check "placeholder licence: a clear message" grep -q "the licence is the repository's placeholder" "$work/release.log"
check "placeholders: no output" test -z "$(ls -A "$work/out")"

# The publisher's settings and licence documents, outside the repository.
mkdir -p "$work/publisher/licence"
for lang in en:1033 es:3082; do
  printf '# Publisher Test Licence (%s)\nRevision of the test\n\nThe publisher'"'"'s own words.\n' "${lang%%:*}" >"$work/publisher/licence.txt"
  perl "$MORVINTA_ROOT/ui/resources/licence/make-licence.pl" "$work/publisher/licence.txt" \
    "$work/publisher/licence/licence_${lang%%:*}.rtf" "${lang#*:}"
done
cat >"$work/publisher/settings.cmake" <<'SETTINGS'
set(MORVINTA_MANAGEMENT_BASE "https://downloads.publisher-test.invalid")
set(MORVINTA_MARKETING_BASE "https://downloads.publisher-test.invalid/marketing/3/")
set(MORVINTA_ANALYTICS_BASE "https://analytics.publisher-test.invalid")
set(MORVINTA_REPORT_BASE "https://reports.publisher-test.invalid")
set(MORVINTA_DOWNLOADER_HOSTNAME "downloads.publisher-test.invalid")
SETTINGS
export MORVINTA_SETTINGS_FILE="$work/publisher/settings.cmake"
MORVINTA_LICENCE_DIR="$work/publisher/licence" release "$out" business
check "help page and support address still placeholders: refused, only they listed" bash -c "grep -q 'MORVINTA_HELP_URL=' '$work/release.log' \
  && grep -q 'MORVINTA_SUPPORT_EMAIL=' '$work/release.log' && ! grep -q 'MORVINTA_MANAGEMENT_BASE=' '$work/release.log'"
# A default campaign code that would add properties to the product
# installer's command line stops the build at its configuration.
printf 'include("%s")\nset(MORVINTA_DEFAULT_CAMPAIGN "X EVIL=1")\n' "$work/publisher/settings.cmake" \
  >"$work/publisher/campaign.cmake"
MORVINTA_SETTINGS_FILE="$work/publisher/campaign.cmake" MORVINTA_LICENCE_DIR="$work/publisher/licence" \
  release "$out" business
check "a default campaign with a blank: refused" test "$?" -eq 1
check "a default campaign with a blank: a clear message" \
  grep -q "MORVINTA_DEFAULT_CAMPAIGN may hold only letters A-Z and a-z, digits" "$work/release.log"
check "a default campaign with a blank: no output" test -z "$(ls -A "$work/out")"
cat >>"$work/publisher/settings.cmake" <<'SETTINGS'
set(MORVINTA_HELP_URL "https://www.publisher-test.invalid/support/compatibility")
set(MORVINTA_SUPPORT_EMAIL "support@publisher-test.invalid")
SETTINGS
mv "$work/publisher/licence/licence_es.rtf" "$work/publisher/licence_es.rtf"
cp "$MORVINTA_ROOT/ui/resources/licence_es.rtf" "$work/publisher/licence/licence_es.rtf"
MORVINTA_LICENCE_DIR="$work/publisher/licence" release "$out" business
check "one placeholder licence document: refused, named" grep -q "placeholder (licence_es.rtf in" "$work/release.log"
mv -f "$work/publisher/licence_es.rtf" "$work/publisher/licence/licence_es.rtf"
export MORVINTA_LICENCE_DIR="$work/publisher/licence"

MORVINTA_SIGN_CA="$work/other.pem" release "$out" business SPRING26
check "a verification that fails: refused" test "$?" -ne 0
check "a verification that fails: refused by the verification" grep -q "osslsigncode does not verify" "$work/release.log"
check "a verification that fails: no output and no leftovers" \
  test -z "$(ls -A "$work/out")"

release "$out" business SPRING26
status=$?
check_eq "with a key: released" 0 "$status"
[ "$status" -eq 0 ] || cat "$work/release.log"
check "osslsigncode verifies it with SHA-256" \
  bash -c "osslsigncode verify -in '$out' -CAfile '$work/cert.pem' 2>&1 | grep -q 'Message digest algorithm  : SHA256'"
check "the installer's own check accepts it as the certificate's subject" \
  wine "$MORVINTA_BUILD_WIN32/tools/verify-signature.exe" "$(winepath -w "$out")" "$subject"
check "the SHA-256 beside it matches" bash -c "cd '$work/out' && sha256sum -c MorvintaSetup.exe.sha256 >/dev/null"
check "it is stamped with the edition and the campaign" \
  bash -c "grep -aq 'business' '$out' && grep -aq 'SPRING26' '$out'"
check "it is the production profile with the publisher's settings" grep -aq 'downloads.publisher-test.invalid' "$out"
check "it carries the publisher's licence" grep -aq 'Publisher Test Licence (es)' "$out"
check "only the output and its checksum are left" \
  test "$(ls -A "$work/out" | tr '\n' ' ')" = "MorvintaSetup.exe MorvintaSetup.exe.sha256 "
