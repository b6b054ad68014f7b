#!/usr/bin/env bash
# The Wayland ring's own parts on the compositor sway.sh started: the background's colour as
# grim reads it, and the test input reaching the compositor (pointer moves seen in the cursor
# grim draws, keys with modifiers seen by sway's key bindings in ring.conf).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

pixel() { grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \n'; }  # pixel X Y: rrggbb
# How many pixels of the 40x40 square at X Y differ from the background, cursor drawn.
cursor_pixels() {
  grim -c -g "$1,$2 40x40" -t ppm - | tail -c 4800 | od -An -v -tx1 -w3 | tr -d ' ' | grep -vc '^336699$' || true
}

for at in "0 0" "799 599" "400 300"; do
  check "the background at $at" 336699 "$(pixel $at)"
done

"$WAYLAND_INPUT" move 200 150
shows_cursor() { [ "$(cursor_pixels "$1" "$2")" -gt 0 ] && echo yes || echo no; }
wait_for 5 prints yes shows_cursor 200 150 || true
check "the cursor shows where the pointer went" yes "$(shows_cursor 200 150)"
check "and not where it was not" no "$(shows_cursor 600 400)"
"$WAYLAND_INPUT" move 600 400
wait_for 5 prints no shows_cursor 200 150 || true
check "a second move takes it away" no "$(shows_cursor 200 150)"
check "to its new place" yes "$(shows_cursor 600 400)"

for combo in F9:F9 ctrl+shift+x:ctrl-shift-x alt+question:alt-question; do
  "$WAYLAND_INPUT" key "${combo%%:*}"
  wait_for 5 test -e "$XDG_RUNTIME_DIR/pressed-${combo#*:}" || true
  check "the key ${combo%%:*} reaches the compositor" yes "$([ -e "$XDG_RUNTIME_DIR/pressed-${combo#*:}" ] && echo yes || echo no)"
done
checks_passed
