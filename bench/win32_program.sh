#!/usr/bin/env bash
# tintorel.exe under Wine beside the X11 program, in one run on one Xvfb at 1920x1080 with
# openbox (run by hand, not by ctest):
#   - start-up until the main window is mapped (median of 5);
#   - resident memory one second after start-up;
#   - CPU over 10 s with a steady pointer and with the pointer moving every 10 ms (share of one
#     core), the program's process, and for Wine also its own processes (wineserver, the desktop);
#   - click on the capture button until the overlay is mapped, 100 ms delay included (median of 5).
# Usage: bench/win32_program.sh [BUILD_DIR] [WIN_BUILD_DIR]   (defaults: build, build-win)
# Needs build/bin/tintorel, build-win/bin/tintorel.exe and build-win/bin/win32_test_tool.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
build=$(abs "${1:-build}") winbuild=$(abs "${2:-build-win}")
export X11_PROGRAM=$build/bin/tintorel WIN_PROGRAM=$winbuild/bin/tintorel.exe
export WIN32_TEST_TOOL=$winbuild/bin/win32_test_tool.exe
for f in "$X11_PROGRAM" "$WIN_PROGRAM" "$WIN32_TEST_TOOL"; do
  [ -f "$f" ] || { echo "build $f first" >&2; exit 1; }
done

exec tests/x11/xserver.sh --wm --size 1920x1080 -- tests/win32/wine.sh -- bash -c '
set -euo pipefail
source tests/support/helpers.sh
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The processes of Wine itself: those that carry our prefix, less the program.
wine_pids() { grep -lsa "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3 | grep -vx "$1" || true; }
wine_cpu_ns() { local s=0 p; for p in $(wine_pids "$1"); do s=$((s + $(cpu_ns $p 2>/dev/null || echo 0))); done; echo $s; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true; }
wait_visible() { local w=""; for _ in $(seq 1000); do w=$(visible "$1"); [ -n "$w" ] && break; sleep 0.01; done; echo "$w"; }
wait_gone() { for _ in $(seq 500); do [ -z "$(visible "$1")" ] && return 0; sleep 0.01; done; }
launch() { if [ "$1" = wine ]; then wine "$WIN_PROGRAM" 2>/dev/null & else "$X11_PROGRAM" 2>/dev/null & fi; pid=$!; }

display -window root <(convert -size 256x1 gradient:red-blue -scale 750%x1080 ppm:-) 2>/dev/null || true
moves=()
for i in $(seq 0 999); do moves+=(mousemove $((100 + i % 1500)) $((100 + (i * 7) % 800)) sleep 0.01); done

measure() {  # measure x11|wine
  local kind=$1 times=() s
  for i in 1 2 3 4 5; do
    s=$(now_ms); launch $kind; wait_visible "^Tintorel\$" >/dev/null
    times+=($(( $(now_ms) - s )))
    kill $pid; wait $pid 2>/dev/null || true; wait_gone "^Tintorel\$"
  done
  startup=$(printf "%s\n" "${times[@]}" | median)

  launch $kind
  win=$(wait_visible "^Tintorel\$")
  sleep 1
  rss=$(awk -v k=$(kb $pid VmRSS) "BEGIN{printf \"%.1f\", k / 1024}")

  xdotool mousemove 400 300
  local t0 w0 t1 w1 start secs
  t0=$(cpu_ns $pid); w0=$(wine_cpu_ns $pid); sleep 10; t1=$(cpu_ns $pid); w1=$(wine_cpu_ns $pid)
  steady=$(awk -v d=$((t1 - t0)) "BEGIN{printf \"%.2f\", 100 * d / 1e9 / 10}")
  steady_wine=$(awk -v d=$((w1 - w0)) "BEGIN{printf \"%.2f\", 100 * d / 1e9 / 10}")
  t0=$(cpu_ns $pid); w0=$(wine_cpu_ns $pid); start=$(date +%s%N)
  xdotool "${moves[@]}"
  t1=$(cpu_ns $pid); w1=$(wine_cpu_ns $pid); secs=$(awk -v n=$(( $(date +%s%N) - start )) "BEGIN{print n / 1e9}")
  moving=$(awk -v d=$((t1 - t0)) -v s=$secs "BEGIN{printf \"%.2f\", 100 * d / 1e9 / s}")
  moving_wine=$(awk -v d=$((w1 - w0)) -v s=$secs "BEGIN{printf \"%.2f\", 100 * d / 1e9 / s}")

  read -r cx cy < <(xwininfo -id "$win" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}")
  local shows=()
  for i in 1 2 3 4 5; do
    xdotool mousemove $((cx + 84)) $((cy + 11)); sleep 0.3
    s=$(now_ms); xdotool click 1; wait_visible "^FrmCutPic\$" >/dev/null
    shows+=($(( $(now_ms) - s )))
    sleep 0.3
    xdotool mousemove 10 10 click 1 sleep 0.1 mousemove 50 50 click 1
    wait_gone "^FrmCutPic\$"; wait_visible "^Tintorel\$" >/dev/null; sleep 0.5
  done
  overlay=$(printf "%s\n" "${shows[@]}" | median)
  kill $pid; wait $pid 2>/dev/null || true; wait_gone "^Tintorel\$"
  echo "$startup $rss $steady $steady_wine $moving $moving_wine $overlay"
}

read -r xs xr xc _ xm _ xo < <(measure x11)
read -r ws wr wc wcw wm wmw wo < <(measure wine)
ratio() { awk -v a=$1 -v b=$2 "BEGIN{if (a > 0) printf \"%.1fx\", b / a; else print \"-\"}"; }
printf "%-44s %10s %10s %8s\n" "at 1920x1080" "X11" "Wine" "Wine/X11"
printf "%-44s %10s %10s %8s\n" "start-up to the main window mapped, ms" $xs $ws $(ratio $xs $ws)
printf "%-44s %10s %10s %8s\n" "resident memory after start-up, MiB" $xr $wr $(ratio $xr $wr)
printf "%-44s %10s %10s %8s\n" "CPU, steady pointer, % of a core" $xc $wc $(ratio $xc $wc)
printf "%-44s %10s %10s %8s\n" "  plus the processes of Wine itself" - $wcw -
printf "%-44s %10s %10s %8s\n" "CPU, pointer moving every 10 ms, % of a core" $xm $wm $(ratio $xm $wm)
printf "%-44s %10s %10s %8s\n" "  plus the processes of Wine itself" - $wmw -
printf "%-44s %10s %10s %8s\n" "click to the overlay mapped, ms" $xo $wo $(ratio $xo $wo)
'
