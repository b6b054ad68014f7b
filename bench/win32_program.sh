#!/usr/bin/env bash
# tintorel.exe under Wine beside the X11 program, in one run on one Xvfb (1920x1080 unless
# SIZE=WxH is given) with openbox (run by hand, not by ctest):
#   - start-up until the main window is mapped;
#   - resident memory one second after start-up;
#   - CPU over 4 s with a steady pointer and with the pointer moving every 10 ms (share of one
#     core), the program's process, and for Wine also its own processes (wineserver, the desktop)
#     beyond what they take with no program running;
#   - click on the capture button until the overlay is mapped, 100 ms delay included;
#   - a whole-screen cut-out: its second click until the main window is mapped again, and the
#     resident memory after it beyond the start-up's, in pictures of the screen (W x H x 4).
# Five rounds, X11 and Wine taking turns; each figure is the median of its five. The Wine
# prefix template is kept in WIN_BUILD_DIR/bench-wine (TINTOREL_WINE_CACHE overrides it).
# Usage: bench/win32_program.sh [BUILD_DIR] [WIN_BUILD_DIR]   (defaults: build, build-win;
#   WIN_PROGRAM=... measures another tintorel.exe)
# Needs build/bin/tintorel, build-win/bin/tintorel.exe and build-win/bin/win32_test_tool.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
build=$(abs "${1:-build}") winbuild=$(abs "${2:-build-win}")
export X11_PROGRAM=$build/bin/tintorel WIN_PROGRAM=${WIN_PROGRAM:-$winbuild/bin/tintorel.exe} SIZE=${SIZE:-1920x1080}
export WIN32_TEST_TOOL=$winbuild/bin/win32_test_tool.exe
# The Wine prefix template stays in the bench's own folder, not in the user's cache.
export TINTOREL_WINE_CACHE=${TINTOREL_WINE_CACHE:-$winbuild/bench-wine}
for f in "$X11_PROGRAM" "$WIN_PROGRAM" "$WIN32_TEST_TOOL"; do
  [ -f "$f" ] || { echo "build $f first" >&2; exit 1; }
done

exec tests/x11/xserver.sh --wm --size "$SIZE" -- tests/win32/wine.sh -- bash -c '
set -euo pipefail
source tests/support/helpers.sh
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The processes of Wine itself: Wine programs that carry our prefix, less the program (every
# process started here carries it, this shell and its tools too).
wine_pids() {
  local p
  for p in $(grep -lsa "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3 | grep -vx "$1"); do
    { tr "\0" " " <"/proc/$p/cmdline"; } 2>/dev/null | grep -qiE "wine|\.exe" && echo "$p"
  done
  true
}
wine_cpu_ns() { local s=0 p; for p in $(wine_pids "$1"); do s=$((s + $(cpu_ns $p 2>/dev/null || echo 0))); done; echo $s; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true; }
wait_visible() { local w=""; for _ in $(seq 1000); do w=$(visible "$1"); [ -n "$w" ] && break; sleep 0.01; done; echo "$w"; }
wait_gone() { for _ in $(seq 500); do [ -z "$(visible "$1")" ] && return 0; sleep 0.01; done; }
launch() { if [ "$1" = wine ]; then wine "$WIN_PROGRAM" 2>/dev/null & else "$X11_PROGRAM" 2>/dev/null & fi; pid=$!; }

W=${SIZE%x*} H=${SIZE#*x}
display -window root <(convert -size 256x1 gradient:red-blue -scale "${W}x${H}!" ppm:-) 2>/dev/null || true
moves=()
for i in $(seq 0 999); do moves+=(mousemove $((100 + i % 1500)) $((100 + (i * 7) % 800)) sleep 0.01); done

# One round of one program: start-up, memory, CPU with the pointer still and moving, and the
# click to the overlay. Rounds of the two programs alternate, so that a change in the load of the
# machine falls on both alike.
round() {  # round x11|wine: prints startup rss steady steady_wine moving moving_wine overlay back held
  local kind=$1 s
  s=$(now_ms); launch $kind
  win=$(wait_visible "^Tintorel\$")
  local startup=$(( $(now_ms) - s ))
  sleep 1
  local rss idle
  idle=$(kb $pid VmRSS)
  rss=$(awk -v k=$idle "BEGIN{printf \"%.1f\", k / 1024}")

  xdotool mousemove 400 300
  local t0 w0 t1 w1 start secs steady steady_wine moving moving_wine
  t0=$(cpu_ns $pid); w0=$(wine_cpu_ns $pid); sleep $window; t1=$(cpu_ns $pid); w1=$(wine_cpu_ns $pid)
  steady=$(share $((t1 - t0)) $window)
  steady_wine=$(share $((w1 - w0)) $window)
  t0=$(cpu_ns $pid); w0=$(wine_cpu_ns $pid); start=$(date +%s%N)
  xdotool "${moves[@]}"
  t1=$(cpu_ns $pid); w1=$(wine_cpu_ns $pid); secs=$(awk -v n=$(( $(date +%s%N) - start )) "BEGIN{print n / 1e9}")
  moving=$(share $((t1 - t0)) $secs)
  moving_wine=$(share $((w1 - w0)) $secs)

  read -r cx cy < <(xwininfo -id "$win" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}")
  xdotool mousemove $((cx + 84)) $((cy + 11)); sleep 0.3
  s=$(now_ms); xdotool click 1; wait_visible "^FrmCutPic\$" >/dev/null
  local overlay=$(( $(now_ms) - s ))
  sleep 0.3
  xdotool mousemove 0 0 click 1 sleep 0.1 mousemove $((W - 1)) $((H - 1)) sleep 0.3
  s=$(now_ms); xdotool click 1; wait_visible "^Tintorel\$" >/dev/null
  local back=$(( $(now_ms) - s )) held
  held=$(awk -v k=$(settled 10 kb $pid VmRSS) -v i=$idle -v p=$((W * H * 4 / 1024)) "BEGIN{printf \"%.2f\", (k - i) / p}")
  kill $pid; wait $pid 2>/dev/null || true; wait_gone "^Tintorel\$"
  echo "$startup $rss $steady $steady_wine $moving $moving_wine $overlay $back $held"
}
share() { awk -v d=$1 -v s=$2 "BEGIN{printf \"%.2f\", 100 * d / 1e9 / s}"; }  # share NS SECONDS: % of a core

# What the processes of Wine take with no program of ours: the floor its figures are read against.
idle_wine() {
  local w0 w1
  w0=$(wine_cpu_ns 0); sleep $window; w1=$(wine_cpu_ns 0)
  share $((w1 - w0)) $window
}

window=4 rounds=5
declare -A col
for i in $(seq $rounds); do
  for kind in x11 wine; do
    read -r a b c d e f g i j < <(round $kind)
    col[$kind.startup]+="$a "; col[$kind.rss]+="$b "; col[$kind.steady]+="$c "; col[$kind.steady_wine]+="$d "
    col[$kind.moving]+="$e "; col[$kind.moving_wine]+="$f "; col[$kind.overlay]+="$g "
    col[$kind.back]+="$i "; col[$kind.held]+="$j "
  done
  col[idle]+="$(idle_wine) "
done
med() { printf "%s\n" ${col[$1]} | median; }
xs=$(med x11.startup) ws=$(med wine.startup) xr=$(med x11.rss) wr=$(med wine.rss)
xc=$(med x11.steady) wc=$(med wine.steady) xm=$(med x11.moving) wm=$(med wine.moving)
xo=$(med x11.overlay) wo=$(med wine.overlay) idle=$(med idle)
xb=$(med x11.back) wb=$(med wine.back) xh=$(med x11.held) wh=$(med wine.held)
# The share of Wine itself beyond what it takes idle, never below nothing.
over() { awk -v a=$(med $1) -v b=$idle "BEGIN{d = a - b; printf \"%.2f\", (d > 0 ? d : 0)}"; }
wcw=$(over wine.steady_wine) wmw=$(over wine.moving_wine)
ratio() { awk -v a=$1 -v b=$2 "BEGIN{if (a > 0) printf \"%.1fx\", b / a; else print \"-\"}"; }
printf "%-44s %10s %10s %8s\n" "at $SIZE" "X11" "Wine" "Wine/X11"
printf "%-44s %10s %10s %8s\n" "start-up to the main window mapped, ms" $xs $ws $(ratio $xs $ws)
printf "%-44s %10s %10s %8s\n" "resident memory after start-up, MiB" $xr $wr $(ratio $xr $wr)
printf "%-44s %10s %10s %8s\n" "CPU, steady pointer, % of a core" $xc $wc $(ratio $xc $wc)
printf "%-44s %10s %10s %8s\n" "  plus Wine itself, beyond its idle $idle" - $wcw -
printf "%-44s %10s %10s %8s\n" "CPU, pointer moving every 10 ms, % of a core" $xm $wm $(ratio $xm $wm)
printf "%-44s %10s %10s %8s\n" "  plus Wine itself, beyond its idle $idle" - $wmw -
printf "%-44s %10s %10s %8s\n" "click to the overlay mapped, ms" $xo $wo $(ratio $xo $wo)
printf "%-44s %10s %10s %8s\n" "whole-screen cut-out: 2nd click to main, ms" $xb $wb $(ratio $xb $wb)
printf "%-44s %10s %10s %8s\n" "  memory after it beyond start-up, pictures" $xh $wh $(ratio $xh $wh)
'
