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
EXTENSIONS=cpp,h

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

changed_lines() {  # ARGS...: git clang-format against the merge base
  local base
  base=$(merge_base) || { echo "format: no main branch to compare with" >&2; return 2; }
  cd "$ROOT"
  git clang-format --binary "$CLANG_FORMAT" --extensions "$EXTENSIONS" "$@" "$base" --
}

check() {
  local out
  out=$(changed_lines --diff) || return $?
  case "$out" in
    diff*) printf '%s\n' "$out"; return 1 ;;
    *) echo "format: ${out:-nothing to check}" ;;
  esac
}

case "${1:-}" in
  --check) check ;;
  "") changed_lines --force ;;
  *) "$CLANG_FORMAT" -i --style=file "$@" ;;
esac
