#!/usr/bin/env bash
# Measures the capture of the real program on Xvfb with openbox (run by hand, not by ctest), at
# 1920x1080 and 3840x2160, on a screen of noise:
#   - click on the capture button until the overlay is mapped and until it is drawn in full,
#     beyond the 100 ms delay (median of 5), beside the whole-process times of `xwd -root` and
#     `maim` (median of 5) in the same run;
#   - at 3840x2160, pointer move until the crosshair shows on the screen (200 moves);
#   - peak resident memory (VmHWM) during the captures above the idle resident size, against
#     the picture's bytes (width x height x 4), with small cut-outs and with a whole-screen one
#     read back from the clipboard.
# Usage: bench/capture_program.sh [BUILD_DIR]   (default: build)
# Needs tintorel and capture_latency built (the latter wants libxtst-dev and libxdamage-dev),
# maim, xwd (x11-apps), xdotool, xclip and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac  # relative to the repository
export TINTOREL=$build/bin/tintorel LATENCY=$build/bin/capture_latency HELPERS=$PWD/tests/support/helpers.sh
[ -x "$TINTOREL" ] && [ -x "$LATENCY" ] || { echo "build tintorel and capture_latency in $build first" >&2; exit 1; }
for tool in maim xwd xdotool xclip convert; do
  command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

for size in 1920x1080 3840x2160; do
  SIZE=$size tests/x11/xserver.sh --wm --size $size -- bash -c '
set -euo pipefail
w=${SIZE%x*} h=${SIZE#*x}
source "$HELPERS"

convert -size $SIZE xc: +noise Random "$work/noise.png"
display -window root "$work/noise.png" 2>/dev/null || true
echo "== $SIZE"

xwd_ms=$(for i in 1 2 3 4 5; do took xwd -root -silent; done | median)
maim_ms=$(for i in 1 2 3 4 5; do took maim; done | median)

start_program
pid=$prog_pid
sleep 1  # settle before the idle size is read
idle=$(kb $pid VmRSS)
read -r cx cy < <(xwininfo -id "$win" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}")
echo 5 >/proc/$pid/clear_refs  # the peak starts again from here
maps=() shows=()
for i in 1 2 3 4 5; do
  read -r map shown < <("$LATENCY" click $((cx + 84)) $((cy + 11)))
  maps+=($(awk -v t=$map "BEGIN{print t - 100}")) shows+=($(awk -v t=$shown "BEGIN{print t - 100}"))
  if [ $i = 1 ] && [ $w = 3840 ]; then
    read -r med p90 max < <("$LATENCY" moves 200 $((h / 2)) 50)
    echo "pointer move to crosshair on the screen: median $med ms, 90th percentile $p90 ms, max $max ms (200 moves)"
  fi
  xdotool mousemove 100 100 click 1 sleep 0.05 mousemove 300 300 click 1
  wait_state "$win" IsViewable
  sleep 0.3  # the clipboard handover settles between runs
done
peak=$(kb $pid VmHWM)
map=$(printf "%s\n" "${maps[@]}" | median) shown=$(printf "%s\n" "${shows[@]}" | median)
echo "click to overlay mapped beyond the delay: median $map ms (runs: ${maps[*]})"
echo "click to overlay drawn in full beyond the delay: median $shown ms (runs: ${shows[*]})"
echo "xwd -root whole process: median $xwd_ms ms; maim whole process: median $maim_ms ms"
awk -v s=$shown -v x=$xwd_ms -v m=$maim_ms "BEGIN{printf \"overlay drawn / xwd = %.2f, overlay drawn / maim = %.2f\n\", s / x, s / m}"
bytes_kb=$(( w * h * 4 / 1024 ))
awk -v i=$idle -v p=$peak -v b=$bytes_kb "BEGIN{printf \"memory: idle %.1f MiB, peak with 200x200 cut-outs %.1f MiB: %.2f x the picture (%.1f MiB) above idle\n\", i / 1024, p / 1024, (p - i) / b, b / 1024}"

echo 5 >/proc/$pid/clear_refs
"$LATENCY" click $((cx + 84)) $((cy + 11)) >/dev/null
xdotool mousemove 0 0 click 1 sleep 0.05 mousemove $((w - 1)) $((h - 1)) click 1
wait_state "$win" IsViewable
xclip -o -selection clipboard -t image/png >/dev/null
peak=$(kb $pid VmHWM)
awk -v i=$idle -v p=$peak -v b=$bytes_kb "BEGIN{printf \"memory: peak with a whole-screen cut-out read back as PNG %.1f MiB: %.2f x the picture above idle\n\", p / 1024, (p - i) / b}"
'
done
