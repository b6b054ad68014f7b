#!/usr/bin/env bash
# Measures the real program on Xvfb (run by hand, not by ctest):
#   CPU over 10 s with a steady pointer and with the pointer moving every 10 ms (share of one core),
#   start-up until the main window is mapped (median of 10), resident memory after start-up.
# Usage: bench/x11_program.sh [BUILD_DIR]   (default: build; the program and x11_test_tool must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac  # relative to the repository
export TINTOREL=$build/bin/tintorel TOOL=$build/bin/x11_test_tool HELPERS=$PWD/tests/support/helpers.sh
[ -x "$TINTOREL" ] && [ -x "$TOOL" ] || { echo "build tintorel and x11_test_tool in $build first" >&2; exit 1; }

exec tests/x11/xserver.sh -- bash -c '
set -euo pipefail
source "$HELPERS"

# Start-up: median of 10 runs.
times=()
for i in $(seq 10); do
  read -r ms pid < <("$TOOL" time-start "$TINTOREL")
  times+=("$ms")
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
median=$(printf "%s\n" "${times[@]}" | median)
echo "start-up to the main window mapped: median ${median} ms (runs: ${times[*]})"

start_program
pid=$prog_pid
sleep 1  # settle before the size is read
echo "resident memory after start-up: $(awk -v k=$(kb $pid VmRSS) "BEGIN{printf \"%.1f MiB\", k / 1024}")"

xdotool mousemove 400 300
t0=$(cpu_ns $pid); sleep 10; t1=$(cpu_ns $pid)
echo "CPU, steady pointer, 10 s: $(awk -v d=$((t1 - t0)) "BEGIN{printf \"%.3f %%\", 100 * d / 1e9 / 10}")"

# One xdotool run moves the pointer 1000 times, 10 ms apart, across changing colours.
display -window root <(convert -size 256x1 gradient:red-blue -scale 400%x100% ppm:-) 2>/dev/null || true
moves=()
for i in $(seq 0 999); do moves+=(mousemove $((100 + i % 800)) $((100 + (i * 7) % 500)) sleep 0.01); done
t0=$(cpu_ns $pid); start=$(date +%s%N)
xdotool "${moves[@]}"
t1=$(cpu_ns $pid); secs=$(awk -v n=$(( $(date +%s%N) - start )) "BEGIN{print n / 1e9}")
echo "CPU, pointer moving every 10 ms, ${secs} s: $(awk -v d=$((t1 - t0)) -v s=$secs "BEGIN{printf \"%.3f %%\", 100 * d / 1e9 / s}")"
'
