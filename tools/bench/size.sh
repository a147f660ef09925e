#!/usr/bin/env bash
# ./dev bench size: where the bytes of the shipped executable go, printed,
# never judged.
#   stamped     the size of build/win32/MorvintaSetup.exe stamped for the
#               "business" edition, against 1 MiB and against 900 KiB (the
#               room kept for what comes)
#   sections    the sizes of its PE sections
#   libraries   what each library and our own code put into it, with the
#               resources apart
#   members     the biggest objects of the biggest libraries
# The figures come from a map file of the same link as the product's (taken
# from the build's own command), written into a temporary folder.
set -euo pipefail
ROOT=${MORVINTA_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
BUILD="$ROOT/build/win32"
EXE="$BUILD/MorvintaSetup.exe"
STAMP="$ROOT/build/native/tools/morvinta-stamp"
TOP=${TOP:-12}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvinta-size.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

"$STAMP" "$EXE" "$WORK/stamped.exe" business >/dev/null
stamped=$(stat -c %s "$WORK/stamped.exe")
echo "== stamped executable (business edition)"
awk -v n="$stamped" 'BEGIN { printf "   %d bytes = %.1f KiB = %.3f MiB (target <= 1 MiB: %+d bytes; room kept: <= 900 KiB: %+d bytes)\n",
  n, n / 1024, n / 1048576, n - 1048576, n - 921600 }'

echo "== sections"
i686-w64-mingw32-objdump -h "$WORK/stamped.exe" | awk '
function hex(s,   i, v) {
  v = 0; s = tolower(s)
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v
}
$1 ~ /^[0-9]+$/ { printf "   %-10s %9d\n", $2, hex($3) }'

# The product's link, again, with a map file and into the temporary folder.
link=$(cd "$BUILD" && ninja -t commands MorvintaSetup.exe | tail -n 1)
link=${link#: && }
link=${link% && :}
link=$(sed -e "s| -o MorvintaSetup.exe | -o $WORK/mapped.exe -Wl,-Map=$WORK/map.txt |" \
  -e 's/ -Wl,--out-implib,[^ ]*//' <<<"$link")
(cd "$BUILD" && eval "$link")

# The map's input sections, one line each: SECTION BYTES FILE.
awk '
function hex(s,   i, v) {
  v = 0; s = tolower(substr(s, 3))
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v
}
/^Linker script and memory map/ { on = 1; next }
!on { next }
/^ [._A-Za-z$][^ ]*$/ { pending = $1; next }
{
  if (pending != "" && $0 ~ /^ +0x[0-9a-f]+ +0x[0-9a-f]+ /) { sec = pending; size = $2; $1 = $2 = ""; file = $0 }
  else if ($0 ~ /^ [._A-Za-z$][^ ]* +0x[0-9a-f]+ +0x[0-9a-f]+ /) { sec = $1; size = $3; $1 = $2 = $3 = ""; file = $0 }
  else { pending = ""; next }
  pending = ""
  sub(/^ +/, "", file)
  if (sec ~ /^\.(debug|stab)/) next
  n = hex(size)
  if (n > 0 && file != "") print sec, n, file
}' "$WORK/map.txt" >"$WORK/sections.txt"

# SECTION BYTES FILE in, "LIBRARY MEMBER BYTES" out: the archive's name, or
# "our-code" for the program's own objects, "resources" for the .res file.
awk '{
  sec = $1; n = $2; file = $0; sub(/^[^ ]+ [^ ]+ /, "", file)
  if (sec == ".rsrc") { lib = "resources"; member = "resources" }
  else if (sec == ".reloc") { lib = "relocations"; member = "relocations" }
  else if (file ~ /^LONG /) next
  else if (file ~ /\.a\(/) {
    lib = file; sub(/\(.*/, "", lib); sub(/.*\//, "", lib)
    member = file; sub(/.*\(/, "", member); sub(/\)$/, "", member)
    if (lib ~ /^libmorvinta_/) { member = lib "/" member; lib = "our-code" }
  } else if (file ~ /CMakeFiles/) { lib = "our-code"; member = file; sub(/.*\//, "", member) }
  else { lib = file; sub(/.*\//, "", lib); member = lib }
  gsub(/ /, "_", lib); gsub(/ /, "_", member)
  print lib, member, n
}' "$WORK/sections.txt" >"$WORK/members.txt"

echo "== by library (share of the stamped size; the rest is headers, padding and the import table)"
awk '{ s[$1] += $3; t += $3 } END { for (k in s) printf "%d %s\n", s[k], k; printf "%d (all)\n", t }' "$WORK/members.txt" \
  | sort -nr | awk -v n="$stamped" '{ printf "   %9d  %5.1f %%  %s\n", $1, 100 * $1 / n, $2 }'

echo "== biggest members of libstdc++, libcurl, libmingwex and our code (top $TOP each)"
for lib in libstdc++.a libcurl.a libmingwex.a our-code; do
  total=$(awk -v l="$lib" '$1 == l { s += $3 } END { print s + 0 }' "$WORK/members.txt")
  echo "   $lib ($total bytes)"
  awk -v l="$lib" '$1 == l { s[$2] += $3 } END { for (k in s) printf "%d %s\n", s[k], k }' "$WORK/members.txt" \
    | sort -nr | head -n "$TOP" | awk '{ printf "      %8d  %s\n", $1, $2 }'
done
