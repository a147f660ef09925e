#!/usr/bin/env bash
# Draws the installer's pictures and icon with ImageMagick and the DejaVu
# fonts (Debian: imagemagick, fonts-dejavu-core). The PNG and ICO files it
# writes are committed; run it again only to change them.
#   ui/resources/make-pictures.sh [OUT_DIR]   (default: the script's folder)
set -euo pipefail
OUT=${1:-$(cd "$(dirname "$0")" && pwd)}
FONT_BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for f in "$FONT" "$FONT_BOLD"; do [ -f "$f" ] || { echo "missing font $f (fonts-dejavu-core)" >&2; exit 1; }; done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# ImageMagick writes date chunks into PNG files; leaving them out keeps the
# files the same from one run to the next.
STRIP=(-strip -define png:exclude-chunks=date,time)

# The brand: a deep blue (the dialogs' header line is the darkest tone), a
# calm sky blue and a leaf green for the one action the user takes.
NAVY='#174868'
BLUE='#2f7fb3'
SKY='#cfe6f5'
GREEN_TOP='#5cb85c'
GREEN_BOTTOM='#3d8b3d'
GREEN_EDGE='#2f6f2f'

# The mark: a shield with a small house roof and two figures, an adult and a
# child, drawn on a canvas of SIZE pixels in the given colours.
shield() {  # SIZE FILL INNER OUT
  local s=$1 fill=$2 inner=$3 out=$4
  convert -size 256x256 xc:none \
    -fill "$fill" -draw "path 'M 128,12 L 228,50 C 228,140 196,204 128,244 C 60,204 28,140 28,50 Z'" \
    -fill "$inner" \
    -draw "circle 100,98 100,78" -draw "roundrectangle 76,124 124,196 18,18" \
    -draw "circle 160,126 160,112" -draw "roundrectangle 144,146 176,196 12,12" \
    -resize "${s}x${s}" "$out"
}

# Icon 128: the shield on its own, at the sizes Windows XP asks for.
shield 256 "$BLUE" white "$WORK/shield.png"
for s in 16 24 32 48; do
  convert "$WORK/shield.png" -resize "${s}x${s}" "PNG32:$WORK/icon$s.png"
done
convert "$WORK/icon16.png" "$WORK/icon24.png" "$WORK/icon32.png" "$WORK/icon48.png" "$OUT/morvinta.ico"

# Header banner 161 (621x90, RGBA): a horizontal gradient, a soft arc of
# light on the right, the mark and the name. One banner serves every
# language, so it carries no words but the product's name.
convert -size 90x621 gradient:"$NAVY"-"$BLUE" -rotate -90 "$WORK/banner.png"
convert -size 621x90 xc:none -fill 'rgba(255,255,255,0.10)' -draw "circle 560,150 560,20" \
  -fill 'rgba(255,255,255,0.07)' -draw "circle 470,170 470,60" "$WORK/arcs.png"
shield 58 white "$NAVY" "$WORK/mark.png"
convert "$WORK/banner.png" "$WORK/arcs.png" -composite \
  "$WORK/mark.png" -geometry +22+16 -composite \
  -font "$FONT_BOLD" -pointsize 30 -fill white -annotate +92+56 'Morvinta' \
  "${STRIP[@]}" "PNG32:$OUT/header.png"

# Download picture 159 (621x388, 24-bit): a quiet sky with the mark, the
# name and three pictures of what the product does (a filtered screen, a
# schedule, a weekly report). It is shown in every language, so, like the
# banner, it carries no words but the product's name.
convert -size 621x388 gradient:'#f4f9fd'-"$SKY" "$WORK/sky.png"
convert -size 621x388 xc:none -fill 'rgba(47,127,179,0.08)' -draw "circle 520,420 520,140" \
  -fill 'rgba(23,72,104,0.06)' -draw "circle 80,460 80,250" "$WORK/hills.png"
shield 150 "$BLUE" white "$WORK/bigmark.png"
# Each pictogram in a white disc of radius 34 centred at (X, 232).
pictograms=()
for x in 282 392 502; do
  pictograms+=(-fill white -stroke "$BLUE" -strokewidth 2 -draw "circle $x,232 $x,198" -stroke none)
done
pictograms+=(
  # A screen on its stand, a small shield on it.
  -fill "$NAVY" -draw "roundrectangle 258,212 306,244 3,3" -draw "rectangle 278,244 286,252"
  -draw "roundrectangle 268,251 296,255 2,2"
  -fill "$GREEN_BOTTOM" -draw "path 'M 282,217 L 293,221 C 293,231 289,236 282,240 C 275,236 271,231 271,221 Z'"
  # A clock.
  -fill none -stroke "$NAVY" -strokewidth 4 -draw "circle 392,232 392,210"
  -strokewidth 3 -draw "line 392,232 392,217" -stroke "$GREEN_BOTTOM" -draw "line 392,232 403,238" -stroke none
  # A weekly chart: bars rising, the last one green.
  -fill "$NAVY" -draw "rectangle 480,236 488,252" -draw "rectangle 492,226 500,252" -draw "rectangle 504,230 512,252"
  -fill "$GREEN_BOTTOM" -draw "rectangle 516,214 524,252"
)
convert "$WORK/sky.png" "$WORK/hills.png" -composite \
  "$WORK/bigmark.png" -geometry +52+110 -composite \
  -font "$FONT_BOLD" -pointsize 40 -fill "$NAVY" -annotate +248+160 'Morvinta' \
  "${pictograms[@]}" \
  -alpha off "${STRIP[@]}" -type TrueColor "PNG24:$OUT/download.png"

# Accept buttons 167 (released) and 168 (pressed), RGBA, one per language: a
# rounded green face with a dark edge and white words with a soft shadow.
# Pressed: darker, the highlight gone, a shade along the top, the words one
# pixel lower.
button() {  # WIDTH TEXT PRESSED OUT
  local w=$1 text=$2 pressed=$3 out=$4 h=38
  local top=$GREEN_TOP bottom=$GREEN_BOTTOM down=0
  local light=(-fill 'rgba(255,255,255,0.22)' -draw "roundrectangle 3,2 $((w - 4)),$((h / 2)) 7,7")
  if [ "$pressed" = 1 ]; then
    top='#4a9e4a' bottom='#316f31' down=1
    light=(-fill 'rgba(0,0,0,0.14)' -draw "roundrectangle 2,1 $((w - 3)),5 6,3")
  fi
  convert -size "$((w - 2))x$((h - 2))" gradient:"$top"-"$bottom" "$WORK/fill.png"
  convert -size "$((w - 2))x$((h - 2))" xc:black -fill white \
    -draw "roundrectangle 0,0 $((w - 3)),$((h - 3)) 8,8" "$WORK/mask.png"
  convert "$WORK/fill.png" "$WORK/mask.png" -alpha off -compose CopyOpacity -composite "$WORK/face.png"
  # The words at 15 pixels high at most, narrowed to fit the face if needed.
  convert -background none -fill white -font "$FONT_BOLD" -pointsize 14 label:"$text" -trim +repage "$WORK/words.png"
  if [ "$(identify -format '%w' "$WORK/words.png")" -gt $((w - 20)) ]; then
    convert "$WORK/words.png" -resize "$((w - 20))x" "$WORK/words.png"
  fi
  local ww wh
  ww=$(identify -format '%w' "$WORK/words.png")
  wh=$(identify -format '%h' "$WORK/words.png")
  convert "$WORK/words.png" -fill black -colorize 100 -channel A -evaluate multiply 0.35 +channel "$WORK/shadow.png"
  local x=$(((w - ww) / 2)) y=$(((h - wh) / 2 + down))
  convert -size "${w}x${h}" xc:none \
    -fill "$GREEN_EDGE" -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 9,9" \
    "$WORK/face.png" -geometry +1+1 -composite \
    "${light[@]}" \
    "$WORK/shadow.png" -geometry "+$x+$((y + 1))" -composite \
    "$WORK/words.png" -geometry "+$x+$y" -composite \
    "${STRIP[@]}" "PNG32:$out"
}

# Language: file suffix, width, words. Portuguese is one pixel narrower.
while IFS='|' read -r code width words; do
  button "$width" "$words" 0 "$OUT/accept_$code.png"
  button "$width" "$words" 1 "$OUT/accept_pressed_$code.png"
done <<'LANGS'
en|182|Accept and Install
es|182|Aceptar e instalar
fr|182|Accepter et installer
it|182|Accetta e installa
pt|181|Aceitar e instalar
LANGS
echo "pictures written to $OUT"
