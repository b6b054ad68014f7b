#!/usr/bin/env bash
# Measures the capture of the real program on Xvfb with openbox (run by hand, not by ctest), at
# 1920x1080 and 3840x2160, on a screen of noise, each figure beside its floor measured in the
# same run and reported as a ratio:
#   - click on the capture button until the overlay is drawn in full, beyond the 100 ms delay
#     (median of 7), against capture_floor (one XShmGetImage, map, one XShmPutImage, XSync) and
#     against the whole-process times of `xwd -root` and `maim -f bmp` (median of 5);
#   - the screen copy against one XShmGetImage of the screen (capture_freeze_bench);
#   - pointer move until the crosshair shows on the screen (median of 600 moves after 50 that
#     warm up), against capture_floor's four XDrawLine with GXinvert and one flush;
#   - peak resident memory (VmHWM) during the captures above the idle resident size, against
#     the picture's bytes (width x height x 4), with small cut-outs and with a whole-screen one
#     read back from the clipboard, and the resident size (VmRSS) after that.
# Usage: bench/capture_program.sh [BUILD_DIR]   (default: build; TINTOREL=... measures another binary)
# Needs tintorel, capture_latency, capture_floor and capture_freeze_bench built, and what
# scripts/setup installs (maim, xwd, xdotool, xclip, ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac  # relative to the repository
export TINTOREL=${TINTOREL:-$build/bin/tintorel} LATENCY=$build/bin/capture_latency FLOOR=$build/bin/capture_floor
export FREEZE=$build/bin/capture_freeze_bench HELPERS=$PWD/tests/support/helpers.sh
for f in "$TINTOREL" "$LATENCY" "$FLOOR" "$FREEZE"; do
  [ -x "$f" ] || { echo "build $(basename "$f") in $build first" >&2; exit 1; }
done
for tool in maim xwd xdotool xclip convert; do
  command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"

for size in 1920x1080 3840x2160; do
  SIZE=$size tests/x11/xserver.sh --wm --size $size -- bash -c '
set -euo pipefail
w=${SIZE%x*} h=${SIZE#*x}
source "$HELPERS"

convert -size $SIZE xc: +noise Random "$work/noise.png"
display -window root "$work/noise.png" 2>/dev/null || true
echo "== $SIZE"

xwd_ms=$(for i in 1 2 3 4 5; do took xwd -root -silent; done | median)
maim_ms=$(for i in 1 2 3 4 5; do took maim -f bmp; done | median)
"$FREEZE" --benchmark_filter="FreezeCopy|ShmGetImageFloor" --benchmark_format=csv 2>/dev/null | grep "^\"BM_" |
  awk -F, "{v[NR] = \$3} END{printf \"screen copy %.2f ms, one XShmGetImage %.2f ms: %.2f\\n\", v[1], v[2], v[1] / v[2]}"

# clicks X Y COMMAND...: seven captures, COMMAND after each; prints the median of click to overlay
# drawn, and the median pointer move measured on the first capture.
clicks() {
  local shows=() moves=""
  for i in 1 2 3 4 5 6 7; do
    read -r map shown < <("$LATENCY" click $1 $2)
    shows+=($(awk -v t=$shown "BEGIN{print t - 100}"))
    if [ $i = 1 ]; then
      "$LATENCY" moves 50 $((h / 2)) 50 >/dev/null  # the first touch of the pages of the picture
      moves=$("$LATENCY" moves 600 $((h / 2)) 50 | cut -d" " -f1)
    fi
    xdotool mousemove 100 100 click 1 sleep 0.05 mousemove 300 300 click 1
    "${@:3}"
    sleep 0.3
  done
  echo "$(printf "%s\n" "${shows[@]}" | median) $moves"
}

"$FLOOR" & floor=$!
sleep 1
read -r floor_shown floor_move < <(clicks 32 32 true)
kill $floor

start_program
pid=$prog_pid
sleep 1  # settle before the idle size is read
idle=$(kb $pid VmRSS)
read -r cx cy < <(xwininfo -id "$win" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}")
echo 5 >/proc/$pid/clear_refs  # the peak starts again from here
read -r shown move < <(clicks $((cx + 84)) $((cy + 11)) wait_state "$win" IsViewable)
peak=$(kb $pid VmHWM)
r() { awk -v a=$1 -v b=$2 "BEGIN{printf \"%.2f\", a / b}"; }
echo "click to overlay drawn in full beyond the delay: $shown ms, floor $floor_shown ms: $(r $shown $floor_shown)"
echo "  against whole processes: xwd -root $xwd_ms ms: $(r $shown $xwd_ms), maim -f bmp $maim_ms ms: $(r $shown $maim_ms)"
echo "pointer move to the crosshair on the screen: median $move ms, floor $floor_move ms: $(r $move $floor_move)"
bytes_kb=$(( w * h * 4 / 1024 ))
awk -v i=$idle -v p=$peak -v b=$bytes_kb "BEGIN{printf \"memory: idle %.1f MiB, peak with 200x200 cut-outs %.1f MiB: %.2f x the picture (%.1f MiB) above idle\n\", i / 1024, p / 1024, (p - i) / b, b / 1024}"

echo 5 >/proc/$pid/clear_refs
"$LATENCY" click $((cx + 84)) $((cy + 11)) >/dev/null
xdotool mousemove 0 0 click 1 sleep 0.05 mousemove $((w - 1)) $((h - 1)) click 1
wait_state "$win" IsViewable
xclip -o -selection clipboard -t image/png >/dev/null
peak=$(kb $pid VmHWM) now=$(kb $pid VmRSS)
awk -v i=$idle -v p=$peak -v b=$bytes_kb "BEGIN{printf \"memory: peak with a whole-screen cut-out read back as PNG %.1f MiB: %.2f x the picture above idle\n\", p / 1024, (p - i) / b}"
awk -v i=$idle -v p=$now -v b=$bytes_kb "BEGIN{printf \"memory: resident after it %.1f MiB: %.2f x the picture above idle\n\", p / 1024, (p - i) / b}"
'
done
