#!/usr/bin/env bash
# Measures the program on headless sway (run by hand, not by ctest), each figure beside a floor
# measured in the same run:
#   - the probe mode's CPU at ten ticks a second with the pointer moving, the program's process,
#     against a client that only copies the 65x65 square ten times a second (wayland_test_tool
#     copies), both over 10 s, as a ratio (median of 3 rounds, taken in turn);
#   - the resident size after a whole-screen cut-out, above the idle size, in pictures of the
#     screen (width x height x 4 bytes);
#   - the click on the capture button until the frozen screen shows, beyond the program's 100 ms
#     delay, against a client that copies the screen and shows it on a surface of its own, both
#     seen by the same watcher (median ratio of 5 rounds, taken in turn).
# Usage: bench/wayland_program.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
export TINTOREL=$build/bin/tintorel WAYLAND_INPUT=$build/bin/wayland_input WAYLAND_TEST_TOOL=$build/bin/wayland_test_tool
for f in "$TINTOREL" "$WAYLAND_INPUT" "$WAYLAND_TEST_TOOL"; do
  [ -x "$f" ] || { echo "build $(basename "$f") in $build first" >&2; exit 1; }
done
echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"
tests/wayland/sway.sh --size 1920x1080 -- "$PWD/tests/wayland/measure_program.sh"
