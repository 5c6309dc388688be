#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program in a real X server, the file viewer's tree in a folder so
# deep that the marked names lie beyond the view's width: after every arrow
# key the marked folder's highlight is in view (the tree scrolls sideways to
# its name), not scrolled away to the far left.
#   e2e_tree_follows_keys.sh path/to/sorrelby
set -eu
SORRELBY=$1
# Under /var/tmp: the tree lists every level's folders, and /tmp is usually
# crowded.
WORK=$(mktemp -d "${E2E_TMPDIR:-/var/tmp}/sorrelby-e2e-tree.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DEEP="$WORK/run/one/two/three/four/five/six/seven/Summer holidays at the seaside"
mkdir -p "$DEEP/Day trips" "$DEEP/Harbour" "$WORK/sane" "$WORK/config"
echo test > "$WORK/sane/dll.conf"
export SANE_CONFIG_DIR="$WORK/sane"
export XDG_CONFIG_HOME="$WORK/config"
unset LD_LIBRARY_PATH
# The X server below, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb

cat > "$WORK/session.sh" <<'SESSION'
set -u
work=$1 sorrelby=$2 deep=$3
. "$4"
cd "$deep"
# Pixels of the selection's blue in the tree's view (x 18..172, y 42..300 of
# the viewer, above its horizontal scroll bar).
marked_in_view() {
  import -window "$viewer" "$work/shot.png" || return 1
  n=$(convert "$work/shot.png" -crop 154x258+18+42 +repage \
    -fx 'b>0.55&&r<0.4&&g>0.35&&g<0.75' -format '%[fx:int(mean*w*h)]' info:)
  echo "$n" > "$work/blue"
  [ "$n" -ge 60 ]
}
# The view repaints at once: a few tries, not await's minute.
soon_in_view() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    marked_in_view && return 0
    sleep 0.3
  done
  return 1
}
keys() { xdotool key --delay 200 "$@"; }

start_sorrelby "$sorrelby"
xdotool windowfocus --sync "$main"
keys alt+f Down Down Down Down Down Return
viewer=$(timeout 60 xdotool search --sync --onlyvisible --name '^Sorrelby Samples$' | head -n 1)
[ -n "$viewer" ] || fail "the viewer did not open"
await sh -c "[ \$(xdotool getwindowfocus) = $viewer ]" || fail "the viewer has no keyboard focus"
sleep 0.5
soon_in_view || fail "the working folder's name is not in view ($(cat "$work/blue") blue pixels)"
# Down to the first child, Down to the second, Up, Up to the working folder,
# Up to its parent: the mark stays in view after each.
for key in Down Down Up Up Up; do
  keys "$key"
  soon_in_view || fail "after $key the marked folder is out of view ($(cat "$work/blue") blue pixels)"
done
xdotool windowfocus --sync "$viewer"
keys Escape
await sh -c "! xdotool search --name '^Sorrelby Samples$'" || fail "Escape did not end the viewer"
exit_sorrelby
echo "the tree kept the marked folder in view after every arrow key"
SESSION

if ! timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" sh "$WORK/session.sh" "$WORK" "$SORRELBY" \
  "$DEEP" "$(cd "$(dirname "$0")/.." && pwd)/e2e_session.sh"; then
  echo "--- sorrelby's output"; cat "$WORK/sorrelby.log"; exit 1
fi
