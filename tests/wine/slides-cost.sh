#!/usr/bin/env bash
# What a slide costs, under Wine: the stamped installer (edition business)
# once with the normal slides, then with a slide list that leads with a
# 2 MiB progressive JPEG of 2048x2048 pixels and over a hundred thousand
# scans (minutes of decoding), then one of the same size at the bound of
# 100 scans, then a normal slide. The many-scan picture is skipped with a
# trace line, the one at the bound is shown; the dialog answers throughout
# (wdriver sends it a message every 20 ms and no answer is cut off at 10 s),
# and both installs end. The two install times and the dialog's longest
# answer are printed: figures, not judged.
# The pictures are made here: ImageMagick's progressive JPEG, its last scan
# repeated (python3).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"

work="$WB_DIR/slides-cost"
trap ir_scenario_end EXIT
ir_scenario_start "$work"

MiB=$((1024 * 1024))
slides="$IR_SERVED/slides"
# scans.py IN OUT bytes|scans N: IN's last scan repeated until OUT is N bytes
# long or has N scans; prints OUT's scan count.
cat >"$work/scans.py" <<'EOF'
import sys
source, target, mode, goal = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(source, "rb").read()
parts, at = [], 2
while at < len(data):
    marker = data[at + 1]
    if marker == 0xD9:
        parts.append(data[at:at + 2])
        break
    end = at + 2 + int.from_bytes(data[at + 2:at + 4], "big")
    if marker == 0xDA:
        while not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
            end += 1
    parts.append(data[at:end])
    at = end
scans = sum(1 for part in parts if part[1] == 0xDA)
last, head = parts[-2], data[:2] + b"".join(parts[:-1])
more = (goal - len(head) - 2) // len(last) if mode == "bytes" else goal - scans
open(target, "wb").write(head + last * more + parts[-1])
print(scans + more)
EOF
convert -size 2048x2048 xc:#c000c0 -interlace JPEG -quality 90 "$work/base.jpg" 2>/dev/null
made=$?
many=$(python3 "$work/scans.py" "$work/base.jpg" "$slides/many.jpg" bytes $((2 * MiB)))
made=$((made + $?))
bound=$(python3 "$work/scans.py" "$work/base.jpg" "$slides/bound.jpg" scans 100)
made=$((made + $?))
check_eq "the pictures are made" 0 "$made"
check "the many-scan picture has over 100000 scans ($many) in at most 2 MiB" \
  test "${many:-0}" -gt 100000 -a "$(stat -c %s "$slides/many.jpg")" -le $((2 * MiB))
check_eq "the picture at the bound has 100 scans" 100 "$bound"

base=$(ir_setting kManagementBase)
list="$IR_SERVED/marketing/3/business/en/wf.ini"
cp "$list" "$work/normal.ini"
printf '[SCREENSHOTS]\r\nNumScreenshots=3\r\nScreenshotInterval=1\r\n' >"$work/hostile.ini"
i=0
for name in many.jpg bound.jpg en0.png; do
  printf 'Screenshot%d=%s/slides/%s\r\n' "$i" "$base" "$name" >>"$work/hostile.ini"
  i=$((i + 1))
done

window_up() { ir_drive wait "$IR_TITLE" 30000 >/dev/null; }
# One install with LIST as the slide list: its time from start to end in ms
# (RUN_MS) and the dialog's longest answer in ms (ANSWER_MS, empty when it
# could not be asked).
install_with() {  # LABEL LIST
  local label=$1 start answers
  cp "$2" "$list"
  ir_uninstall >/dev/null
  # The installer's answer pauses for 5 s after its first 100000 bytes, so
  # that the dialog is up while the slides come.
  ir_reset '{"path": "/download/installer-160", "stall_after": 100000, "stall_ms": 5000, "times": 1}'
  start=$(date +%s%N)
  WINEDEBUG=+debugstr ir_start
  check "$label: the welcome dialog opens" window_up
  ir_drive click "$IR_TITLE" 1010
  check "$label: the download dialog follows" window_up
  answers="$work/answers-$label.txt"
  ir_drive answers "$IR_TITLE" 600000 >"$answers" &
  local driver=$!
  check "$label: the installer and the flow end" ir_ended 600
  RUN_MS=$((($(date +%s%N) - start) / 1000000))
  wait "$driver"
  ANSWER_MS=$(cut -d' ' -f1 <"$answers")
  check "$label: the product is installed" ir_installed
  check "$label: the dialog answered within 10 s every time (longest ${ANSWER_MS:-?} ms)" \
    test -n "$ANSWER_MS" -a "${ANSWER_MS:-10000}" -lt 10000
  echo "$label: the install took $RUN_MS ms; the dialog's longest answer $ANSWER_MS ms ($(cut -d' ' -f2 <"$answers") asked)"
  tr -d '\r' <"$work/setup.out" >"$work/trace-$label.txt"
}

install_with normal "$work/normal.ini"
normal_ms=$RUN_MS
install_with hostile "$work/hostile.ini"
trace=$(cat "$work/trace-hostile.txt")
check "a trace line skips the many-scan picture for its scans" \
  grep -qE "Slide '$base/slides/many.jpg' skipped: JPEG of $many scans, more than 100" <<<"$trace"
skipped() { grep -q "Slide '$base/slides/$1' skipped" <<<"$trace"; }
asked() { ir_requests "$IR_DOWNLOAD" | grep -c "\"path\": *\"/slides/$1\""; }
check_eq "the picture at the bound is asked for once" 1 "$(asked bound.jpg)"
kept() { ! skipped "$1"; }
check "the picture at the bound is not skipped" kept bound.jpg
echo "install time: normal slides $normal_ms ms, with the many-scan picture $RUN_MS ms"
