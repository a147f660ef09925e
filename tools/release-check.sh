#!/usr/bin/env bash
# Refuses a release build that still carries what the repository ships for
# testing: a setting naming a placeholder host (example.com) or the test
# profile's loopback, a setting that only the publisher can know still at the
# repository's value (the accepted signers, the product's codes, the analytics
# account, the addresses, help and support, the editions, the company and
# copyright of the version resource), the placeholder licence documents, or an
# edition that the settings do not name.
#   release-check.sh BUILD_DIR [EDITION]
# Lists every such setting and exits 1; silent and 0 when there is none.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
settings="$1/generated/settings.txt"
repository="$1/generated/settings-repository.txt"
edition=${2:-}
[ -f "$settings" ] && [ -f "$repository" ] || { echo "release: no settings summary at $settings" >&2; exit 1; }

placeholders=$(grep -E '^MORVINTA_[A-Z0-9_]+=.*(example\.(com|org|net)|127\.0\.0\.1|localhost|\[::1\])' "$settings" \
  | grep -v '^MORVINTA_LICENCE_DIR=' || true)
# The repository's value of a setting only the publisher knows, not already
# listed as a placeholder.
unchanged=$(grep -Fx -f "$repository" "$settings" | grep -v -F -x -f <(printf '%s\n' "$placeholders") || true)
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
if [ -n "$unchanged" ]; then
  echo "release: these settings are still the repository's values, which only the publisher can know; set them" >&2
  echo "release: in the settings file named by MORVINTA_SETTINGS_FILE (README, Releasing):" >&2
  sed 's/^/release:   /' <<<"$unchanged" >&2
  status=1
fi
if [ ${#placeholder_docs[@]} -gt 0 ]; then
  echo "release: the licence is the repository's placeholder (${placeholder_docs[*]} in $licence_dir);" >&2
  echo "release: set MORVINTA_LICENCE_DIR to the folder of the publisher's licence_en.rtf and licence_es.rtf" >&2
  status=1
fi
editions=$(sed -n 's/^MORVINTA_EDITIONS=//p' "$settings")
if [ -n "$edition" ] && ! tr ';' '\n' <<<"$editions" | grep -qxF -- "$edition"; then
  echo "release: the edition '$edition' is not one that the settings name (MORVINTA_EDITIONS: ${editions//;/, })" >&2
  status=1
fi
exit "$status"
