#!/usr/bin/env bash
# Writes every picture that README.md shows, from a fresh run of the dialog
# scenarios under Wine (tests/wine/dialogs.sh, dialogs-dpi.sh and detail-line.sh, which save
# their screenshots in build/screenshots): each README picture docs/NAME.png
# is build/screenshots/NAME.png of that run (imagemagick compares them).
# Nothing is copied unless every check of the run passed and every picture
# README names was written.
#   ./dev screenshots
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
SHOTS="$ROOT/build/screenshots"
cd "$ROOT"

mapfile -t pictures < <(grep -o '](docs/[^)]*\.png)' README.md | sed 's/^](docs\///; s/)$//' | sort -u)
[ "${#pictures[@]}" -gt 0 ] || { echo "screenshots: README.md shows no docs/*.png" >&2; exit 1; }

rm -rf "$SHOTS"
if ! "$ROOT/tools/run-tests.sh" 'wine/dialogs*' || ! "$ROOT/tools/run-tests.sh" wine/detail-line; then
  echo "screenshots: the dialog scenarios failed; docs/ is left as it was" >&2
  exit 1
fi
missing=0
for name in "${pictures[@]}"; do
  [ -f "$SHOTS/$name" ] || { echo "screenshots: the run wrote no $name (README shows docs/$name)" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
# A picture whose pixels are those of the one in docs/ is left as it is (the
# PNG encoder's bytes differ from run to run).
same_pixels() { [ -f "$2" ] && [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
changed=0
for name in "${pictures[@]}"; do
  same_pixels "$SHOTS/$name" "docs/$name" && continue
  mkdir -p "$(dirname "docs/$name")"
  cp "$SHOTS/$name" "docs/$name"
  changed=$((changed + 1))
done
echo "screenshots: the ${#pictures[@]} pictures of README are those of this run ($changed changed in docs/)"
