#!/usr/bin/env bash
# Measures the program's live probe on headless GNOME and KDE (run by hand, not by ctest): its
# CPU at ten ticks a second with the pointer moving, against a client that does only what the
# probe needs of the desktop's screen source (source_floor: GNOME's 10 Hz screen cast with the
# cursor metadata; KWin's pointer script and a 65x65 screenshot ten times a second), as a ratio
# (median of 3 rounds of 10 s, taken in turn); and its CPU while the screen and the pointer are
# still. Usage: bench/desktop_probe.sh [BUILD_DIR] [gnome|kde]...   (default: build, both)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
shift || true
desktops=("$@")
[ ${#desktops[@]} -gt 0 ] || desktops=(gnome kde)
bin=$build/bin
export TINTOREL=$bin/tintorel PATTERN_SURFACE=$bin/pattern_surface SOURCE_FLOOR=$bin/source_floor
export GNOME_INPUT=$bin/gnome_input WAYLAND_INPUT=$bin/wayland_input
for f in "$TINTOREL" "$PATTERN_SURFACE" "$SOURCE_FLOOR"; do
  [ -x "$f" ] || { echo "build $(basename "$f") in $build first" >&2; exit 1; }
done
echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"
for d in "${desktops[@]}"; do
  case $d in
    gnome) tests/desktops/gnome.sh -- "$PWD/tests/desktops/measure_probe.sh" gnome ;;
    kde) tests/desktops/kwin.sh --entry "$TINTOREL" --entry "$SOURCE_FLOOR" -- "$PWD/tests/desktops/measure_probe.sh" kde ;;
    *) echo "unknown desktop $d" >&2; exit 2 ;;
  esac
done
