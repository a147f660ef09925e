#!/usr/bin/env bash
# Refuses a release build that still carries what the repository ships for
# testing: a setting naming a placeholder host (example.com) or the test
# profile's loopback, or the placeholder licence documents.
#   release-check.sh BUILD_DIR
# Lists every such setting and exits 1; silent and 0 when there is none.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
settings="$1/generated/settings.txt"
[ -f "$settings" ] || { echo "release: no settings summary at $settings" >&2; exit 1; }

placeholders=$(grep -E '^MORVINTA_[A-Z0-9_]+=.*(example\.(com|org|net)|127\.0\.0\.1|localhost|\[::1\])' "$settings" \
  | grep -v '^MORVINTA_LICENCE_DIR=' || true)
licence_dir=$(sed -n 's/^MORVINTA_LICENCE_DIR=//p' "$settings")
placeholder_docs=()
for doc in licence_en.rtf licence_es.rtf; do
  if [ ! -f "$licence_dir/$doc" ] || cmp -s "$licence_dir/$doc" "$ROOT/ui/resources/$doc" \
    || grep -q 'SAMPLE LICENCE AGREEMENT\|ACUERDO DE LICENCIA DE MUESTRA' "$licence_dir/$doc"; then
    placeholder_docs+=("$doc")
  fi
done

status=0
if [ -n "$placeholders" ]; then
  echo "release: these settings still name a placeholder or the test loopback; set the publisher's values in a" >&2
  echo "release: settings file outside the repository, named by MORVINTA_SETTINGS_FILE (README, Releasing):" >&2
  sed 's/^/release:   /' <<<"$placeholders" >&2
  status=1
fi
if [ ${#placeholder_docs[@]} -gt 0 ]; then
  echo "release: the licence is the repository's placeholder (${placeholder_docs[*]} in $licence_dir);" >&2
  echo "release: set MORVINTA_LICENCE_DIR to the folder of the publisher's licence_en.rtf and licence_es.rtf" >&2
  status=1
fi
exit "$status"
