#!/usr/bin/env bash
# The signed web installer of one distribution, called by ./dev release after
# it has built the production profile:
#   release.sh RELEASE_EXE OUT EDITION [CAMPAIGN]
# stamps RELEASE_EXE with EDITION (and CAMPAIGN), signs it with osslsigncode
# (SHA-256), verifies the result with osslsigncode and with the installer's
# own signature check under Wine against the signing certificate's subject,
# and writes OUT and OUT.sha256. OUT is written whole or not at all.
#
# The publisher's certificate and key never live in the repository:
#   MORVINTA_SIGN_CERT       the signing certificate (PEM or DER), with its chain
#                            if the certificate is not self-signed
#   MORVINTA_SIGN_KEY        its private key (PEM or DER)
#   MORVINTA_SIGN_PASS_FILE  optional: a file holding the key's passphrase (read
#                            by osslsigncode itself, never on a command line)
#   MORVINTA_SIGN_CA         optional: the CA file osslsigncode verifies against
#                            (default: the certificate itself when self-signed,
#                            else the system's bundle)
#   MORVINTA_TIMESTAMP_URL   optional: an RFC 3161 time-stamping address
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
die() { echo "release: $*" >&2; exit 1; }

[ $# -ge 3 ] && [ $# -le 4 ] || die "usage: ./dev release OUT EDITION [CAMPAIGN]"
exe=$1 out=$2
shift 2
[ -n "${MORVINTA_SIGN_CERT:-}" ] && [ -n "${MORVINTA_SIGN_KEY:-}" ] \
  || die "no signing key: set MORVINTA_SIGN_CERT and MORVINTA_SIGN_KEY (see README, Releasing)"
[ -r "$MORVINTA_SIGN_CERT" ] || die "cannot read the certificate $MORVINTA_SIGN_CERT"
[ -r "$MORVINTA_SIGN_KEY" ] || die "cannot read the key $MORVINTA_SIGN_KEY"
[ -z "${MORVINTA_SIGN_PASS_FILE:-}" ] || [ -r "$MORVINTA_SIGN_PASS_FILE" ] \
  || die "cannot read the passphrase file $MORVINTA_SIGN_PASS_FILE"
[ -f "$exe" ] || die "no built installer at $exe"

STAMP="$ROOT/build/native/tools/morvinta-stamp"
VERIFY="$ROOT/build/win32/tools/verify-signature.exe"
[ -x "$STAMP" ] && [ -f "$VERIFY" ] || die "run ./dev build first"

outDir=$(cd "$(dirname "$out")" 2>/dev/null && pwd) || die "no folder for $out"
work=$(mktemp -d "$outDir/.release.XXXXXX")
started_wine=""
cleanup() {
  rm -rf "$work"
  [ -z "$started_wine" ] || wb_stop
}
trap cleanup EXIT

# The subject as the installer's check renders it: "CN=..., O=..., C=...".
certFormat=PEM
openssl x509 -in "$MORVINTA_SIGN_CERT" -noout >/dev/null 2>&1 || certFormat=DER
subject=$(openssl x509 -inform "$certFormat" -in "$MORVINTA_SIGN_CERT" -noout -subject \
  -nameopt sep_comma_plus_space,esc_2253 | sed 's/^subject=//') || die "cannot read the certificate"
issuer=$(openssl x509 -inform "$certFormat" -in "$MORVINTA_SIGN_CERT" -noout -issuer \
  -nameopt sep_comma_plus_space,esc_2253 | sed 's/^issuer=//')

"$STAMP" "$exe" "$work/stamped.exe" "$@" || die "stamping failed"

sign=(osslsigncode sign -h sha256 -certs "$MORVINTA_SIGN_CERT" -key "$MORVINTA_SIGN_KEY"
  -n "Morvinta Setup" -in "$work/stamped.exe" -out "$work/signed.exe")
[ -z "${MORVINTA_SIGN_PASS_FILE:-}" ] || sign+=(-readpass "$MORVINTA_SIGN_PASS_FILE")
[ -z "${MORVINTA_TIMESTAMP_URL:-}" ] || sign+=(-ts "$MORVINTA_TIMESTAMP_URL")
"${sign[@]}" >"$work/sign.log" 2>&1 || { cat "$work/sign.log" >&2; die "signing failed"; }

ca=${MORVINTA_SIGN_CA:-}
if [ -z "$ca" ] && [ "$subject" = "$issuer" ]; then
  openssl x509 -inform "$certFormat" -in "$MORVINTA_SIGN_CERT" -out "$work/ca.pem"
  ca="$work/ca.pem"
fi
verify=(osslsigncode verify -in "$work/signed.exe")
[ -z "$ca" ] || verify+=(-CAfile "$ca")
"${verify[@]}" >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; die "osslsigncode does not verify the signed file"; }

# The installer's own check, as Windows answers it (Wine's trust provider here).
if [ -z "${WINEPREFIX:-}" ]; then
  source "$ROOT/tools/wine-bench.sh"
  wb_start
  started_wine=1
fi
if ! wine "$VERIFY" "$(winepath -w "$work/signed.exe")" "$subject" >"$work/own.log" 2>&1; then
  tr -d '\r' <"$work/own.log" >&2
  die "the installer's own signature check does not accept the signed file as \"$subject\""
fi

(cd "$work" && sha256sum signed.exe) | sed "s|signed.exe|$(basename "$out")|" >"$work/signed.sha256"
mv -f "$work/signed.exe" "$out"
mv -f "$work/signed.sha256" "$out.sha256"
echo "release: $out signed by \"$subject\", stamped $*"
echo "release: sha256 $(cut -d' ' -f1 "$out.sha256")"
