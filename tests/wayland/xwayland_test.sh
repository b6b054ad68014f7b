#!/usr/bin/env bash
# The X11 backend on sway's X server, where no other program's pixel can be read: it says so
# once, with the way out, and the probe goes on without an error on every tick.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

"$TINTOREL" --platform x11 2>"$work/stderr" &
prog_pid=$!
wait_for 10 grep -q Xwayland "$work/stderr" || true
check "says that it cannot read the screen, and what to do" 1 \
  "$(grep -c 'Xwayland.*--platform wayland' "$work/stderr" || true)"
wait_for 10 sh -c 'xdotool search --onlyvisible --name "^Tintorel$" | grep -q .' || fail "the main window never showed"
check_stays "no X error while the probe runs" 0 1.5 sh -c "grep -c 'X error' '$work/stderr' || true"
check "the program runs on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
check "--platform-info names Xwayland" 1 "$("$TINTOREL" --platform x11 --platform-info 2>/dev/null | grep -c Xwayland || true)"
checks_passed
