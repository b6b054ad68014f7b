#!/usr/bin/env bash
# The clipboard of the real program measured from outside (run by hand, not by ctest), on Xvfb
# at 1920x1080 and 3840x2160, the screen a desktop-like picture:
#   - the first paste of a whole-screen cut-out as image/png, made 300 ms after the second
#     click, and the cached fetches after it (median of 15), against `xclip -i` serving the same
#     file (median of 15), all as whole `xclip -o` processes;
#   - the longest wait for a TARGETS answer while a first PNG, then a BMP, is being made, and
#     during their transfers;
#   - resident memory after the cut-out and its fetches above the idle size, in pictures
#     (width x height x 4);
#   - the time from the close request to the program's end holding the cut-out, with no
#     clipboard manager and with one that never answers SAVE_TARGETS.
# Usage: bench/clipboard_program.sh [BUILD_DIR]   (default: build; TINTOREL=... measures another binary)
# Needs tintorel, clipboard_encode_bench, clipboard_client and x11_test_tool built, xdotool and xclip.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
export TINTOREL=${TINTOREL:-$build/bin/tintorel} ENCODE=$build/bin/clipboard_encode_bench
export CLIENT=$build/bin/clipboard_client TOOL=$build/bin/x11_test_tool
for f in "$TINTOREL" "$ENCODE" "$CLIENT" "$TOOL"; do [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }; done
for tool in xdotool xclip; do command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }; done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

for size in 1920x1080 3840x2160; do
  SIZE=$size tests/x11/xserver.sh --size $size -- bash -c '
set -euo pipefail
w=${SIZE%x*} h=${SIZE#*x}
work=$(mktemp -d)
pids=()
trap "for p in \${pids[@]}; do kill \$p 2>/dev/null || true; done; rm -rf $work" EXIT
median() { sort -n | awk "{a[NR]=\$1} END{print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}"; }
took() { local s=$(date +%s%N); "$@" >/dev/null 2>&1; awk -v n=$(( $(date +%s%N) - s )) "BEGIN{printf \"%.1f\n\", n / 1e6}"; }
kb() { awk "/VmRSS/{print \$2}" /proc/$1/status; }
viewable() { xwininfo -id "$1" | grep -q IsViewable; }
wait_viewable() { for _ in $(seq 500); do viewable "$1" && return 0; sleep 0.01; done; return 1; }
fetch() { xclip -o -selection clipboard -t image/png; }
# Each fetch is a whole xclip process, whose start varies more on a loaded machine than the
# transfer itself: the medians take enough of them to be steady.
fetches=15

"$ENCODE" --write $SIZE "$work/desktop.png"
display -window root "$work/desktop.png" 2>/dev/null || true
echo "== $SIZE"

# Runs the program and makes a whole-screen cut-out; sets pid, win and idle.
cut_out() {
  "$TINTOREL" & pid=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --name "^Tintorel$" | head -n1)
  sleep 1
  idle=$(kb $pid)
  read -r cx cy < <(xwininfo -id "$win" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}")
  xdotool mousemove $((cx + 84)) $((cy + 11)) click 1
  overlay=$(xdotool search --name "^FrmCutPic$" | head -n1)
  for _ in $(seq 500); do viewable "$overlay" && break; sleep 0.01; done
  sleep 0.3
  xdotool mousemove 0 0 click 1 sleep 0.05 mousemove $((w - 1)) $((h - 1)) click 1
  wait_viewable "$win"
}

# Closes the main window; closed holds the milliseconds to the end of the program.
close_program() {
  local s=$(date +%s%N)
  "$TOOL" close "$win"
  wait $pid || true
  closed=$(( ($(date +%s%N) - s) / 1000000 ))
}

cut_out
sleep 0.3
first=$(took fetch)
ours=$(for i in $(seq $fetches); do took fetch; done | median)
after=$(kb $pid)
fetch >"$work/cut.png"
xclip -o -selection clipboard -t image/bmp >/dev/null
echo "first paste 300 ms after the second click: $first ms; cached fetch: $ours ms (median of $fetches); first / cached: $(awk -v a=$first -v b=$ours "BEGIN{printf \"%.2f\", a / b}")x"
echo "resident memory after the cut-out and its fetches: $(awk -v a=$after -v i=$idle -v p=$((w * h * 4)) "BEGIN{printf \"idle %.0f MiB + %.2f pictures\", i / 1024, (a - i) * 1024 / p}")"
close_program
no_manager=$closed
xclip -selection clipboard -t image/png -i "$work/cut.png" -l $fetches & pids+=($!)
sleep 0.3
theirs=$(for i in $(seq $fetches); do took fetch; done | median)
echo "xclip -i serving the same file: $theirs ms (median of $fetches); cached fetch / xclip -i: $(awk -v a=$ours -v b=$theirs "BEGIN{printf \"%.2f\", a / b}")x"

cut_out
read -r png png_t < <("$CLIENT" latency image/png || echo failed)
read -r bmp bmp_t < <("$CLIENT" latency image/bmp || echo failed)
echo "longest TARGETS answer while the first PNG is made: $png ms (during its transfer $png_t ms); while a BMP is made: $bmp ms (during its transfer $bmp_t ms)"
"$CLIENT" deaf-manager >/dev/null & pids+=($!)
sleep 0.3
close_program
echo "close request to the end of the program holding the cut-out: $no_manager ms without a clipboard manager, $closed ms with one that never answers"
'
done
