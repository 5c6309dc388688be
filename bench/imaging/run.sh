#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Preview of a 6000 x 4000 photo in five formats (baseline and progressive
# JPEG, PNG, BMP; GIF at 3000 x 2000) in a 204 x 228 image view (autoScale),
# as whole processes, against vipsthumbnail making a thumbnail of the
# canvas's size from the same file in the same run; then the longest time the
# GUI thread is blocked while arrowing through a folder of 50 such PNGs; then
# how fast the preview and FullView refuse a progressive JPEG of 4000 x 4000
# with 100,000 empty scans.
# Usage: bench/imaging/run.sh [BUILD_DIR]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
BIN=$BUILD_DIR/bin/imaging_preview_bench
ARROW=$BUILD_DIR/bin/imaging_arrowing_bench
FULL=$BUILD_DIR/bin/imaging_fullview_bench
[ -x "$BIN" ] && [ -x "$ARROW" ] && [ -x "$FULL" ] ||
  cmake --build "$BUILD_DIR" --target imaging_preview_bench imaging_arrowing_bench \
    imaging_fullview_bench >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A photo-like picture: smooth gradients plus grain, so it compresses like one.
convert -size 6000x4000 gradient:'#3060a0-#e0c080' \( -size 6000x4000 xc: +noise Random \
  -colorspace gray -blur 0x1 \) -compose overlay -composite -depth 8 "$WORK/photo.ppm"
convert "$WORK/photo.ppm" -quality 90 "$WORK/baseline.jpg"
convert "$WORK/photo.ppm" -quality 90 -interlace JPEG "$WORK/progressive.jpg"
convert "$WORK/photo.ppm" "$WORK/photo.png"
convert "$WORK/photo.ppm" -type TrueColor "BMP3:$WORK/photo.bmp"
convert "$WORK/photo.ppm" -resize 3000x2000 "$WORK/photo.gif"
rm "$WORK/photo.ppm"
export QT_QPA_PLATFORM=offscreen
RUNS=${RUNS:-3}

# Median wall time (s) and median peak memory (kB) over $RUNS runs.
measure() {
  : >"$WORK/runs"
  i=0
  while [ $i -lt "$RUNS" ]; do
    if ! /usr/bin/time -v -o "$WORK/t" "$@" >/dev/null 2>&1; then
      echo "failed: $*" >&2
      exit 1
    fi
    awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(j=1;j<=n;j++) s=s*60+a[j]; t=s}
      /Maximum resident set size/ {m=$2} END {print t, m}' "$WORK/t" >>"$WORK/runs"
    i=$((i + 1))
  done
  t=$(cut -d' ' -f1 "$WORK/runs" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  m=$(cut -d' ' -f2 "$WORK/runs" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$t $m"
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }

# The wall-time target of each format against vipsthumbnail.
target() { case $1 in photo.png) echo 0.7 ;; progressive.jpg) echo 0.5 ;; *) echo 0.8 ;; esac; }

echo "figure | peer | ours | peer value | ratio | target"
for f in baseline.jpg progressive.jpg photo.png photo.bmp photo.gif; do
  set -- $(measure "$BIN" "$WORK/$f"); ours_t=$1 ours_m=$2
  set -- $(measure vipsthumbnail "$WORK/$f" -s 194x218 -o "$WORK/thumb.jpg"); vips_t=$1 vips_m=$2
  echo "preview $f wall time (s) | vipsthumbnail | $ours_t | $vips_t | $(ratio "$ours_t" "$vips_t") | <= $(target "$f")"
  echo "preview $f peak memory (MB) | vipsthumbnail | $((ours_m / 1024)) | $((vips_m / 1024)) | $(ratio "$ours_m" "$vips_m") | <= 1.0"
done

# 50 names for the PNG (hard links: the same bytes, each decoded anew).
mkdir "$WORK/folder"
i=0
while [ $i -lt 50 ]; do
  ln "$WORK/photo.png" "$WORK/folder/p$i.png"
  i=$((i + 1))
done
block() { sed -n 's/.*longest_block_ms \([0-9.]*\).*/\1/p'; }
ours_b=$("$ARROW" "$WORK"/folder/*.png 2>/dev/null | block)
# For comparison, the first five decoded on the GUI thread, one after another.
sync_b=$("$ARROW" --sync $(ls "$WORK"/folder/*.png | head -5) 2>/dev/null | block)
echo "longest GUI-thread block, arrowing through 50 PNGs (ms) | decoding on the GUI thread | $ours_b | $sync_b | $(ratio "$ours_b" "$sync_b") | ours < 50 ms"

# The endless-scans JPEG, made as the imaging tests make it: a DC scan and
# 100,000 scans of AC coefficients that end every block at once.
python3 - "$WORK/endless.jpg" <<'PY'
import struct, sys
out = bytearray(b"\xFF\xD8")
out += b"\xFF\xDB" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
out += b"\xFF\xC2" + struct.pack(">HBHHB", 11, 8, 4000, 4000, 1) + b"\x01\x11\x00"
out += b"\xFF\xC4" + struct.pack(">H", 20) + b"\x00\x01" + b"\x00" * 15 + b"\x00"
out += b"\xFF\xC4" + struct.pack(">H", 34) + b"\x10\x00\x00\x00\x0F" + b"\x00" * 12
out += bytes(r << 4 for r in range(15))
blocks = 500 * 500
def coded(bits):
    bits += "1" * (-len(bits) % 8)
    data = bytearray()
    for i in range(0, len(bits), 8):
        data.append(int(bits[i:i + 8], 2))
        if data[-1] == 0xFF:
            data.append(0)
    return bytes(data)
out += b"\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00" + coded("0" * blocks)
runs, left = "", blocks
while left:
    run = min(left, 32767)
    r = run.bit_length() - 1
    runs += format(r, "04b") + (format(run - (1 << r), "0%db" % r) if r else "")
    left -= run
scan = b"\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00" + coded(runs)
out += scan * 100000 + b"\xFF\xD9"
open(sys.argv[1], "wb").write(out)
PY
# Refused: the preview exits 1 ("could not load"), FullView shows a blank
# 16 x 16 window. Median wall time over $RUNS runs.
refusal() {
  : >"$WORK/runs"
  i=0
  while [ $i -lt "$RUNS" ]; do
    /usr/bin/time -f %e -o "$WORK/t" "$@" >"$WORK/out" 2>/dev/null || true
    tail -n 1 "$WORK/t" >>"$WORK/runs"
    i=$((i + 1))
  done
  sort -g "$WORK/runs" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
if "$BIN" "$WORK/endless.jpg" >/dev/null 2>&1; then
  echo "the preview loaded the endless-scans JPEG" >&2
  exit 1
fi
"$FULL" "$WORK/endless.jpg" 2>/dev/null | grep -q "window 16x16" ||
  { echo "FullView did not refuse the endless-scans JPEG" >&2; exit 1; }
echo "progressive JPEG of 100,000 scans refused by the preview, wall time (s) | - | $(refusal "$BIN" "$WORK/endless.jpg") | - | - | < 0.5"
echo "progressive JPEG of 100,000 scans refused by FullView, wall time (s) | - | $(refusal "$FULL" "$WORK/endless.jpg") | - | - | < 0.5"
