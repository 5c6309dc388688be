#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the full-size window's frame test in Xvfb under openbox, a window
# manager that frames windows only once they are mapped, as X11 ones do.
#   fullview_frame.sh path/to/imaging_fullview_frame_test
set -eu
TEST=$1
command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Ready once it has announced itself on the root window.
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    i=$((i + 1))
    [ $i -lt 300 ] || { echo "openbox did not start" >&2; kill $wm; exit 1; }
    sleep 0.1
  done
  "$0"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc
' "$TEST"
