#!/usr/bin/env bash
# The signed web installer of one distribution, called by ./dev release after
# it has built the production profile:
#   release.sh [--no-timestamp] RELEASE_EXE OUT EDITION [CAMPAIGN]
# stamps RELEASE_EXE with EDITION (and CAMPAIGN), signs it as publishers sign
# for Windows XP and later: a SHA-1 signature with an Authenticode time stamp
# (what XP and Vista check), and nested in it a SHA-256 signature with an
# RFC 3161 time stamp (what Windows 7 and later check as well); verifies the
# result with osslsigncode and with the installer's own signature check under
# Wine against the signing certificate's subject, and writes OUT, OUT.sha256,
# OUT.release.txt (what was made: size, digests, signatures, signer, stamps,
# the addresses the edition reaches) and OUT.notices.txt (the third-party
# notices of what is linked into the program). OUT is written whole or not at
# all.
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
#   MORVINTA_TIMESTAMP_URL   the time-stamping service (Authenticode and RFC 3161
#                            at one address, as the issuers' services answer);
#                            required unless --no-timestamp
#   MORVINTA_TIMESTAMP_CA    optional: the CA file its certificate is verified
#                            against (default: the system's bundle)
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
die() { echo "release: $*" >&2; exit 1; }

no_timestamp=""
[ "${1:-}" = --no-timestamp ] && { no_timestamp=1; shift; }
[ $# -ge 3 ] && [ $# -le 4 ] || die "usage: ./dev release [--no-timestamp] OUT EDITION [CAMPAIGN]"
exe=$1 out=$2 edition=$3 campaign=${4:-}
shift 2
[ -n "${MORVINTA_SIGN_CERT:-}" ] && [ -n "${MORVINTA_SIGN_KEY:-}" ] \
  || die "no signing key: set MORVINTA_SIGN_CERT and MORVINTA_SIGN_KEY (see README, Releasing)"
[ -r "$MORVINTA_SIGN_CERT" ] || die "cannot read the certificate $MORVINTA_SIGN_CERT"
[ -r "$MORVINTA_SIGN_KEY" ] || die "cannot read the key $MORVINTA_SIGN_KEY"
[ -z "${MORVINTA_SIGN_PASS_FILE:-}" ] || [ -r "$MORVINTA_SIGN_PASS_FILE" ] \
  || die "cannot read the passphrase file $MORVINTA_SIGN_PASS_FILE"
tsurl=${MORVINTA_TIMESTAMP_URL:-}
[ -n "$no_timestamp" ] && tsurl=""
[ -n "$no_timestamp" ] || [ -n "$tsurl" ] \
  || die "no time-stamping address: set MORVINTA_TIMESTAMP_URL, or say --no-timestamp (see README, Releasing)"
[ -f "$exe" ] || die "no built installer at $exe"
settings="$(dirname "$exe")/generated/settings.txt"
[ -f "$settings" ] || die "no settings summary at $settings"
setting() { sed -n "s/^$1=//p" "$settings"; }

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
cert_field() { openssl x509 -inform "$certFormat" -in "$MORVINTA_SIGN_CERT" -noout -nameopt sep_comma_plus_space,esc_2253 "$@"; }
subject=$(cert_field -subject | sed 's/^subject=//') || die "cannot read the certificate"
issuer=$(cert_field -issuer | sed 's/^issuer=//')
expires=$(cert_field -enddate | sed 's/^notAfter=//')

# One publisher usually signs both the web installer and the product's
# installer: a subject the installer does not accept is most often a mistake.
if [ "$subject" != "$(setting MORVINTA_ACCEPTED_SIGNER_1)" ] && [ "$subject" != "$(setting MORVINTA_ACCEPTED_SIGNER_2)" ]; then
  echo "release: warning: the signing certificate's subject \"$subject\" is not among the accepted signers" >&2
  echo "release: warning: (MORVINTA_ACCEPTED_SIGNER_1/2), which the product's installer must be signed by" >&2
fi

"$STAMP" "$exe" "$work/stamped.exe" "$@" || die "stamping failed"

# sign DIGEST IN OUT [OSSLSIGNCODE OPTION...]
sign() {
  local digest=$1 in=$2 to=$3
  shift 3
  local command=(osslsigncode sign -h "$digest" -certs "$MORVINTA_SIGN_CERT" -key "$MORVINTA_SIGN_KEY"
    -n "$(setting MORVINTA_PRODUCT_NAME) Setup" -in "$in" -out "$to" "$@")
  [ -z "${MORVINTA_SIGN_PASS_FILE:-}" ] || command+=(-readpass "$MORVINTA_SIGN_PASS_FILE")
  "${command[@]}" >"$work/sign.log" 2>&1 && return 0
  if grep -q 'timestamping failed' "$work/sign.log"; then
    grep -E 'HTTP failure|calling connect|timestamping failed' "$work/sign.log" | sed 's/^/release:   /' >&2
    die "the time-stamping service at $tsurl did not give a time stamp (is it reachable, and is it the address of one?)"
  fi
  cat "$work/sign.log" >&2
  die "signing failed"
}
if [ -n "$tsurl" ]; then
  sign sha1 "$work/stamped.exe" "$work/primary.exe" -t "$tsurl"
  sign sha256 "$work/primary.exe" "$work/signed.exe" -nest -ts "$tsurl"
else
  sign sha1 "$work/stamped.exe" "$work/primary.exe"
  sign sha256 "$work/primary.exe" "$work/signed.exe" -nest
fi

ca=${MORVINTA_SIGN_CA:-}
if [ -z "$ca" ] && [ "$subject" = "$issuer" ]; then
  openssl x509 -inform "$certFormat" -in "$MORVINTA_SIGN_CERT" -out "$work/ca.pem"
  ca="$work/ca.pem"
fi
verify=(osslsigncode verify -in "$work/signed.exe")
[ -z "$ca" ] || verify+=(-CAfile "$ca")
[ -z "${MORVINTA_TIMESTAMP_CA:-}" ] || verify+=(-TSA-CAfile "$MORVINTA_TIMESTAMP_CA")
"${verify[@]}" >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; die "osslsigncode does not verify the signed file"; }
# Each signature as "DIGEST TIMESTAMP-OR-none", in the file's order.
signatures=$(awk '
  /^Signature Index:/ { if (n++) print digest, stamp; digest = "?"; stamp = "none" }
  /^Message digest algorithm  *:/ { digest = $NF }
  /^\tTimestamp time:/ { stamp = $0; sub(/^\tTimestamp time: */, "", stamp); gsub(/  */, "_", stamp) }
  END { if (n) print digest, stamp }' "$work/verify.log")
expected="SHA1 SHA256"
[ "$(cut -d' ' -f1 <<<"$signatures" | tr '\n' ' ')" = "$expected " ] \
  || { cat "$work/verify.log" >&2; die "the signed file does not carry a SHA-1 and a nested SHA-256 signature"; }
if [ -n "$tsurl" ] && grep -q ' none$' <<<"$signatures"; then
  cat "$work/verify.log" >&2
  die "a signature of the signed file carries no time stamp"
fi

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
own=$(tr -d '\r' <"$work/own.log" | sed -n 's/^signer=//p')

name=$(basename "$out")
(cd "$work" && sha256sum signed.exe) | sed "s|signed.exe|$name|" >"$work/signed.sha256"
"$ROOT/tools/release-notices.sh" "$(dirname "$exe")" >"$work/notices.txt" || die "the third-party notices could not be written"

# What was made, printed and kept beside the file.
{
  echo "file: $name, $(stat -c %s "$work/signed.exe") bytes"
  echo "sha256: $(sha256sum "$work/signed.exe" | cut -d' ' -f1)"
  echo "sha1: $(sha1sum "$work/signed.exe" | cut -d' ' -f1)"
  i=0
  kinds=("primary, Authenticode time stamp" "nested, RFC 3161 time stamp")
  while read -r digest stamp; do
    if [ "$stamp" = none ]; then
      echo "signature $((i + 1)) (${kinds[$i]%%,*}): $digest, no time stamp"
    else
      echo "signature $((i + 1)) (${kinds[$i]}): $digest, time-stamped ${stamp//_/ } by $tsurl"
    fi
    i=$((i + 1))
  done <<<"$signatures"
  echo "signer: $subject (issued by $issuer, expires $expires)"
  echo "the installer's own check (under Wine): $own"
  echo "edition stamp: $edition"
  if [ -n "$campaign" ]; then echo "campaign stamp: $campaign"
  else echo "campaign stamp: none (the default campaign code $(setting MORVINTA_DEFAULT_CAMPAIGN) applies)"; fi
  echo "installer address: $(setting MORVINTA_MANAGEMENT_BASE)/download/installer-160"
  echo "package address: $(setting MORVINTA_MANAGEMENT_BASE)/download/mpk/$edition"
  for lang in en es; do echo "slide list ($lang): $(setting MORVINTA_MARKETING_BASE)$edition/$lang/wf.ini"; done
} >"$work/release.txt"
if [ -z "$tsurl" ]; then
  echo "no time stamp (--no-timestamp): Windows stops accepting this file when the certificate expires ($expires)" \
    >>"$work/release.txt"
fi

mv -f "$work/notices.txt" "$out.notices.txt"
mv -f "$work/release.txt" "$out.release.txt"
mv -f "$work/signed.exe" "$out"
mv -f "$work/signed.sha256" "$out.sha256"
sed 's/^/release: /' "$out.release.txt"
echo "release: wrote $out, $name.sha256, $name.release.txt and $name.notices.txt"
