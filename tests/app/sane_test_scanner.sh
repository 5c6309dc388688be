#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The SANE configuration that scripts/run.sh gives the program: the virtual
# scanner's first scan is a colour pattern at a useful size, not its default
# black grey page.
#   sane_test_scanner.sh path/to/scripts/sane-test-scanner.sh
set -eu
WORK=$(mktemp -d "${TMPDIR:-/tmp}/sorrelby-sane-conf.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
sh "$1" "$WORK/sane" --with-system
grep -qx test "$WORK/sane/dll.conf" || fail "dll.conf does not enable the test backend"
SANE_CONFIG_DIR="$WORK/sane" timeout 120 scanimage -d test:0 --format=pnm > "$WORK/page.pnm" ||
  fail "scanimage could not scan"
# Colour, with many colours; about 140 x 198 mm at 100 dpi.
set -- $(identify -format '%[colorspace] %w %h %k' "$WORK/page.pnm")
[ "$1" = sRGB ] || fail "not colour: $1"
[ "$2" -ge 500 ] && [ "$3" -ge 700 ] || fail "too small: $2 x $3"
[ "$4" -ge 8 ] || fail "only $4 colours"
echo "the virtual scanner scans a colour page of $2 x $3 with $4 colours"
