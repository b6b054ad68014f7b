#!/usr/bin/env bash
# Runs a command on a fresh X server of its own: xserver.sh [options] -- command [args...]
#   --size WxH     screen size (default 1024x768)
#   --depth N      screen depth (default 24)
#   --wm           start openbox and wait until it manages the screen
#   --panel POS    start a tint2 panel at the bottom or right (implies --wm) and wait for the work area
# The server picks a free display number itself (-displayfd), so parallel runs never collide.
# Everything started here is stopped when the command ends; its exit code is passed on.
set -euo pipefail

size=1024x768 depth=24 wm=0 panel=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    --panel) panel=$2; wm=1; shift 2 ;;
    --) shift; break ;;
    *) echo "xserver.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

Xvfb -displayfd 5 -noreset -nolisten tcp -screen 0 "${size}x${depth}" 5>"$work/display" 2>"$work/xvfb.log" &
helpers+=($!)
wait_for 10 test -s "$work/display" || { echo "xserver.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export XSERVER_PID=${helpers[0]}

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  helpers+=($!)
  wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "xserver.sh: openbox did not start" >&2; exit 1; }
fi

if [ -n "$panel" ]; then
  case "$panel" in
    bottom) position="bottom center horizontal"; sz="100% 30" ;;
    right) position="center right vertical"; sz="100% 40" ;;
    *) echo "xserver.sh: panel must be bottom or right" >&2; exit 2 ;;
  esac
  cat >"$work/tint2rc" <<RC
panel_items = T
panel_position = $position
panel_size = $sz
panel_layer = top
strut_policy = follow_size
autohide = 0
RC
  tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
  helpers+=($!)
  full=$(echo "$size" | tr x ' ')
  # The work area shrinks once openbox has taken the panel's strut into account.
  wait_for 10 sh -c "xprop -root _NET_WORKAREA | grep -q '= ' && ! xprop -root _NET_WORKAREA | grep -q '= 0, 0, ${full% *}, ${full#* }'" ||
    { echo "xserver.sh: the panel did not reserve its space" >&2; cat "$work/tint2.log" >&2; exit 1; }
fi

set +e
"$@"
code=$?
exit $code
