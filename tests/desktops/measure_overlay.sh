#!/usr/bin/env bash
# The measuring part of bench/desktop_overlay.sh, on the KDE desktop that it starts: the click
# on the capture button until the frozen screen shows, beyond the program's 100 ms delay,
# against one screenshot of the screen (ScreenShot2) shown above everything (overlay_rounds).
# measure_overlay.sh kde
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wayland.sh"
[ "$1" = kde ] || { echo "measure_overlay.sh: no measure for $1" >&2; exit 2; }
W=800 H=600
CW=237 CH=114 # the main window's client size, at the bottom right
wx=$((W - CW)) wy=$((H - CH))
input() { "$WAYLAND_INPUT" "$@"; }
pixel() { "$KWIN_SHOT" "$1" "$2" 1 1 | tail -c 3 | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }
window_back() { prints D4D0C8 pixel $((W - 1)) $((H - 1)); }
"$TINTOREL" 2>"$work/stderr" &
helpers+=($!)
wait_for 15 window_back || { echo "the main window never showed" >&2; cat "$work/stderr" >&2; exit 1; }
overlay_rounds $((wx + 84)) $((wy + 11))
