#!/usr/bin/env bash
# The real program on the X server that xserver.sh started: program_test.sh CASE
# Needs TINTOREL (the program) and X11_TEST_TOOL (x11_test_tool) in the environment.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

client_size() { client_geometry | awk '{print $3, $4}'; }
outer_right_bottom() {
  local x y w h l r t b
  read -r x y w h < <(client_geometry)
  read -r l r t b < <(frame_extents)
  echo "$((x + w + r)) $((y + h + b))"
}

placement() {  # the outer frame touches the work area's right and bottom edges
  start_program
  check "client size" "237 114" "$(client_size)"
  check_soon "outer right and bottom at the work area's" "$(work_area_right_bottom)" outer_right_bottom
}

# A screen made smaller under the window: it comes back to the new work area's corner.
display_change() {
  start_program
  check_soon "at the corner at start" "$(work_area_right_bottom)" outer_right_bottom
  xrandr --fb 800x600 >/dev/null 2>&1 || true  # Xvfb resizes the root, then refuses its one mode
  check "the screen shrank" 800x600 "$(xdpyinfo | awk '/dimensions/{print $2}')"
  check_soon "back at the new work area's corner" "800 600" outer_right_bottom
}

fixed_size() {
  start_program
  xdotool windowsize "$win" 400 300 || true
  check_stays "client size after a resize request" "237 114" 1 client_size
  check "no maximise" "" "$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -o 'MAXIMIZE' || true)"
}

stay_on_top() {
  start_program
  above() { xprop -id "$win" _NET_WM_STATE | grep -c _NET_WM_STATE_ABOVE || true; }
  check_soon "on top at start" 1 above
  click_client 10 10  # the check box
  check_soon "off after clearing the check box" 0 above
  click_client 10 10
  check_soon "on again" 1 above
}

copy_keys() {
  xsetroot -solid '#FF0000'
  start_program
  local cases=(
    "F1|#FF0000" "F2|clRed" "F3|255,0,0" "F4|clRed" "F5|100,120"
    "shift+F1|#FF0000" "ctrl+F3|255,0,0" "shift+F5|100,120" "ctrl+F4|clRed"
  )
  for c in "${cases[@]}"; do
    set_clip sentinel
    key_at 100 120 "${c%%|*}"
    check_soon "${c%%|*} copies" "${c#*|}" clip
  done
  for keys in alt+F1 F6; do
    set_clip sentinel
    key_at 100 120 "$keys"
    check_stays "$keys copies nothing" sentinel 0.3 clip
  done
  # A colour without a name; on a depth-16 server one that 5-6-5 bits hold exactly.
  local html=123456 rgb=18,52,86 delphi='$00563412'
  if [ "$(xdpyinfo | awk '/depth of root window/{print $5}')" = 16 ]; then
    html=103552 rgb=16,53,82 delphi='$00523510'
  fi
  xsetroot -solid "#$html"
  for c in "F1|#$html" "F2|" "F3|$rgb" "F4|$delphi"; do
    set_clip sentinel
    key_at 300 200 "${c%%|*}"
    check_soon "${c%%|*} over $rgb" "${c#*|}" clip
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
    convert "$work/root.png" -crop "$((2 * k))x$((2 * k))+$((px - k))+$((py - k))" +repage -sample "$((factor * 100))%" \
      -fill black -draw 'rectangle 28,21 36,40' -depth 8 "$work/want.rgb"
    check_soon "view at ${factor}x" same view_against_want
  done
}

# The magnifier's view against want.rgb; the red "+" drawn over the view's middle is left out.
view_against_want() {
  local cx cy
  read -r cx cy _ _ < <(client_geometry)
  import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage "$work/view.png"
  convert "$work/view.png" -fill black -draw 'rectangle 28,21 36,40' -depth 8 "$work/view.rgb"
  cmp -s "$work/view.rgb" "$work/want.rgb" && echo same || echo differs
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
  check_soon "position left of the primary" "-1014,20" clip
  key_at 1030 700 F5
  check_soon "position on the primary" "6,700" clip
}

# The window manager starts after the program: once it frames the main window, the window
# is placed again, its frame inside the screen's bottom-right corner.
wm_after_start() {
  start_program
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  helpers+=($!)
  wait_for 10 sh -c "xprop -id $win _NET_FRAME_EXTENTS | grep -q '= '" || fail "openbox did not frame the window"
  check_soon "outer bottom-right at the screen's" "1024 768" outer_right_bottom
}

# A window manager that drops the first map request (as one that is just starting may): the
# main window shows all the same. One that never maps it: the program says so on stderr.
lazy_wm() {
  "$X11_TEST_TOOL" lazy-wm "$1" >"$work/wm" &
  helpers+=($!)
  wait_for 5 grep -q ready "$work/wm"
}
map_dropped() {
  lazy_wm 1
  start_program
  check "shown" IsViewable "$(map_state "$win")"
}
map_never() {
  lazy_wm 1000000
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  wait_for 10 grep -q "not on the screen" "$work/stderr" || true
  check "says why" 1 "$(grep -c 'window manager does not map it' "$work/stderr")"
  check "still running" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
  stop_program
}

# Other clients unmap or destroy the program's windows: an unmapped one comes back (the overlay
# with its grab), a destroyed one is made again (the overlay mid-capture with its picture, the
# main window with its controls), and a destroyed clipboard window is made again.
windows_lost() {
  noise_root
  start_program
  xdotool windowunmap "$win"
  wait_state "$win" IsViewable || true
  check "the main window comes back" IsViewable "$(map_state "$win")"

  start_capture 300 200
  xdotool windowunmap "$overlay"
  wait_state "$overlay" IsViewable || true
  check "the overlay comes back" IsViewable "$(map_state "$overlay")"
  select_region 100 100 300 250
  check "and takes the clicks" 0 "$(differs_from_ref "$work/cut.png" 200x150+100+100)"

  start_capture 300 200
  local old=$overlay
  "$X11_TEST_TOOL" destroy "$overlay"
  wait_for 5 _other_overlay_shown "$old" || fail "no overlay after the first was destroyed"
  wait_for 5 _crosshair_at 400 300 "$(inverse "$(hex_at "$work/ref.png" 400 3)")" ||
    fail "no crosshair on the overlay made again"
  select_region 150 120 350 260
  check "the overlay made again takes the clicks" 0 "$(differs_from_ref "$work/cut.png" 200x140+150+120)"

  "$X11_TEST_TOOL" destroy clipboard-owner
  key_at 200 150 F1
  check_soon "a copy after the clipboard's window was destroyed" "#$(hex_at "$work/ref.png" 200 150)" clip

  old=$win
  "$X11_TEST_TOOL" destroy "$win"
  win=$(wait_window Tintorel)
  check "the main window is made again" yes "$([ -n "$win" ] && [ "$win" != "$old" ] && echo yes || echo no)"
  [ -n "$win" ] || return
  wait_state "$win" IsViewable || true
  check "and shown" IsViewable "$(map_state "$win")"
  key_at 210 160 F1
  check_soon "its keys copy" "#$(hex_at "$work/ref.png" 210 160)" clip
  check "the program runs on" yes "$(gone "$prog_pid" && echo no || echo yes)"
}
_other_overlay_shown() { _overlay_shown && [ "$overlay" != "$1" ]; }

# Another client puts the main window into a window of its own that never shows: the main
# window comes back to its place, framed again where a window manager runs.
reparented() {
  start_program
  local before
  before=$(client_geometry)
  "$X11_TEST_TOOL" hide-in "$win" 30000 >"$work/hide" &
  helpers+=($!)
  wait_for 5 grep -q done "$work/hide" || fail "the main window was not taken"
  wait_state "$win" IsViewable || true
  check "the main window shows again" IsViewable "$(map_state "$win")"
  check_soon "in its place" "$before" client_geometry
}

# A primary monitor another client declared off or partly past the root: the main window
# stays on the screen.
monitors_off_root() {
  local geometry
  for geometry in 400/106x300/80+2402+2285 800/212x600/159+600+400; do
    xrandr --setmonitor '*Odd' "$geometry" none >/dev/null
    start_program
    check "placed on the screen with a primary at $geometry" yes "$(on_screen)"
    stop_program
    xrandr --delmonitor Odd >/dev/null
  done
}
on_screen() {
  local x y w h
  read -r x y w h < <(client_geometry)
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ] && echo yes || echo "no: $x $y $w $h"
}

hand_over() {  # the copied value outlives the program while a clipboard manager runs
  "$X11_TEST_TOOL" clipboard-manager >"$work/manager" &
  helpers+=($!)
  wait_for 5 test -s "$work/manager" || fail "the clipboard manager did not start"
  xsetroot -solid '#0000FF'
  start_program
  key_at 50 50 F1
  wait_for 5 prints "#0000FF" clip || fail "F1 copied nothing"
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
  if ! wait_for 2 gone "$prog_pid"; then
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

# Clicks the capture button and waits until the overlay is up and follows the pointer: the
# crosshair's column shows at the given x.
start_capture() {  # start_capture X Y: where the pointer goes once the overlay shows
  click_client 84 11
  # The visible one: a backend may make its X window only when the overlay first shows.
  wait_for 10 _overlay_shown || { echo "FAIL: the overlay never showed"; exit 1; }
  wait_for 5 _crosshair_at "$1" "$2" "$(inverse "$(hex_at "$work/ref.png" "$1" 3)")" ||
    { echo "FAIL: no crosshair on the overlay"; exit 1; }
}
_overlay_shown() { overlay=$(xdotool search --onlyvisible --name '^FrmCutPic$' | head -n1); [ -n "$overlay" ]; }
_crosshair_at() {  # _crosshair_at X Y RRGGBB: moves there; the pixel at (X, 3) has that colour
  xdotool mousemove "$1" "$2"
  import -window root -crop "1x1+$1+3" "$work/probe.png"
  [ "$(hex_at "$work/probe.png" 0 0)" = "$3" ]
}

# Two clicks on the overlay; waits for the main window, then reads the clipboard as PNG and BMP.
select_region() {  # select_region X1 Y1 X2 Y2
  xdotool mousemove "$1" "$2" click 1 sleep 0.05 mousemove "$3" "$4" click 1
  wait_state "$win" IsViewable || fail "the main window did not come back"
  for t in png bmp; do timeout 60 xclip -o -selection clipboard -t "image/$t" >"$work/cut.$t" || true; done
}

# Pixels in which the cut-out differs from the reference's crop, or why it cannot be compared.
differs_from_ref() {  # differs_from_ref FILE WxH+X+Y
  convert "$work/ref.png" -crop "$2" +repage "$work/want.png"
  [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "${2%%+*}" ] || { echo "size $(identify -format '%wx%h' "$1" 2>/dev/null)"; return; }
  compare -metric AE "$1" "$work/want.png" null: 2>&1 || true
}

# The crosshair through (300,200) is drawn inverted on the frozen picture: the screen now in
# shot.png against ref.png.
crosshair_shown() {
  import -window root "$work/shot.png"
  local c
  for c in "300 3" "300 700" "5 200" "1000 200"; do
    check "crosshair at $c" "$(inverse "$(hex_at "$work/ref.png" $c)")" "$(hex_at "$work/shot.png" $c)"
  done
}

capture() {
  noise_root
  start_program
  start_capture 300 200
  check "main window unmapped during the capture" IsUnMapped "$(map_state "$win")"
  # Where the crosshair's lines cross, the pixel is inverted twice.
  crosshair_shown
  local c
  for c in "300 200" "301 3" "5 201"; do
    check "no crosshair at $c" "$(hex_at "$work/ref.png" $c)" "$(hex_at "$work/shot.png" $c)"
  done
  set_clip sentinel
  xdotool key F1
  check_soon "F1 while the overlay shows" "#$(hex_at "$work/ref.png" 300 200)" clip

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
  wait_state "$win" IsViewable || fail "the main window did not come back"
  check "targets after a zero-size cut-out" "MULTIPLE SAVE_TARGETS TARGETS TIMESTAMP" \
    "$(timeout 5 xclip -o -selection clipboard -t TARGETS | sort | xargs)"
  check "no picture" "" "$(timeout 5 xclip -o -selection clipboard -t image/png 2>/dev/null | head -c 8)"
  check "no text" "<none>" "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || echo '<none>')"
}

# The main window comes back from a capture in one step, in its place: its frame is mapped
# where the frame was before, and does not move after.
back_in_place() {
  noise_root
  start_program
  local frame before
  frame=$(frame_of "$win")
  before=$(client_geometry "$frame")
  "$X11_TEST_TOOL" watch-top 60000 >"$work/top" &
  helpers+=($!)
  wait_for 5 grep -q ready "$work/top" || fail "watch-top did not start"
  start_capture 300 200
  select_region 100 100 200 200
  frame=$(frame_of "$win")
  wait_for 5 grep -q "^map $frame " "$work/top" || fail "the new frame's map was not seen"
  check_stays "the frame mapped once, in its place" "map $frame $before" 1 grep " $frame " "$work/top"
}
frame_of() { xwininfo -id "$1" -children | awk '/Parent window id/{print $4}'; }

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

# Memory runs out at the second corner: the error box shows above the frozen picture and takes
# the keyboard; once it is closed the overlay takes the input again for a new pair of clicks.
error_at_second_corner() {
  noise_root
  start_program
  start_capture 300 200
  xdotool mousemove 10 10 click 1
  # A little room above what the program maps now: not enough for a cut-out of 7 MB.
  prlimit --pid "$prog_pid" --as=$(( ($(kb "$prog_pid" VmSize) + 3072) * 1024 )):unlimited
  xdotool mousemove 1900 1000 click 1
  local box
  box=$(other_window_named Tintorel "$win") || { fail "no error box"; return; }
  prlimit --pid "$prog_pid" --as=unlimited:unlimited
  wait_for 5 prints "$box" xdotool getwindowfocus || true
  check "the box has the keyboard" "$box" "$(xdotool getwindowfocus)"
  import -window root "$work/shot.png"
  local bx by bw bh covered=0
  read -r bx by bw bh < <(client_geometry "$box")
  for p in "5 5" "$((bw - 5)) $((bh - 5))" "$((bw / 2)) 3"; do
    set -- $p
    [ "$(hex_at "$work/shot.png" $((bx + $1)) $((by + $2)))" = "$(hex_at "$work/ref.png" $((bx + $1)) $((by + $2)))" ] &&
      covered=$((covered + 1))
  done
  check "the box is above the frozen picture" 0 "$covered"
  xdotool key Return
  wait_for 5 window_gone "$box" || fail "Enter did not close the box"
  check "the main window stays hidden" IsUnMapped "$(map_state "$win")"
  select_region 100 100 300 250
  check "a new pair of clicks cuts" 0 "$(differs_from_ref "$work/cut.png" 200x150+100+100)"
}
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
other_window_named() {  # other_window_named TITLE WINDOW: a visible window of that title but WINDOW, up to 10 s
  local id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$id" != "$2" ] && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}

# No font at all: the program runs and says so once on stderr.
no_fonts() {
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s/fc-cache</cachedir></fontconfig>\n' "$work" >"$work/fonts.conf"
  FONTCONFIG_FILE=$work/fonts.conf start_program
  click_client 101 102   # "?": the About window, more text in other faces
  [ -n "$(wait_window '关于&帮助')" ] || fail "the About window never showed"
  check "still running" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
  check "said once" 1 "$(grep -c 'no usable font' "$work/stderr" || true)"
}

# Events another client makes up (XSendEvent) change nothing: keys copy nothing, clicks cut
# nothing, an unmap notice does not stop the repaint, a selection clear does not drop the value.
synthetic_events() {
  noise_root
  start_program
  set_clip sentinel
  local k
  for k in F1 F5; do
    "$X11_TEST_TOOL" send "$win" key "$k"
    check_stays "a sent $k copies nothing" sentinel 0.3 clip
  done

  "$X11_TEST_TOOL" send "$win" unmap
  local x=200 y=150 cx cy
  pointer_seen $x $y
  read -r cx cy _ _ < <(client_geometry)
  wait_for 5 _swatch_shows "$(hex_at "$work/ref.png" $x $y)" $((cx + 40)) $((cy + 102)) ||
    fail "the swatch does not show the colour after a sent unmap notice"

  key_at $x $y F1
  check_soon "F1 copies" "#$(hex_at "$work/ref.png" $x $y)" clip
  "$X11_TEST_TOOL" send clipboard-owner selection-clear
  check_stays "a sent selection clear keeps the value" "#$(hex_at "$work/ref.png" $x $y)" 0.3 clip

  set_clip sentinel
  start_capture 300 200
  "$X11_TEST_TOOL" send "$overlay" button 100 100
  "$X11_TEST_TOOL" send "$overlay" button 200 200
  check_stays "sent clicks cut nothing" sentinel 0.3 clip
  check "the overlay stays" IsViewable "$(map_state "$overlay")"
  select_region 100 100 300 250
  check "the user's clicks cut" 0 "$(differs_from_ref "$work/cut.png" 200x150+100+100)"
}
_swatch_shows() {  # _swatch_shows RRGGBB X Y: the root pixel at X,Y has that colour
  import -window root -crop "1x1+$2+$3" "$work/swatch.png"
  [ "$(hex_at "$work/swatch.png" 0 0)" = "$1" ]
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
    "supported hints as bytes|_NET_SUPPORTED ATOM 8 1 2 3 4|800 600|yes"
    "check window as bytes|_NET_SUPPORTING_WM_CHECK WINDOW 8 1 2 3 4|1024 768|yes"
    "check window empty|_NET_SUPPORTING_WM_CHECK WINDOW 32|1024 768|yes"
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
    check_soon "$what: outer top-left" "$((cr - w - l - r)) $((cb - h - t - b))" outer_top_left
    stop_program
  done
}

outer_top_left() {
  local x y fl ft
  read -r x y _ _ < <(client_geometry)
  read -r fl _ ft _ < <(frame_extents)
  echo "$((x - fl)) $((y - ft))"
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
    set_clip sentinel
    key_at 100 120 F5
    check_soon "$bad: handled" "100,120" clip
    check "$bad: client where it was" "$before" "$(client_geometry)"
  done
}

no_display() {
  local code=0
  DISPLAY= "$TINTOREL" 2>"$work/stderr" || code=$?
  check "exit code without a display" 1 "$code"
  check "says so" 1 "$(grep -c 'cannot open the X display' "$work/stderr" || true)"
  # Asked for a desktop that is not there: one line that names it, whether or not this build
  # has its backend.
  code=0
  env -u WAYLAND_DISPLAY DISPLAY= "$TINTOREL" --platform wayland 2>"$work/stderr" || code=$?
  check "--platform wayland without Wayland: exit code" 1 "$code"
  check "--platform wayland without Wayland: one line naming it" "1 1" \
    "$(wc -l <"$work/stderr") $(grep -c 'wayland\|Wayland' "$work/stderr" || true)"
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
  for option in "--platform NAME" "--display NAME" --help --version; do
    check "--help: names $option" yes "$(grep -q -- "^ *$option " "$work/out" && echo yes || echo no)"
  done
  for args in "--bogus" "-x" "--display" "--platform mir" "picture.bmp"; do
    code=0
    # shellcheck disable=SC2086
    DISPLAY= "$TINTOREL" $args >"$work/out" 2>"$work/stderr" || code=$?
    check "$args: exit code" 2 "$code"
    check "$args: one line on stderr, nothing on stdout" "1 0" "$(wc -l <"$work/stderr") $(wc -c <"$work/out")"
  done
}

"$1"
checks_passed
