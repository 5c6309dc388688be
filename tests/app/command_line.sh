#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program's command line, read before any window system is needed,
# so that it answers the same with and without a display: --help and
# --version print and end with status 0; an unknown option is reported on
# standard error and ends with status 2. With no display the program says so
# in one line and ends with status 1.
#   command_line.sh path/to/sorrelby
# Runs every case without a display, then again inside an X server.
set -u
SORRELBY=$1
PASS=${2:-no display}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/sorrelby-cmdline.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL ($PASS): $*"; exit 1; }

# run EXPECTED_STATUS ARGS...: output into out/err; ENV_ARGS set by the pass.
run() {
  expected=$1; shift
  # shellcheck disable=SC2086 # ENV_ARGS is a list of words
  env $ENV_ARGS "$SORRELBY" "$@" > "$WORK/out" 2> "$WORK/err"
  status=$?
  [ "$status" -eq "$expected" ] || { cat "$WORK/err"; fail "sorrelby $* ended with $status, not $expected"; }
}

if [ "$PASS" = "no display" ]; then
  ENV_ARGS="-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
else
  ENV_ARGS="-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
fi

for opt in --help -h; do
  run 0 "$opt"
  grep -q '^Usage: sorrelby' "$WORK/out" || fail "$opt printed no usage"
  grep -q -- '--version' "$WORK/out" || fail "$opt does not name --version"
  [ ! -s "$WORK/err" ] || fail "$opt wrote to standard error"
done
run 0 --version
grep -qx 'sorrelby [0-9][0-9.]*' "$WORK/out" || fail "--version printed: $(cat "$WORK/out")"
# Help wins over Qt's options and over unknown arguments wherever it stands.
run 0 -style fusion --bogus --help
grep -q '^Usage: sorrelby' "$WORK/out" || fail "--help after other arguments printed no usage"

for arg in --bogus picture.jpg -platformx; do
  run 2 "$arg"
  grep -q "'$arg'" "$WORK/err" || fail "sorrelby $arg did not name it on standard error"
  grep -q -- '--help' "$WORK/err" || fail "sorrelby $arg does not point to --help"
  [ ! -s "$WORK/out" ] || fail "sorrelby $arg wrote to standard output"
done
# Qt's own options, with their values, are not unknown: the complaint names
# the argument after them.
for qt in "-style fusion" "--style=fusion" "-platform offscreen" "-reverse" "-display :0"; do
  # shellcheck disable=SC2086 # the option and its value as two words
  run 2 $qt --bogus
  grep -q "'--bogus'" "$WORK/err" || fail "Qt's $qt was taken for unknown: $(cat "$WORK/err")"
done

if [ "$PASS" = "no display" ]; then
  # No display: one line naming both variables, status 1, no abort.
  check_no_display() {
    [ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "$1: not one line: $(cat "$WORK/err")"
    grep -q DISPLAY "$WORK/err" && grep -q WAYLAND_DISPLAY "$WORK/err" ||
      fail "$1: does not name DISPLAY and WAYLAND_DISPLAY: $(cat "$WORK/err")"
  }
  run 1
  check_no_display "no arguments"
  ENV_ARGS="$ENV_ARGS QT_QPA_PLATFORM=xcb"
  run 1 -style fusion
  check_no_display "the xcb platform"
  # A display that is named but has no server behind it.
  ENV_ARGS="-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242"
  run 1
  check_no_display "a display without a server"
  grep -q ':4242' "$WORK/err" || fail "the unreachable display is not named: $(cat "$WORK/err")"
  echo "command line without a display: as expected"
  # The same cases inside an X server.
  timeout 120 xvfb-run -a -s "-screen 0 640x480x24" sh "$0" "$SORRELBY" "in an X server" ||
    exit 1
else
  echo "command line in an X server: as expected"
fi
