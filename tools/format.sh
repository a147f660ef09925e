#!/usr/bin/env bash
# The C++ layout of .clang-format, kept on the lines a branch changes.
#   tools/format.sh              formats the lines changed since the merge base with main
#   tools/format.sh FILE...      formats the whole of each file
#   tools/format.sh --check      prints the diff of changed lines that are not formatted
#                                and fails then; "nothing to check" when no C++ file changed
# The merge base is taken with origin/main where it exists, else with main.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
CLANG_FORMAT=clang-format-14

merge_base() {
  local branch
  for branch in origin/main main; do
    if git -C "$ROOT" rev-parse -q --verify "$branch^{commit}" >/dev/null; then
      git -C "$ROOT" merge-base HEAD "$branch"
      return
    fi
  done
  return 1
}

changed_ranges() {  # one line per C++ file changed since the merge base: FILE --lines=A:B ...
  # Renames are followed (-M), so a moved file's unchanged lines are not counted as changed.
  local base
  base=$(merge_base) || { echo "format: no main branch to compare with" >&2; return 2; }
  git -C "$ROOT" diff -M -U0 --no-color --no-ext-diff --diff-filter=AMR "$base" -- '*.cpp' '*.h' | awk '
    function flush() { if (file != "" && lines != "") print file lines }
    /^\+\+\+ b\// { flush(); file = substr($0, 7); lines = ""; next }
    /^@@ / {
      split(substr($3, 2), range, ",")
      count = (range[2] == "" ? 1 : range[2] + 0)
      if (count > 0) lines = lines " --lines=" range[1] ":" (range[1] + count - 1)
    }
    END { flush() }'
}

check() {
  local ranges file lines diff failed=0
  ranges=$(changed_ranges) || return $?
  [ -n "$ranges" ] || { echo "format: nothing to check"; return 0; }
  while read -r file lines; do
    # shellcheck disable=SC2086  # lines holds one --lines argument per range
    diff=$("$CLANG_FORMAT" --style=file $lines "$ROOT/$file" \
      | diff -u --label "a/$file" --label "b/$file" "$ROOT/$file" -) || true
    [ -z "$diff" ] || { printf 'diff --git a/%s b/%s\n%s\n' "$file" "$file" "$diff"; failed=1; }
  done <<<"$ranges"
  [ "$failed" -eq 0 ] && echo "format: the changed lines are formatted"
  return "$failed"
}

format_changed() {
  local ranges file lines
  ranges=$(changed_ranges) || return $?
  [ -n "$ranges" ] || { echo "format: nothing to format"; return 0; }
  while read -r file lines; do
    # shellcheck disable=SC2086
    "$CLANG_FORMAT" -i --style=file $lines "$ROOT/$file"
  done <<<"$ranges"
}

case "${1:-}" in
  --check) check ;;
  "") format_changed ;;
  *) "$CLANG_FORMAT" -i --style=file "$@" ;;
esac
