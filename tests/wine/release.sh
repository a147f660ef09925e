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
MORVINTA_SIGN_CA="$work/other.pem" release "$out" business SPRING26
check "a verification that fails: refused" test "$?" -ne 0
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
check "it is the production profile" grep -aq 'downloads.morvinta.example.com' "$out"
check "only the output and its checksum are left" \
  test "$(ls -A "$work/out" | tr '\n' ' ')" = "MorvintaSetup.exe MorvintaSetup.exe.sha256 "
