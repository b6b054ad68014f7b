#!/usr/bin/env bash
# The real program on the X server that xserver.sh started: program_test.sh CASE
# Needs TINTOREL (the program) and X11_TEST_TOOL (x11_test_tool) in the environment.
set -euo pipefail

work=$(mktemp -d)
prog_pid=""
helpers=()
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fails=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    fails=$((fails + 1))
  fi
}

start_program() {
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tintorel$' | head -n1)
  [ -n "$win" ] || { echo "FAIL: the main window never showed"; exit 1; }
  sleep 0.3  # the window manager's placement and the first ticks
}

# Client rectangle of the main window on the root: x y width height
client_geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'
}

# Frame extents: left right top bottom (0 0 0 0 without a window manager)
frame_extents() {
  local e
  e=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  echo "${e:-0 0 0 0}"
}

# The work area as right bottom, in root coordinates
work_area_right_bottom() {
  local wa
  wa=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d , | awk '{print $1 + $3, $2 + $4}')
  echo "${wa:-$(xdpyinfo | awk '/dimensions/{split($2, d, "x"); print d[1], d[2]}')}"
}

clip() { xclip -o -selection clipboard 2>/dev/null || echo "<none>"; }

# Clicks the main window at client coordinates.
click_client() {
  read -r cx cy _ _ < <(client_geometry)
  xdotool mousemove $((cx + $1)) $((cy + $2)) click 1
}

# Presses a key in the main window with the pointer at the given root position.
key_at() {  # key_at X Y KEYS
  xdotool mousemove "$1" "$2"
  sleep 0.25  # two probe ticks
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key "$3"
  sleep 0.1
}

placement() {  # the outer frame touches the work area's right and bottom edges
  start_program
  read -r x y w h < <(client_geometry)
  read -r l r t b < <(frame_extents)
  read -r war wab < <(work_area_right_bottom)
  check "client size" "237 114" "$w $h"
  check "outer right and bottom at the work area's" "$war $wab" "$((x + w + r)) $((y + h + b))"
}

fixed_size() {
  start_program
  xdotool windowsize "$win" 400 300 || true
  sleep 0.5
  read -r _ _ w h < <(client_geometry)
  check "client size after a resize request" "237 114" "$w $h"
  check "no maximise" "" "$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -o 'MAXIMIZE' || true)"
}

stay_on_top() {
  start_program
  above() { xprop -id "$win" _NET_WM_STATE | grep -c _NET_WM_STATE_ABOVE || true; }
  check "on top at start" 1 "$(above)"
  click_client 10 10  # the check box
  sleep 0.3
  check "off after clearing the check box" 0 "$(above)"
  click_client 10 10
  sleep 0.3
  check "on again" 1 "$(above)"
}

copy_keys() {
  xsetroot -solid '#FF0000'
  start_program
  local cases=(
    "F1|#FF0000" "F2|clRed" "F3|255,0,0" "F4|clRed" "F5|100,120"
    "shift+F1|#FF0000" "ctrl+F3|255,0,0" "shift+F5|100,120" "ctrl+F4|clRed"
  )
  for c in "${cases[@]}"; do
    echo sentinel | xclip -selection clipboard -i
    key_at 100 120 "${c%%|*}"
    check "${c%%|*} copies" "${c#*|}" "$(clip)"
  done
  for keys in alt+F1 F6; do
    echo sentinel | xclip -selection clipboard -i
    key_at 100 120 "$keys"
    check "$keys copies nothing" sentinel "$(clip)"
  done
  # A colour without a name; on a depth-16 server one that 5-6-5 bits hold exactly.
  local html=123456 rgb=18,52,86 delphi='$00563412'
  if [ "$(xdpyinfo | awk '/depth of root window/{print $5}')" = 16 ]; then
    html=103552 rgb=16,53,82 delphi='$00523510'
  fi
  xsetroot -solid "#$html"
  for c in "F1|#$html" "F2|" "F3|$rgb" "F4|$delphi"; do
    key_at 300 200 "${c%%|*}"
    check "${c%%|*} over $rgb" "${c#*|}" "$(clip)"
  done
}

magnifier() {  # the view against the root picture at each zoom
  local size px py
  size=$(xdpyinfo | awk '/dimensions/{print $2}')
  # Random 4x4 blocks: every screen pixel of a block is the same, so the picture survives a
  # depth-16 server only if its colours are exact there: the channels are 0 or 255.
  convert -size 64x48 xc: -fx 'rand()>0.5' -channel G -fx 'rand()>0.5' -channel B -fx 'rand()>0.5' \
    +channel -sample 1600% -crop "$size+0+0" +repage "$work/root.png"
  display -window root "$work/root.png" 2>/dev/null || true
  start_program
  px=211; py=157
  local zooms=("1|32|33" "2|16|49" "4|8|65" "8|4|82")
  for z in "${zooms[@]}"; do
    IFS='|' read -r factor k ry <<<"$z"
    click_client 80 "$ry"
    xdotool mousemove $px $py
    sleep 0.35
    read -r cx cy _ _ < <(client_geometry)
    import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage "$work/view.png"
    convert "$work/root.png" -crop "$((2 * k))x$((2 * k))+$((px - k))+$((py - k))" +repage -sample "$((factor * 100))%" "$work/want.png"
    # The red "+" is drawn over the view's middle: that rectangle is left out of the comparison.
    for f in view want; do
      convert "$work/$f.png" -fill black -draw 'rectangle 28,21 36,40' -depth 8 "$work/$f.rgb"
    done
    check "view at ${factor}x" same "$(cmp -s "$work/view.rgb" "$work/want.rgb" && echo same || echo differs)"
  done
}

monitors() {  # two monitors, the primary on the right
  xrandr --setmonitor L 1024/270x768/203+0+0 none >/dev/null
  xrandr --setmonitor '*R' 1024/270x768/203+1024+0 none >/dev/null
  xsetroot -solid '#00FF00'
  start_program
  read -r x y w h < <(client_geometry)
  read -r l r t b < <(frame_extents)
  check "outer bottom-right at the primary's" "2048 768" "$((x + w + r)) $((y + h + b))"
  key_at 10 20 F5
  check "position left of the primary" "-1014,20" "$(clip)"
  key_at 1030 700 F5
  check "position on the primary" "6,700" "$(clip)"
}

hand_over() {  # the copied value outlives the program while a clipboard manager runs
  "$X11_TEST_TOOL" clipboard-manager >"$work/manager" &
  helpers+=($!)
  for _ in $(seq 100); do [ -s "$work/manager" ] && break; sleep 0.05; done
  xsetroot -solid '#0000FF'
  start_program
  key_at 50 50 F1
  "$X11_TEST_TOOL" close "$win"
  local start=$(date +%s%N) code=0
  wait "$prog_pid" || code=$?
  prog_pid=""
  check "exit code" 0 "$code"
  check "exit within 2 s" yes "$([ $(( ($(date +%s%N) - start) / 1000000 )) -lt 2000 ] && echo yes || echo no)"
  check "value after exit" "#0000FF" "$(clip)"
}

server_killed() {
  start_program
  local start=$(date +%s%N) code=0
  kill -9 "$XSERVER_PID"
  for _ in $(seq 40); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$prog_pid" 2>/dev/null; then
    check "exits within 2 s of the server's end" exited running
    return
  fi
  wait "$prog_pid" || code=$?
  prog_pid=""
  local ms=$(( ($(date +%s%N) - start) / 1000000 ))
  check "exit within a second" yes "$([ "$ms" -lt 1000 ] && echo yes || echo "no ($ms ms)")"
  check "non-zero exit" yes "$([ "$code" -ne 0 ] && echo yes || echo no)"
  check "message on stderr" 1 "$(grep -c 'lost the connection to the X server' "$work/stderr" || true)"
}

# ---- region capture ---------------------------------------------------------------------

# Paints the root with noise and keeps what the screen shows as ref.png, before the program
# runs: the frozen picture must equal it, the main window's place included.
noise_root() {
  convert -size "$(xdpyinfo | awk '/dimensions/{print $2}')" xc: +noise Random -depth 8 "$work/noise.png"
  display -window root "$work/noise.png" 2>/dev/null || true
  import -window root "$work/ref.png"
}

map_state() { xwininfo -id "$1" | awk '/Map State/{print $3}'; }
wait_state() {  # wait_state WINDOW STATE: up to 5 s
  for _ in $(seq 100); do [ "$(map_state "$1")" = "$2" ] && return 0; sleep 0.05; done
  return 1
}
hex_at() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
inverse() { printf '%06X' $((0xFFFFFF ^ 0x$1)); }

# Clicks the capture button and waits until the overlay is up and follows the pointer: the
# crosshair's column shows at the given x.
start_capture() {  # start_capture X Y: where the pointer goes once the overlay shows
  overlay=$(xdotool search --name '^FrmCutPic$' | head -n1)
  click_client 84 11
  wait_state "$overlay" IsViewable || { echo "FAIL: the overlay never showed"; exit 1; }
  local want
  want=$(inverse "$(hex_at "$work/ref.png" "$1" 3)")
  for _ in $(seq 50); do
    xdotool mousemove "$1" "$2"
    import -window root -crop "1x1+$1+3" "$work/probe.png"
    [ "$(hex_at "$work/probe.png" 0 0)" = "$want" ] && return 0
    sleep 0.05
  done
  echo "FAIL: no crosshair on the overlay"
  exit 1
}

# Two clicks on the overlay; waits for the main window, then reads the clipboard as PNG and BMP.
select_region() {  # select_region X1 Y1 X2 Y2
  xdotool mousemove "$1" "$2" click 1 sleep 0.05 mousemove "$3" "$4" click 1
  wait_state "$win" IsViewable || echo "FAIL: the main window did not come back"
  for t in png bmp; do timeout 60 xclip -o -selection clipboard -t "image/$t" >"$work/cut.$t" || true; done
}

# Pixels in which the cut-out differs from the reference's crop, or why it cannot be compared.
differs_from_ref() {  # differs_from_ref FILE WxH+X+Y
  convert "$work/ref.png" -crop "$2" +repage "$work/want.png"
  [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "${2%%+*}" ] || { echo "size $(identify -format '%wx%h' "$1" 2>/dev/null)"; return; }
  compare -metric AE "$1" "$work/want.png" null: 2>&1 || true
}

capture() {
  noise_root
  start_program
  start_capture 300 200
  check "main window unmapped during the capture" IsUnMapped "$(map_state "$win")"
  # The crosshair is drawn inverted on the frozen picture; where its lines cross, the pixel is
  # inverted twice.
  import -window root "$work/shot.png"
  local c
  for c in "300 3" "300 700" "5 200" "1000 200"; do
    check "crosshair at $c" "$(inverse "$(hex_at "$work/ref.png" $c)")" "$(hex_at "$work/shot.png" $c)"
  done
  for c in "300 200" "301 3" "5 201"; do
    check "no crosshair at $c" "$(hex_at "$work/ref.png" $c)" "$(hex_at "$work/shot.png" $c)"
  done
  echo sentinel | xclip -selection clipboard -i
  xdotool key F1
  check "F1 while the overlay shows" "#$(hex_at "$work/ref.png" 300 200)" "$(clip)"

  # Across the main window's place at the bottom right.
  select_region 500 450 1010 760
  check "main window back after the capture" IsViewable "$(map_state "$win")"
  check "cut-out as PNG" 0 "$(differs_from_ref "$work/cut.png" 510x310+500+450)"
  check "cut-out as BMP" 0 "$(differs_from_ref "$work/cut.bmp" 510x310+500+450)"
  check "targets of a cut-out" "MULTIPLE SAVE_TARGETS TARGETS TIMESTAMP image/bmp image/png" \
    "$(timeout 5 xclip -o -selection clipboard -t TARGETS | sort | xargs)"

  # A second capture on a changed screen, dragged from the lower right to the upper left.
  convert "$work/noise.png" -flip "$work/noise.png"
  display -window root "$work/noise.png" 2>/dev/null || true
  xdotool mousemove 5 5
  import -window root "$work/ref.png"
  start_capture 400 300
  select_region 300 250 100 50
  check "reverse drag on the new screen" 0 "$(differs_from_ref "$work/cut.png" 200x200+100+50)"

  # A double click as the first click gives a cut-out without pixels: the clipboard is ours
  # and offers no picture and no text.
  start_capture 400 300
  xdotool mousemove 200 100 click --repeat 2 --delay 30 1
  wait_state "$win" IsViewable || echo "FAIL: the main window did not come back"
  check "targets after a zero-size cut-out" "MULTIPLE SAVE_TARGETS TARGETS TIMESTAMP" \
    "$(timeout 5 xclip -o -selection clipboard -t TARGETS | sort | xargs)"
  check "no picture" "" "$(timeout 5 xclip -o -selection clipboard -t image/png 2>/dev/null | head -c 8)"
  check "no text" "<none>" "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || echo '<none>')"
}

capture_panel() {  # the overlay covers the panel, and its pixels are in the frozen picture
  noise_root
  start_program
  start_capture 300 200
  check "overlay geometry" "0 0 1024 768 yes" "$(xwininfo -id "$overlay" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} /Override Redirect/{o=$4} END{print x, y, w, h, o}')"
  # The second corner lies on the panel: the click must reach the overlay, not the panel.
  select_region 200 600 700 765
  check "cut-out with the panel" 0 "$(differs_from_ref "$work/cut.png" 500x165+200+600)"
}

capture_whole() {  # the largest cut-out of the screen, through incremental transfers
  noise_root
  start_program
  local w h
  read -r w h < <(xdpyinfo | awk '/dimensions/{split($2, d, "x"); print d[1], d[2]}')
  start_capture 300 200
  select_region 0 0 $((w - 1)) $((h - 1))
  check "whole cut-out as PNG" 0 "$(differs_from_ref "$work/cut.png" $((w - 1))x$((h - 1))+0+0)"
}

# ---- what other clients write ----------------------------------------------------------------

stop_program() {
  kill "$prog_pid" 2>/dev/null || true
  wait "$prog_pid" 2>/dev/null || true
  prog_pid=""
}

# Root properties that any client may set, written with the wrong format, type or length: each
# reads as absent. The valid state has two desktops whose work areas differ, so that a current
# desktop read as absent (desktop 0) shows in the placement. Without a readable _NET_SUPPORTED
# or check window the frame's size is not asked for before the window is placed: the placement
# then counts no frame, as with a window manager that cannot tell it.
malformed_root_properties() {
  local tool=$X11_TEST_TOOL supported wm_check
  supported=$("$tool" get-property root _NET_SUPPORTED)
  wm_check=$("$tool" get-property root _NET_SUPPORTING_WM_CHECK)
  # what | property type format values | the work area's right bottom | frame counted
  local cases=(
    "valid||800 600|yes"
    "work area as bytes|_NET_WORKAREA CARDINAL 8 0 0 200 200|1024 768|yes"
    "work area of another type|_NET_WORKAREA INTEGER 32 0 0 200 200|1024 768|yes"
    "work area too short|_NET_WORKAREA CARDINAL 32 0 0 200|1024 768|yes"
    "current desktop as bytes|_NET_CURRENT_DESKTOP CARDINAL 8 1|800 600|yes"
    "current desktop of another type|_NET_CURRENT_DESKTOP ATOM 32 1|800 600|yes"
    "supported hints as bytes|_NET_SUPPORTED ATOM 8 1 2 3 4|800 600|no"
    "check window as bytes|_NET_SUPPORTING_WM_CHECK WINDOW 8 1 2 3 4|1024 768|no"
    "check window empty|_NET_SUPPORTING_WM_CHECK WINDOW 32|1024 768|no"
  )
  local what bad corner counted x y w h l r t b
  for c in "${cases[@]}"; do
    IFS='|' read -r what bad corner counted <<<"$c"
    "$tool" set-property root _NET_WORKAREA CARDINAL 32 0 0 800 600 0 0 1024 768
    "$tool" set-property root _NET_CURRENT_DESKTOP CARDINAL 32 0
    # shellcheck disable=SC2086
    "$tool" set-property root _NET_SUPPORTED $supported
    # shellcheck disable=SC2086
    "$tool" set-property root _NET_SUPPORTING_WM_CHECK $wm_check
    # shellcheck disable=SC2086
    [ -z "$bad" ] || "$tool" set-property root $bad
    start_program
    read -r x y w h < <(client_geometry)
    read -r l r t b < <(frame_extents)
    [ "$counted" = yes ] || { l=0; r=0; t=0; b=0; }
    read -r cr cb <<<"$corner"
    check "$what: client size" "237 114" "$w $h"
    check "$what: outer top-left" "$((cr - w - l - r)) $((cb - h - t - b))" "$(frame_extents | {
      read -r fl _ ft _; echo "$((x - fl)) $((y - ft))"; })"
    stop_program
  done
}

# _NET_FRAME_EXTENTS on our own window, rewritten by another client: the window stays put.
malformed_frame_extents() {
  start_program
  local before
  before=$(client_geometry)
  for bad in "CARDINAL 8 200 200 200 200" "CARDINAL 32 200 200" "ATOM 32 200 200 200 200"; do
    # shellcheck disable=SC2086
    "$X11_TEST_TOOL" set-property "$win" _NET_FRAME_EXTENTS $bad
    # The program takes its events in order: once F5's copy arrives, the property's change
    # has been handled too.
    echo sentinel | xclip -selection clipboard -i
    key_at 100 120 F5
    check "$bad: handled" "100,120" "$(clip)"
    check "$bad: client where it was" "$before" "$(client_geometry)"
  done
}

no_display() {
  local code=0
  DISPLAY= "$TINTOREL" 2>"$work/stderr" || code=$?
  check "exit code without a display" 1 "$code"
  check "says so" 1 "$(grep -c 'cannot open the X display' "$work/stderr" || true)"
}

# The answers that need no display, and the refusal of what it does not know.
command_line() {
  local code=0
  DISPLAY= "$TINTOREL" --version >"$work/out" 2>"$work/stderr" || code=$?
  check "--version: exit code" 0 "$code"
  check "--version: first line" "Tintorel 1022" "$(head -n1 "$work/out")"
  code=0
  DISPLAY= "$TINTOREL" --help >"$work/out" 2>"$work/stderr" || code=$?
  check "--help: exit code" 0 "$code"
  for option in "--display NAME" --help --version; do
    check "--help: names $option" yes "$(grep -q -- "^ *$option " "$work/out" && echo yes || echo no)"
  done
  for args in "--bogus" "-x" "--display" "picture.bmp"; do
    code=0
    # shellcheck disable=SC2086
    DISPLAY= "$TINTOREL" $args >"$work/out" 2>"$work/stderr" || code=$?
    check "$args: exit code" 2 "$code"
    check "$args: one line on stderr, nothing on stdout" "1 0" "$(wc -l <"$work/stderr") $(wc -c <"$work/out")"
  done
}

"$1"
[ "$fails" -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }
