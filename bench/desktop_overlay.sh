#!/usr/bin/env bash
# Measures on headless KDE (run by hand, not by ctest) the click on the program's capture
# button until the frozen screen shows, beyond its 100 ms delay, against a client that takes
# one screenshot of the screen through the same route (KWin's ScreenShot2) and shows it above
# everything, both seen by the same watcher (median ratio of 5 rounds, taken in turn; the
# mechanism of bench/wayland_program.sh). Usage: bench/desktop_overlay.sh [BUILD_DIR] [kde]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
shift || true
desktops=("$@")
[ ${#desktops[@]} -gt 0 ] || desktops=(kde)
bin=$build/bin
export TINTOREL=$bin/tintorel WAYLAND_INPUT=$bin/wayland_input WAYLAND_TEST_TOOL=$bin/wayland_test_tool
export KWIN_SHOT=$bin/kwin_shot
for f in "$TINTOREL" "$WAYLAND_INPUT" "$WAYLAND_TEST_TOOL" "$KWIN_SHOT"; do
  [ -x "$f" ] || { echo "build $(basename "$f") in $build first" >&2; exit 1; }
done
echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"
for d in "${desktops[@]}"; do
  case $d in
    kde) tests/desktops/kwin.sh --entry "$TINTOREL" --entry "$WAYLAND_TEST_TOOL" --entry "$KWIN_SHOT" -- \
      "$PWD/tests/desktops/measure_overlay.sh" kde ;;
    *) echo "unknown desktop $d" >&2; exit 2 ;;
  esac
done
