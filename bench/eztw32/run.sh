#!/bin/sh
# SPDX-License-Identifier: MIT
# Measured with the distribution's SANE configuration (a copy of
# /etc/sane.d, some 78 backends) plus the test scanner, as users have it.
# Wall times are medians of alternating runs (alternate.py), each timed from
# the spawn of the process to its end.
# - whole-process wall time of one acquisition of test:0 (the remembered
#   default source, with its own settings) into a BMP, against scanimage
#   -d test:0 --format=pnm scanning the same page: the test backend's default
#   resolution reads as 0.0008 dpi, which scanimage takes as it is (a page of
#   one pixel) and the library raises to 100 dpi, so scanimage is asked for
#   100 dpi;
# - whole-process wall time and peak memory of acquiring the test scanner's
#   200 x 200 mm colour page at 600 dpi (about 67 MB of pixels), against
#   scanimage writing the same page (our peak memory is that of the host
#   and the engine process that runs SANE for it, added);
# - the device list (TWAIN_GetSourceList) as a whole process, against
#   scanimage -L;
# - how long the selection dialog takes to show, and until the virtual
#   scanner appears in it, with and without the list of the last search.
# - whole-process wall time of one colour A4 page at 300 dpi into a BMP from
#   a network scanner (SANE's airscan backend and our loopback eSCL test
#   scanner, tests/eztw32/escl), against scanimage writing PNM.
# Prints: figure | peer | ours | peer value | ratio | target
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cmake --build "$BUILD_DIR" --target eztw32_bench_acquire eztw32_bench_select eztw32 >/dev/null
DRIVER=$(find "$BUILD_DIR" -name eztw32_bench_acquire -type f | head -1)
SELECT=$(find "$BUILD_DIR" -name eztw32_bench_select -type f | head -1)
WORK=$(mktemp -d)
ESCL_PID=""
trap '[ -z "$ESCL_PID" ] || kill "$ESCL_PID"; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/sane" "$WORK/xdg/eztw32"
cp -r /etc/sane.d/. "$WORK/sane/"
printf '\ntest\n' >> "$WORK/sane/dll.conf"
echo 'test-picture "Color pattern"' > "$WORK/sane/test.conf"
printf 'test:0\n' > "$WORK/xdg/eztw32/default-source"
export SANE_CONFIG_DIR="$WORK/sane" XDG_CONFIG_HOME="$WORK/xdg" XDG_CACHE_HOME="$WORK/cache"
RUNS=${RUNS:-3}
ALTERNATE="python3 $ROOT/bench/eztw32/alternate.py"
RAW_MB=$(awk 'BEGIN { w = int(200 / 25.4 * 600); printf "%.1f", w * w * 3 / 1048576 }')

# measure NAME COMMAND...: best wall seconds and peak RSS (MB) over RUNS runs;
# used for the peak memory, and for the device list, which takes seconds.
measure() {
  best_wall=""; best_rss=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    /usr/bin/time -v -o "$WORK/time" "$@" >"$WORK/out" 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' "$WORK/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$WORK/time")
    both=$(awk -F': ' '/^peak memory host\+engine kB/ { printf "%.1f", $2 / 1024 }' "$WORK/out")
    if [ -n "$both" ]; then rss=$both; fi
    if [ -z "$best_wall" ] || awk "BEGIN { exit !($wall < $best_wall) }"; then best_wall=$wall; fi
    if [ -z "$best_rss" ] || awk "BEGIN { exit !($rss < $best_rss) }"; then best_rss=$rss; fi
    i=$((i + 1))
  done
}

echo "figure | peer | ours | peer value | ratio | target"
# The default page: many more runs than RUNS, since one takes milliseconds.
set -- $($ALTERNATE $((RUNS * 10 + 1)) scanimage -d test:0 --resolution 100 --format=pnm \
  -o "$WORK/peer.pnm" -- "$DRIVER" default "$WORK/ours.bmp")
ratio=$(awk "BEGIN { printf \"%.2f\", $2 / $1 }")
echo "wall time test:0 default page bmp (ms) | scanimage -d test:0 --resolution 100 --format=pnm | $2 | $1 | $ratio | <= 1.50"

measure scanimage -L
list_ms=$(awk "BEGIN { printf \"%d\", $best_wall * 1000 }")
measure "$DRIVER" list -
ours_ms=$(awk "BEGIN { printf \"%d\", $best_wall * 1000 }")
ratio=$(awk "BEGIN { printf \"%.2f\", $ours_ms / $list_ms }")
echo "device list, whole process (ms) | scanimage -L | $ours_ms | $list_ms | $ratio | <= 0.50"

# dialog CACHED: best of RUNS for the dialog shown and test:0 in it; without
# CACHED the list of the last search is removed before each run.
dialog() {
  best_shown=""; best_first=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    if [ "$1" = fresh ]; then rm -rf "$WORK/cache"; fi
    set -- "$1" $(QT_QPA_PLATFORM=offscreen "$SELECT")
    if [ -z "$best_shown" ] || [ "$2" -lt "$best_shown" ]; then best_shown=$2; fi
    if [ -z "$best_first" ] || [ "$3" -lt "$best_first" ]; then best_first=$3; fi
    set -- "$1"
    i=$((i + 1))
  done
}
dialog fresh
ratio=$(awk "BEGIN { printf \"%.2f\", $best_shown / 100 }")
echo "selection dialog shown (ms) | the 100 ms a user waits unaware | $best_shown | 100 | $ratio | <= 1.00"
ratio=$(awk "BEGIN { printf \"%.2f\", $best_first / 100 }")
echo "test:0 in the dialog, no list kept (ms) | the 100 ms a user waits unaware | $best_first | 100 | $ratio | < 1.00"
"$DRIVER" list - >/dev/null  # leaves the list of this search for the next runs
dialog cached
ratio=$(awk "BEGIN { printf \"%.2f\", $best_first / 100 }")
echo "test:0 in the dialog, last list kept (ms) | the 100 ms a user waits unaware | $best_first | 100 | $ratio | < 1.00"
for fmt in bmp jpeg; do
  # JPEG has the lower target: the engine reads the page while we encode it.
  if [ $fmt = bmp ]; then peer_fmt=pnm target=1.00; else peer_fmt=jpeg target=0.90; fi
  set -- $($ALTERNATE "$RUNS" scanimage -d test:0 --mode Color --depth 8 --resolution 600 \
    -l 0 -t 0 -x 200 -y 200 --format=$peer_fmt -o "$WORK/peer.$peer_fmt" -- \
    "$DRIVER" $fmt "$WORK/ours.$fmt")
  ratio=$(awk "BEGIN { printf \"%.2f\", $2 / $1 }")
  echo "wall time $fmt (ms) | scanimage --format=$peer_fmt | $2 | $1 | $ratio | <= $target"
  measure "$DRIVER" $fmt "$WORK/ours.$fmt"
  ours_rss=$best_rss
  limit=$(awk "BEGIN { printf \"%.1f\", $RAW_MB + 40 }")
  mratio=$(awk "BEGIN { printf \"%.2f\", $ours_rss / $limit }")
  echo "peak memory $fmt (MB) | raw image $RAW_MB MB + 40 MB | $ours_rss | $limit | $mratio | <= 1.00"
done

# The network scanner: our eSCL server on loopback, listed in airscan.conf.
python3 "$ROOT/tests/eztw32/escl/escl_server.py" --port-file "$WORK/escl-port" \
  --scenario "$WORK/escl-scenario.json" &
ESCL_PID=$!
i=0
while [ ! -s "$WORK/escl-port" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
printf '[devices]\n"Loopback" = http://127.0.0.1:%s/eSCL/, eSCL\n[options]\ndiscovery = disable\nws-discovery = off\n' \
  "$(cat "$WORK/escl-port")" > "$WORK/sane/airscan.conf"
grep -qx airscan "$WORK/sane/dll.conf" "$WORK"/sane/dll.d/* 2>/dev/null || printf 'airscan\n' >> "$WORK/sane/dll.conf"
ESCL_DEVICE="airscan:e0:Loopback"
# One run each first: the server keeps the page it made, so neither side
# pays for making it.
scanimage -d "$ESCL_DEVICE" --mode Color --resolution 300 -l 0 -t 0 -x 210 -y 297 \
  --format=pnm -o "$WORK/peer-a4.pnm"
set -- $($ALTERNATE "$RUNS" scanimage -d "$ESCL_DEVICE" --mode Color --resolution 300 \
  -l 0 -t 0 -x 210 -y 297 --format=pnm -o "$WORK/peer-a4.pnm" -- \
  "$DRIVER" a4 "$WORK/ours-a4.bmp" "$ESCL_DEVICE")
peer_ms=$1 ours_ms=$2
if [ "$(identify -format '%wx%h' "$WORK/ours-a4.bmp")" != 2480x3508 ]; then
  echo "network A4 page has the wrong size" >&2
  exit 1
fi
ratio=$(awk "BEGIN { printf \"%.2f\", $ours_ms / $peer_ms }")
echo "wall time network A4 300 dpi colour bmp (ms) | scanimage airscan --format=pnm | $ours_ms | $peer_ms | $ratio | <= 1.10"
