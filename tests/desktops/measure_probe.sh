#!/usr/bin/env bash
# The measuring part of bench/desktop_probe.sh, on the GNOME or KDE desktop that it starts:
# measure_probe.sh gnome|kde. The program's CPU with the live probe and the pointer going round,
# against source_floor over the same moves (median of 3 rounds, taken in turn), and the
# program's CPU with the screen and the pointer still.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
desktop=$1 W=800 H=600
"$PATTERN_SURFACE" >"$work/pattern.out" &
helpers+=($!)
wait_for 20 grep -q ready "$work/pattern.out" || { echo "the test pattern never showed" >&2; exit 1; }
if [ "$desktop" = gnome ]; then
  # gnome_input answers each line with one line, through two pipes kept open on 7 and 8.
  mkfifo "$work/to-input" "$work/from-input"
  "$GNOME_INPUT" <"$work/to-input" >"$work/from-input" &
  helpers+=($!)
  exec 7>"$work/to-input" 8<"$work/from-input"
  read -r -t 60 answer <&8 || answer="no answer"
  [ "$answer" = ready ] || { echo "gnome_input: $answer" >&2; exit 1; }
  move() { echo "move $1 $2" >&7; read -r -t 30 _ <&8; }
  floor_args=(gnome 10)
else
  move() { "$WAYLAND_INPUT" move "$1" "$2"; }
  floor_args=(kde 10 $W $H)
fi
# The pointer going round the screen for 10 s, 20 moves a second.
wander() {
  local i next=$(date +%s%N)
  for ((i = 0; i < 200; i++)); do
    move $((100 + (i * 37) % 500)) $((100 + (i * 23) % 300))
    next=$((next + 50000000))
    local left=$(((next - $(date +%s%N)) / 1000000))
    if [ "$left" -gt 0 ]; then sleep "$(awk -v ms="$left" 'BEGIN { print ms / 1000 }')"; fi
  done
}
"$TINTOREL" 2>"$work/stderr" &
prog_pid=$!
sleep 5  # the program's start and its source settle
ratios=()
for round in 1 2 3; do
  before=$(cpu_ns "$prog_pid")
  wander
  prog=$(($(cpu_ns "$prog_pid") - before))
  "$SOURCE_FLOOR" "${floor_args[@]}" >"$work/floor.out" &
  floor_pid=$!
  wait_for 30 grep -q ready "$work/floor.out" || { echo "the floor never started" >&2; cat "$work/floor.out"; exit 1; }
  wander
  wait "$floor_pid"
  floor=$(sed -n 2p "$work/floor.out")
  ratios+=("$(awk -v p="$prog" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')")
  echo "round $round: program $((prog / 1000000)) ms of CPU in 10 s, floor $((floor / 1000000)) ms"
done
echo "$desktop probe CPU, the pointer moving: $(printf '%s\n' "${ratios[@]}" | median)x the floor (rounds: ${ratios[*]})"
before=$(cpu_ns "$prog_pid")
sleep 10
echo "$desktop probe CPU, all still: $((($(cpu_ns "$prog_pid") - before) / 1000000)) ms in 10 s"
kill "$prog_pid"
wait "$prog_pid" 2>/dev/null || true
