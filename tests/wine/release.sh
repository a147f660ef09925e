#!/usr/bin/env bash
# ./dev release with a throwaway publisher certificate made here and a
# time-stamping service on loopback (tools/fixtures/timestamp-service.py,
# answered by openssl): it refuses to run without a key or a time-stamping
# address, refuses the repository's placeholders and the values only the
# publisher knows, each named, and an edition the settings do not name; with
# everything set it writes a stamped production installer signed with SHA-1
# and a nested SHA-256 signature, both time-stamped, that osslsigncode and the
# installer's own signature check (under Wine) accept, with its SHA-256, what
# was made and the third-party notices beside it; a release whose
# verification fails leaves nothing behind; two releases of one commit are
# the same bytes before signing.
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

# Without a time-stamping address: refused before anything is built.
(unset MORVINTA_TIMESTAMP_URL; release "$out" business)
check_eq "without a time-stamping address: refused" 1 "$?"
check "without a time-stamping address: says so, and what --no-timestamp means" bash -c "grep -q 'no time-stamping address: set MORVINTA_TIMESTAMP_URL' '$work/release.log' \
  && grep -q 'or say --no-timestamp (the signature then stops verifying on the day the' '$work/release.log'"
check "without a time-stamping address: no output" test -z "$(ls -A "$work/out")"

# The time-stamping service, on loopback.
python3 "$MORVINTA_ROOT/tools/fixtures/timestamp-service.py" "$work/tsa" >"$work/tsa.out" 2>"$work/tsa.err" &
tsa=$!
trap 'kill $tsa 2>/dev/null' EXIT
for _ in $(seq 100); do grep -q '^port=' "$work/tsa.out" 2>/dev/null && break; sleep 0.1; done
MORVINTA_TIMESTAMP_URL="http://127.0.0.1:$(sed -n 's/^port=//p' "$work/tsa.out")"
export MORVINTA_TIMESTAMP_URL
export MORVINTA_TIMESTAMP_CA="$work/tsa/tsa.pem"
check "the time-stamping service listens" grep -q '^port=[0-9]' "$work/tsa.out"

# The repository's placeholders: the production profile's example.com
# addresses and the sample licence.
release "$out" business
check_eq "placeholder settings and licence: refused" 1 "$?"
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
check_eq "help page and support address still placeholders: refused" 1 "$?"
check "help page and support address still placeholders: only they listed" bash -c "grep -q 'MORVINTA_HELP_URL=' '$work/release.log' \
  && grep -q 'MORVINTA_SUPPORT_EMAIL=' '$work/release.log' && ! grep -q 'MORVINTA_MANAGEMENT_BASE=' '$work/release.log'"
check "help page and support address still placeholders: no output" test -z "$(ls -A "$work/out")"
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

# What only the publisher knows, still at the repository's values: refused
# before building, each named, and nothing written.
MORVINTA_LICENCE_DIR="$work/publisher/licence" release "$out" business
check_eq "repository values: refused" 1 "$?"
for name in MORVINTA_ACCEPTED_SIGNER_1 MORVINTA_ACCEPTED_SIGNER_2 MORVINTA_UPGRADE_CODE MORVINTA_PRODUCT_CODE \
  MORVINTA_ANALYTICS_ACCOUNT MORVINTA_EDITIONS MORVINTA_COMPANY_NAME MORVINTA_LEGAL_COPYRIGHT; do
  check "repository values: $name named" grep -q "^release:   $name=" "$work/release.log"
done
check "repository values: the reason given" grep -q "still the repository's values, which only the publisher can know" "$work/release.log"
check "repository values: the publisher's own not named" bash -c "! grep -q 'MORVINTA_HELP_URL=\|MORVINTA_MANAGEMENT_BASE=' '$work/release.log'"
check "repository values: no output" test -z "$(ls -A "$work/out")"
# The publisher's values (its signers: this test's certificate and another).
cat >>"$work/publisher/settings.cmake" <<SETTINGS
set(MORVINTA_ACCEPTED_SIGNER_1 "$subject")
set(MORVINTA_ACCEPTED_SIGNER_2 "CN=Publisher Test Products, O=Publisher Test, C=US")
set(MORVINTA_UPGRADE_CODE "{0D1C0A55-5E77-4B1A-9C2D-3E4F5A6B7C01}")
set(MORVINTA_PRODUCT_CODE "{0D1C0A55-5E77-4B1A-9C2D-3E4F5A6B7C02}")
set(MORVINTA_ANALYTICS_ACCOUNT "UA-1234567-8")
set(MORVINTA_EDITIONS "business;family")
set(MORVINTA_PRODUCT_NAME "Morvinta")
set(MORVINTA_COMPANY_NAME "Publisher Test Ltd")
set(MORVINTA_LEGAL_COPYRIGHT "Copyright (C) 2027 Publisher Test Ltd")
SETTINGS

# An edition the settings do not name (a typo): refused before building.
MORVINTA_LICENCE_DIR="$work/publisher/licence" release "$out" busines
check_eq "an edition the settings do not name: refused" 1 "$?"
check "an edition the settings do not name: named, with the editions" \
  grep -q "the edition 'busines' is not one that the settings name (MORVINTA_EDITIONS: business, family)" "$work/release.log"
check "an edition the settings do not name: no output" test -z "$(ls -A "$work/out")"
mv "$work/publisher/licence/licence_es.rtf" "$work/publisher/licence_es.rtf"
cp "$MORVINTA_ROOT/ui/resources/licence_es.rtf" "$work/publisher/licence/licence_es.rtf"
MORVINTA_LICENCE_DIR="$work/publisher/licence" release "$out" business
check_eq "one placeholder licence document: refused" 1 "$?"
check "one placeholder licence document: named" grep -q "placeholder (licence_es.rtf in" "$work/release.log"
check "one placeholder licence document: no output" test -z "$(ls -A "$work/out")"
mv -f "$work/publisher/licence_es.rtf" "$work/publisher/licence/licence_es.rtf"
export MORVINTA_LICENCE_DIR="$work/publisher/licence"

MORVINTA_SIGN_CA="$work/other.pem" release "$out" business SPRING26
check "a verification that fails: refused" test "$?" -ne 0
check "a verification that fails: refused by the verification" grep -q "osslsigncode does not verify" "$work/release.log"
check "a verification that fails: no output and no leftovers" \
  test -z "$(ls -A "$work/out")"

# A time-stamping service that does not answer: named.
MORVINTA_TIMESTAMP_URL="http://127.0.0.1:1" release "$out" business
check_eq "an unreachable time-stamping service: refused" 1 "$?"
check "an unreachable time-stamping service: named" \
  grep -q "the time-stamping service at http://127.0.0.1:1 did not give a time stamp" "$work/release.log"
check "an unreachable time-stamping service: no output" test -z "$(ls -A "$work/out")"

release "$out" business SPRING26
status=$?
check_eq "with a key: released" 0 "$status"
[ "$status" -eq 0 ] || cat "$work/release.log"
osslsigncode verify -in "$out" -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa/tsa.pem" >"$work/verify.log" 2>&1
check_eq "osslsigncode verifies both signatures, the time stamps included" 0 "$?"
check "osslsigncode verifies them: its own verdict" grep -qx 'Signature verification: ok' "$work/verify.log"
check_eq "a SHA-1 primary and a nested SHA-256 signature" "SHA1 SHA256" \
  "$(sed -n 's/^Message digest algorithm  *: //p' "$work/verify.log" | tr '\n' ' ' | sed 's/ $//')"
check "both verified" grep -qx 'Number of verified signatures: 2' "$work/verify.log"
check_eq "both time-stamped, each stamp verified" "2 2" \
  "$(grep -c $'^\tTimestamp time: ' "$work/verify.log") $(grep -c '^Timestamp Server Signature verification: ok' "$work/verify.log")"
check_eq "the service gave an Authenticode and an RFC 3161 time stamp" "authenticode rfc3161" \
  "$(tail -n 2 "$work/tsa/requests.log" | tr '\n' ' ' | sed 's/ $//')"
own=$(wine "$MORVINTA_BUILD_WIN32/tools/verify-signature.exe" "$(winepath -w "$out")" 2>&1 | tr -d '\r')
echo "the installer's own check under Wine: $(tr '\n' ' ' <<<"$own")"
check_eq "the installer's own check: the signer (Wine's trust provider shows no counter-signer)" "result=0x00000000
signer=$subject" "$own"
report="$out.release.txt"
check "what was made: its size and digests" bash -c "grep -qx 'file: MorvintaSetup.exe, $(stat -c %s "$out") bytes' '$report' \
  && grep -qx 'sha256: $(sha256sum "$out" | cut -d' ' -f1)' '$report' && grep -qx 'sha1: $(sha1sum "$out" | cut -d' ' -f1)' '$report'"
check "what was made: both signatures with their time stamps" bash -c "grep -q '^signature 1 (primary, Authenticode time stamp): SHA1, time-stamped .* by $MORVINTA_TIMESTAMP_URL\$' '$report' \
  && grep -q '^signature 2 (nested, RFC 3161 time stamp): SHA256, time-stamped .* by $MORVINTA_TIMESTAMP_URL\$' '$report'"
check "what was made: the signer and the stamps" bash -c "grep -q '^signer: $subject (issued by $subject, expires ' '$report' \
  && grep -qx 'edition stamp: business' '$report' && grep -qx 'campaign stamp: SPRING26' '$report'"
check "what was made: the addresses the edition reaches" bash -c "grep -qx 'package address: https://downloads.publisher-test.invalid/download/mpk/business' '$report' \
  && grep -qx 'slide list (es): https://downloads.publisher-test.invalid/marketing/3/business/es/wf.ini' '$report' \
  && grep -qx 'installer address: https://downloads.publisher-test.invalid/download/installer-160' '$report'"
check "what was made: printed as well, line for line" bash -c "test -z \"\$(sed 's/^/release: /' '$report' | grep -vxF -f '$work/release.log')\" \
  && grep -q '^release: wrote ' '$work/release.log'"
check "no warning for a signer the installer accepts" bash -c "! grep -q 'warning' '$work/release.log'"
notices="$out.notices.txt"
check "third-party notices: libcurl, winpthreads, the GCC runtime, mingw-w64, Boost and SimpleIni, with versions" \
  bash -c "grep -q '^libcurl 7\.[0-9.]* (Debian curl ' '$notices' && grep -q '^winpthreads (mingw-w64 [0-9]' '$notices' \
  && grep -q '^GCC [0-9][0-9.]* runtime: libstdc++, libgcc' '$notices' && grep -q '^mingw-w64 runtime [0-9]' '$notices' \
  && grep -q '^Boost 1\.[0-9]* ' '$notices' && grep -q '^SimpleIni (Debian ' '$notices'"
check "third-party notices: the licences themselves" bash -c "grep -q 'Boost Software License - Version 1.0' '$notices' \
  && grep -q 'GCC RUNTIME LIBRARY EXCEPTION' '$notices' && grep -qi 'Permission to use, copy, modify, and distribute this software' '$notices'"
props=$(wine "$MORVINTA_BUILD_WIN32/fixtures/morvinta_properties_probe.exe" "$(winepath -w "$out")" 2>&1 | tr -d '\r')
check "version resource: the publisher's company, copyright and product" bash -c "grep -qx 'CompanyName=Publisher Test Ltd' <<<'$props' \
  && grep -qx 'LegalCopyright=Copyright (C) 2027 Publisher Test Ltd' <<<'$props' && grep -qx 'FileDescription=Morvinta Setup' <<<'$props' \
  && grep -qx 'ProductName=Morvinta' <<<'$props'"
check "the installer's own check accepts it as the certificate's subject" \
  wine "$MORVINTA_BUILD_WIN32/tools/verify-signature.exe" "$(winepath -w "$out")" "$subject"
check "the SHA-256 beside it matches" bash -c "cd '$work/out' && sha256sum -c MorvintaSetup.exe.sha256 >/dev/null"
check "it is stamped with the edition and the campaign" \
  bash -c "grep -aq 'business' '$out' && grep -aq 'SPRING26' '$out'"
check "it is the production profile with the publisher's settings" grep -aq 'downloads.publisher-test.invalid' "$out"
check "it carries the publisher's licence" grep -aq 'Publisher Test Licence (es)' "$out"
check "only the output, its checksum, what was made and the notices are left" \
  test "$(ls -A "$work/out" | tr '\n' ' ')" = "MorvintaSetup.exe MorvintaSetup.exe.notices.txt MorvintaSetup.exe.release.txt MorvintaSetup.exe.sha256 "

# Reproducible: the same commit and settings, linked again, give the same
# bytes before signing.
osslsigncode remove-signature -in "$out" -out "$work/first-unsigned.exe" >/dev/null 2>&1
rm -f "$MORVINTA_ROOT/build/release/MorvintaSetup.exe"
sleep 1  # a link time, were one written, would differ
release "$out" business SPRING26
check_eq "released again" 0 "$?"
osslsigncode remove-signature -in "$out" -out "$work/second-unsigned.exe" >/dev/null 2>&1
check "two releases of one commit: the same bytes before signing" cmp "$work/first-unsigned.exe" "$work/second-unsigned.exe"
check "no link time in the PE header" bash -c "i686-w64-mingw32-objdump -p '$out' | grep -q '^Time/Date.*1970'"

# --no-timestamp: released without time stamps, and says what that means.
release --no-timestamp "$out" business
check_eq "--no-timestamp: released" 0 "$?"
check "--no-timestamp: says the file stops verifying when the certificate expires" \
  grep -q "no time stamp (--no-timestamp): Windows stops accepting this file when the certificate expires" "$work/release.log"
osslsigncode verify -in "$out" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1
check "--no-timestamp: both signatures, neither time-stamped" bash -c "grep -qx 'Number of verified signatures: 2' '$work/verify.log' \
  && ! grep -q 'Timestamp time' '$work/verify.log'"

# A certificate whose subject the installer does not accept: a warning.
sed -i 's/^set(MORVINTA_ACCEPTED_SIGNER_1 .*/set(MORVINTA_ACCEPTED_SIGNER_1 "CN=Publisher Test Ltd, O=Publisher Test, C=US")/' \
  "$work/publisher/settings.cmake"
release "$out" business
check_eq "a signer the installer does not accept: still released" 0 "$?"
check "a signer the installer does not accept: a warning naming it" \
  grep -q "warning: the signing certificate's subject \"$subject\" is not among the accepted signers" "$work/release.log"
