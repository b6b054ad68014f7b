#!/usr/bin/env bash
# The measuring part of bench/wayland_program.sh, on the 1920x1080 sway that it starts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wayland.sh"
W=1920 H=1080
input() { "$WAYLAND_INPUT" "$@"; }
# The pointer going round the screen for about the given seconds, 20 moves a second.
wander() {
  local moves=() i
  for ((i = 0; i < $1 * 20; i++)); do moves+=(move $((200 + (i * 37) % 1500)) $((200 + (i * 23) % 700)) wait 50); done
  input "${moves[@]}"
}
"$TINTOREL" 2>/dev/null &
prog_pid=$!
corner_shows() { [ "$(grim -g "$((W - 1)),$((H - 1)) 1x1" -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \n')" != 204060 ]; }
wait_for 10 corner_shows || { echo "the main window never showed" >&2; exit 1; }
sleep 1  # the start-up's allocations settle
idle_kb=$(kb "$prog_pid" VmRSS)
# The magnifier's corner: the main window is at the bottom right; its size from the screen.
grim "$work/screen.png"
wx=$(convert "$work/screen.png" -crop "${W}x1+0+$((H - 1))" txt:- | awk 'NR > 1 && index($3, "#204060") == 1 { split($1, p, ","); last = p[1] } END { print last + 1 }')
wy=$(convert "$work/screen.png" -crop "1x${H}+$((W - 1))+0" txt:- | awk 'NR > 1 && index($3, "#204060") == 1 { split($1, p, ":"); split(p[1], q, ","); last = q[2] } END { print last + 1 }')
input move $((wx + 15)) $((wy + 30)) click
ratios=()
for round in 1 2 3; do
  before=$(cpu_ns "$prog_pid")
  wander 10
  prog=$(( $(cpu_ns "$prog_pid") - before ))
  "$WAYLAND_TEST_TOOL" copies 100 &
  floor_pid=$!
  floor=0
  while kill -0 "$floor_pid" 2>/dev/null; do floor=$(cpu_ns "$floor_pid" 2>/dev/null || echo "$floor"); sleep 0.05; done
  wait "$floor_pid"
  ratios+=("$(awk -v p="$prog" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')")
  echo "round $round: program $((prog / 1000000)) ms of CPU in 10 s, floor $((floor / 1000000)) ms"
done
echo "probe mode CPU: $(printf '%s\n' "${ratios[@]}" | median)x the floor (rounds: ${ratios[*]})"
input key Escape
# A whole-screen cut-out.
input move $((wx + 84)) $((wy + 11)) click wait 1500 move 0 0 click wait 100 move $((W - 1)) $((H - 1)) click wait 2000
rss=$(kb "$prog_pid" VmRSS)
echo "after a whole-screen cut-out: $(( (rss - idle_kb) / 1024 )) MB above idle ($((idle_kb / 1024)) MB): $(awk -v d=$((rss - idle_kb)) -v p=$((W * H * 4 / 1024)) 'BEGIN { printf "%.2f", d / p }') pictures"

# The click on the capture button until the frozen screen shows.
window_back() { corner_shows; }
overlay_rounds $((wx + 84)) $((wy + 11))
