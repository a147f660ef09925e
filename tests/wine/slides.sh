#!/usr/bin/env bash
# The stamped installer (edition business) under Wine with a slide list that
# holds, before two good slides (a PNG and a JPEG), pictures that must never
# reach the picture decoder: an enhanced metafile, a TIFF, a PNG cut short, a
# PNG whose header declares 30000x30000 pixels, and two 50 MiB bodies (one
# with its length announced, one chunked). The installer goes on and
# installs, only the good slides are shown, the trace names every picture
# skipped, and the download server's record shows the chunked 50 MiB body cut
# off near 2 MiB.
# Then an installer one byte above the build's installer download limit: every
# attempt is refused at its header and retried, nothing is launched.
# The fixtures are made here: the metafile and the 30000x30000 PNG byte by
# byte (python3), the others with ImageMagick.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"

work="$WB_DIR/slides"
trap ir_scenario_end EXIT

ir_scenario_start "$work"

bad="$IR_SERVED/slides/bad"
mkdir -p "$bad"
MiB=$((1024 * 1024))
# A metafile that fills its frame with orange (a header, an orange brush
# selected, EMR_RECTANGLE and EMR_EOF: 188 bytes) and a PNG of 30000x30000
# one-bit pixels of a pink palette, valid to its checksums: each shows in a
# colour of its own if it is ever drawn.
python3 - "$bad" <<'EOF'
import struct, sys, zlib
folder = sys.argv[1]
brush = struct.pack("<IIIIII", 39, 24, 1, 0, 0x000080E0, 0)  # EMR_CREATEBRUSHINDIRECT, solid #E08000
select = struct.pack("<III", 37, 12, 1)  # EMR_SELECTOBJECT
rectangle = struct.pack("<II4i", 43, 24, 0, 0, 621, 388)
eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
size = 108 + len(brush) + len(select) + len(rectangle) + len(eof)
header = struct.pack("<II4i4iIIIIHHIIIiiiiIII2i", 1, 108, 0, 0, 621, 388, 0, 0, 16431, 10266,
                     0x464D4520, 0x10000, size, 5, 2, 0, 0, 0, 0, 1024, 768, 320, 240, 0, 0, 0, 320000, 240000)
open(folder + "/slide.emf", "wb").write(header + brush + select + rectangle + eof)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 30000
packer = zlib.compressobj(9)
row = b"\0" * (1 + side // 8)
pixels = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 3, 0, 0, 0))
png += chunk(b"PLTE", bytes([255, 128, 192]))
open(folder + "/huge.png", "wb").write(png + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
EOF
made=$?
# Colours the screen samples tell apart: red, yellow, green, blue (and the
# metafile's orange, the large PNG's pink) for the bad pictures (each shows as
# its colour if it ever reaches the screen), magenta and cyan for the good
# ones.
picture() { convert -size 621x388 "xc:#$1" "$2" 2>/dev/null; }
picture c00000 "$bad/slide.tif" && picture c0c000 "$work/yellow.png" &&
  picture 00a000 "$work/green.png" && picture 0000c0 "$work/blue.png" &&
  picture c000c0 "$IR_SERVED/slides/good.png" && picture 00c0c0 "$IR_SERVED/slides/good.jpg"
made=$((made + $?))
size=$(stat -c %s "$work/yellow.png")
head -c $((size / 2)) "$work/yellow.png" >"$bad/cut.png"
# 50 MiB each: a whole picture, then zeros, which a decoder would take.
{ cat "$work/green.png"; head -c $((50 * MiB - $(stat -c %s "$work/green.png"))) /dev/zero; } >"$bad/endless.png"
{ cat "$work/blue.png"; head -c $((50 * MiB - $(stat -c %s "$work/blue.png"))) /dev/zero; } >"$bad/large.png"
check_eq "the slide fixtures are made" 0 "$made"
check_eq "the metafile is 188 bytes" 188 "$(stat -c %s "$bad/slide.emf")"
# Its rows, inflated, are what its header declares.
png_rows() {
  python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, pixels = 8, b""
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + size]
    assert struct.unpack(">I", data[at + 8 + size:at + 12 + size])[0] == zlib.crc32(kind + body)
    if kind == b"IHDR":
        width, height = struct.unpack(">II", body[:8])
    if kind == b"IDAT":
        pixels += body
    at += 12 + size
print(width, height, len(zlib.decompress(pixels)) == height * (1 + (width + 7) // 8))
EOF
}
check_eq "the 30000x30000 PNG is whole, its checksums right" "30000 30000 True" "$(png_rows "$bad/huge.png")"

base=$(ir_setting kManagementBase)
skipped=(bad/slide.emf bad/slide.tif bad/cut.png bad/huge.png bad/large.png bad/endless.png)
list="$IR_SERVED/marketing/3/business/en/wf.ini"
printf '[SCREENSHOTS]\r\nNumScreenshots=8\r\nScreenshotInterval=1\r\n' >"$list"
i=0
for name in "${skipped[@]}" good.png good.jpg; do
  printf 'Screenshot%d=%s/slides/%s\r\n' "$i" "$base" "$name" >>"$list"
  i=$((i + 1))
done

# The installer's answer pauses for 14 s after its first 100000 bytes (the
# stall watchdog waits 15 s), so that the dialog is up while the slides come;
# the chunked 50 MiB body comes 64 KiB at a time.
ir_reset '{"path": "/download/installer-160", "stall_after": 100000, "stall_ms": 14000, "times": 1}' \
  '{"path": "/slides/bad/endless.png", "chunked": true, "chunk_bytes": 65536, "chunk_delay_ms": 2}'

# The letter of the colour at the picture area: M, C for the good slides; R,
# Y, G, B, O, P for the bad ones; D for anything else (the built-in picture).
letter() {
  local shot="$work/shot.png" rgb
  ir_drive shot "$IR_TITLE" "$shot" >/dev/null || return 1
  rgb=$(convert "$shot" -format '%[fx:int(255*p{40,60}.r)] %[fx:int(255*p{40,60}.g)] %[fx:int(255*p{40,60}.b)]' info: 2>/dev/null)
  awk -v c="$rgb" 'BEGIN {
    split(c, v, " ")
    split("M 192 0 192 C 0 192 192 R 192 0 0 Y 192 192 0 G 0 160 0 B 0 0 192 O 224 128 0 P 255 128 192", ref, " ")
    best = "D"; limit = 40 * 40
    for (i = 1; i < 32; i += 4) {
      d = (v[1] - ref[i + 1]) ^ 2 + (v[2] - ref[i + 2]) ^ 2 + (v[3] - ref[i + 3]) ^ 2
      if (d < limit) { best = ref[i]; limit = d }
    }
    print best }'
}
# Samples until both good slides have shown and some turns after, or the
# dialog is gone; consecutive repeats dropped.
sample() {
  local seq="" last="" l turns=0
  while [ "$turns" -lt 12 ]; do
    l=$(letter) || break
    [ "$l" != "$last" ] && seq="$seq$l"
    last=$l
    [[ "$seq" == *M* && "$seq" == *C* ]] && turns=$((turns + 1))
    sleep 0.25
  done
  echo "$seq"
}

WINEDEBUG=+debugstr ir_start
check "the welcome dialog opens" ir_accept_welcome
check "the download dialog follows" ir_wait_download_dialog
seq=$(sample)
check "only the good slides are shown, after the built-in picture ($seq)" grep -qE '^D*[MC]+$' <<<"$seq"
check "both good slides, the PNG and the JPEG, are shown ($seq)" grep -q 'M.*C\|C.*M' <<<"$seq"
check "the installer and the flow end" ir_ended 180
check "the product is installed" ir_installed
check_eq "the page paths" "/eula-start
/eula-accept/0/0/en
/download-finish" "$(ir_pages | sed 's|^\(/download-finish\)/.*|\1|')"

trace=$(tr -d '\r' <"$work/setup.out")
slide_limit=$(sed -n 's/.*kMaxSlideBytes = \([0-9u* ]*\);.*/\1/p' "$MORVINTA_ROOT/download/slide_list.h" | tr -d 'u')
slide_limit=$((slide_limit))
# Each picture's own reason, the one check that keeps it away from the decoder.
reasons=("neither PNG nor JPEG" "neither PNG nor JPEG" "PNG cut short"
  "PNG of 30000x30000 pixels, more than" "larger than $slide_limit bytes (0 read)" "larger than $slide_limit bytes (")
for i in "${!skipped[@]}"; do
  check "a trace line skips ${skipped[$i]}: ${reasons[$i]}" \
    grep -qF "Slide '$base/slides/${skipped[$i]}' skipped: ${reasons[$i]}" <<<"$trace"
done
read_at_cut=$(sed -n "s|.*Slide '$base/slides/bad/endless.png' skipped: larger than [0-9]* bytes (\([0-9]*\) read).*|\1|p" <<<"$trace")
echo "the chunked 50 MiB body: ${read_at_cut:-no} bytes read at the cut (limit $slide_limit)"
check "the chunked 50 MiB body was cut in the block past the limit (${read_at_cut:-none} read)" \
  test "${read_at_cut:-0}" -gt "$slide_limit" -a "${read_at_cut:-0}" -le $((slide_limit + 65536))

record=$(ir_requests "$IR_DOWNLOAD")
sent() {  # PATH: bytes_sent and complete of its one request
  python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin if json.loads(l).get("path") == sys.argv[1]]
print(len(rows), rows[0]["bytes_sent"] if rows else -1, rows[0]["complete"] if rows else "")' "$1" <<<"$record"
}
read -r count endless complete <<<"$(sent /slides/bad/endless.png)"
echo "the chunked 50 MiB body: $endless bytes sent"
check_eq "the chunked 50 MiB body was asked for once and not sent whole" "1 False" "$count $complete"
check "the server stopped well short of it ($endless bytes sent)" test "$endless" -lt $((8 * MiB))
read -r count large complete <<<"$(sent /slides/bad/large.png)"
echo "the announced 50 MiB body: $large bytes sent"
check_eq "the announced 50 MiB body was asked for once and not sent whole" "1 False" "$count $complete"
for name in good.png good.jpg bad/huge.png; do
  check_eq "/slides/$name was asked for once" 1 "$(sent "/slides/$name" | cut -d' ' -f1)"
done

# ---------------------------------------------------------------- the installer download limit

limit=$(sed -n 's/.*kInstallerMaxBytes = \([0-9]*\)u;.*/\1/p' "$BUILD_WIN32/generated/build_settings.h")
head -c $((limit + 1)) /dev/urandom >"$IR_SERVED/download/installer-160"
check "limit: no test product left from the first run" ir_uninstall
ir_reset
WINEDEBUG=+debugstr ir_start
check "limit: the welcome dialog opens" ir_accept_welcome
check "limit: the download dialog follows" ir_wait_download_dialog
attempts() {
  ir_requests "$IR_DOWNLOAD" | grep -c '"path": *"/download/installer-160"'
}
retried() {
  local i
  for i in $(seq 300); do
    [ "$(attempts)" -ge 3 ] && return 0
    sleep 0.2
  done
  return 1
}
check "limit: an installer of $((limit + 1)) bytes is asked for again and again" retried
status_shows() {  # TEXT: within 10 s
  local i
  for i in $(seq 100); do
    [ "$(ir_drive text "$IR_TITLE" 1002)" == "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
check "limit: the status line says the download failed and is retried" status_shows "Download failed. Retrying..."
ir_drive key "$IR_TITLE" escape
ir_drive msgbox "$IR_TITLE" 5000 >/dev/null
ir_drive answer "$IR_TITLE" yes
check "limit: cancelled, the program ends" ir_ended 30
check_eq "limit: nothing was launched" "" "$([ -f "$IR_COMMANDS" ] && cat "$IR_COMMANDS")"
check "limit: a trace line says why" \
  grep -q "Download '$base/download/installer-160' ended: larger than $limit bytes" "$work/setup.out"

# ---------------------------------------------------------------- a length beyond 32 bits

# 4294967297 bytes announced, 1 in their low 32 bits, for a body sent slowly:
# the download refuses the answer at its header as larger than the limit, so
# the status line never shows an amount of it, let alone a percentage beyond
# 100 (or a negative one).
ir_reset '{"path": "/download/installer-160", "content_length": "4294967297", "chunk_bytes": 4096, "chunk_delay_ms": 100}'
WINEDEBUG=+debugstr ir_start
check "length: the welcome dialog opens and is accepted" ir_accept_welcome
check "length: the download dialog follows" ir_wait_download_dialog
seen=$(for _ in $(seq 50); do ir_drive text "$IR_TITLE" 1002; echo; sleep 0.1; done | sort -u | grep -v '^$')
echo "length: status lines seen: $(tr '\n' '|' <<<"$seen")"
check_eq "length: no percentage outside 0-100 on the status line" "" \
  "$(grep -oE -- '-?[0-9]+%' <<<"$seen" | tr -d '%' | awk '$1 < 0 || $1 > 100' | head -n 1)"
check_eq "length: no amount of the refused body on the status line" "" "$(grep -E '[0-9]' <<<"$seen" | head -n 1)"
check "length: the status line says the download failed and is retried" status_shows "Download failed. Retrying..."
ir_drive key "$IR_TITLE" escape
ir_drive msgbox "$IR_TITLE" 5000 >/dev/null
ir_drive answer "$IR_TITLE" yes
check "length: cancelled, the program ends" ir_ended 30
check_eq "length: nothing was launched" "" "$([ -f "$IR_COMMANDS" ] && cat "$IR_COMMANDS")"
check "length: a trace line says why" \
  grep -q "Download '$base/download/installer-160' ended: larger than $limit bytes" "$work/setup.out"
