#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes a SANE configuration folder that enables SANE's virtual "test"
# scanner, set to a colour pattern on a page of A4's proportions at 100 dpi,
# so that a scan looks like a scan (its own defaults give a black grey page).
#   scripts/sane-test-scanner.sh FOLDER [--with-system]
# --with-system keeps every backend the system enables beside "test".
set -eu
DIR=$1
mkdir -p "$DIR"
: > "$DIR/dll.conf"
if [ "${2:-}" = --with-system ] && [ -f /etc/sane.d/dll.conf ]; then
  cat /etc/sane.d/dll.conf > "$DIR/dll.conf"
fi
echo test >> "$DIR/dll.conf"
cat > "$DIR/test.conf" <<'CONF'
mode Color
test-picture "Color pattern"
resolution 100.0
br_x 140.0
br_y 198.0
CONF
