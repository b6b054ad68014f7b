#!/usr/bin/env bash
# The program on headless sway (started by sway.sh, 800x600, background 336699), driven as a
# user would: the pointer and keys through wayland_input, the screen read back with grim, the
# clipboard with wl-paste. program_test.sh CASE...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wayland.sh"

W=${SCREEN_W:-800} H=${SCREEN_H:-600} BG=336699  # the output's size as sway.sh was given it
# The output's pixels to the compositor's unit (swaymsg output ... scale S). Pictures of the
# screen and the program's coordinates are in pixels; the pointer is moved in units.
S=1
tool_pids=()
input() { "$WAYLAND_INPUT" "$@"; }
pixel() {  # pixel X Y: RRGGBB
  if [ "$S" = 1 ]; then
    grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \n' | tr a-f A-F
  else
    grim -g "$(($1 / S)),$(($2 / S)) 1x1" -t ppm - | convert - -crop "1x1+$(($1 % S))+$(($2 % S))" -depth 8 rgb:- |
      od -An -tx1 | tr -d ' \n' | tr a-f A-F
  fi
}

# A surface of the test tool; waits until it shows.
surface() {
  "$WAYLAND_TEST_TOOL" "$@" >"$work/tool.out" &
  helpers+=($!)
  tool_pids+=($!)
  wait_for 10 grep -q ready "$work/tool.out" || { echo "FAIL: the test tool's $1 never showed"; exit 1; }
}
stop_surfaces() { for p in "${tool_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; tool_pids=(); }

# Starts the program and waits until its main window shows at the bottom right of the work area
# whose bottom is at $1 (the output's unless a panel takes some): sets wx wy (its top left).
start_program() {
  local bottom=${1:-$H}
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  wait_for 10 _corner_drawn "$bottom" || { echo "FAIL: the main window never showed"; cat "$work/stderr"; exit 1; }
  find_window "$bottom"
  corner_colour=$(pixel $((W - 1)) $((bottom - 1)))
}
_corner_drawn() { [ "$(pixel $((W - 1)) $(($1 - 1)))" != "$BG" ] && [ "$(pixel $((W - 1)) $(($1 - 1)))" != 808080 ]; }
# The main window shows again at the bottom right, as it was found there.
window_back() { prints "$corner_colour" pixel $((W - 1)) $((H - 1)); }
# The main window's top left from a picture of the screen: the first column and row, from the
# corner outwards, where the background shows.
find_window() {
  local bottom=$1
  grim "$work/screen.png"
  wx=$(convert "$work/screen.png" -crop "${W}x1+0+$((bottom - 1))" txt:- | awk -v bg="#$BG" '
    NR > 1 { split($1, p, ","); x = p[1] + 0; if (index($3, bg) == 1) last = x } END { print last + 1 }')
  wy=$(convert "$work/screen.png" -crop "1x${bottom}+$((W - 1))+0" txt:- | awk -v bg="#$BG" '
    NR > 1 { split($1, p, ":"); split(p[1], q, ","); y = q[2] + 0; if (index($3, bg) == 1) last = y } END { print last + 1 }')
}
click_client() { input move $(((wx + $1 * S) / S)) $(((wy + $2 * S) / S)) click; }  # at 96 dpi
stop_program() { kill "$prog_pid" 2>/dev/null || true; wait "$prog_pid" 2>/dev/null || true; prog_pid=""; }

route() {  # the route, as --platform-info names it
  check "--platform-info on sway" 1 "$("$TINTOREL" --platform-info | grep -c 'wlroots screen copy.*probe mode' || true)"
}

# ---- the main window's place -------------------------------------------------------------------

corner() {  # at the work area's corner beside a panel, and above other windows while 最上层 is on
  surface panel 40
  start_program $((H - 40))
  check "the panel stays below the window" 808080 "$(pixel $((W - 1)) $((H - 40)))"
  check "the window ends at the work area's right edge" yes "$([ "$(pixel $((W - 1)) $((H - 41)))" != "$BG" ] && echo yes || echo no)"
  check "a sensible size" yes "$([ $((W - wx)) -gt 150 ] && [ $((H - 40 - wy)) -gt 80 ] && echo yes || echo no)"
  local inside_x=$((W - 15)) inside_y=$((H - 55))  # under the cover below too
  stays_on_top_cases "$inside_x" "$inside_y"
}

# ---- the probe ---------------------------------------------------------------------------------

# Clicks the magnifier: the probe mode, in which the pointer is known everywhere.
start_probe() { click_client 15 30; }  # away from the "+" in its middle

probe() {  # over known colours outside the program: every notation and the position
  surface surface 100 100 40 40 FF0000
  surface surface 200 100 40 40 00FF7F
  start_program
  start_probe
  input move 120 120
  set_paste sentinel
  wait_for 5 _copies "#FF0000" F1 || true
  local want got
  for want in "F1 #FF0000" "F2 clRed" "F3 255,0,0" "F4 clRed" "F5 120,120"; do
    input key "${want%% *}"
    check_soon "probe mode, ${want%% *} over the red surface" "${want#* }" paste
  done
  input move 215 130
  wait_for 5 _copies "#00FF7F" F1 || true
  for want in "F1 #00FF7F" "F3 0,255,127" "F4 \$007FFF00" "F5 215,130"; do
    input key "${want%% *}"
    check_soon "probe mode, ${want%% *} over the green surface" "${want#* }" paste
  done
  input move 50 50
  wait_for 5 _copies "#$BG" F1 || true
  input key F1
  check_soon "probe mode over the background" "#$BG" paste
  # Esc ends the mode: the pointer is no longer followed outside the program's windows.
  input key Escape
  input move 215 130 wait 300
  input key F1
  check_stays "after Esc the probe does not follow the pointer" "#336699" 0.5 paste
}
_copies() { input key "$2"; prints "$1" paste; }

# The magnifier against the wallpaper's own pixels around the pointer, at 1x, 2x, 4x and 8x.
# Masked in both: the "+" over its middle, and the pointer's row and column, where headless
# sway draws its crosshair into every copy of the screen.
magnified_differs() {  # magnified_differs X Y ZOOM
  local z=$3 n=$((32 / $3)) mask
  mask=(-fill black -draw "rectangle 28,21 37,41" -draw "rectangle $((32 - z)),0 $((31 + 2 * z)),63"
        -draw "rectangle 0,$((32 - z)) 63,$((31 + 2 * z))")
  convert "$work/ref.png" -crop "$((2 * n))x$((2 * n))+$(($1 - n))+$(($2 - n))" +repage -sample 64x64 "${mask[@]}" \
    "$work/view-want.png"
  grim -g "$((wx + 5)),$((wy + 22)) 64x64" - | convert - "${mask[@]}" "$work/view.png"
  compare -metric AE "$work/view.png" "$work/view-want.png" null: 2>&1 || true
}

hint_pixels() { grim -t ppm - | convert - -fill black +opaque "#FFFFE1" -fill white -opaque "#FFFFE1" \
  -format "%[fx:round(mean*w*h)]" info:; }
_hint_shows() { [ "$(hint_pixels)" -gt 100 ]; }

magnifier() {
  start_program
  input move $((wx + 20)) $((wy + 40))
  wait_for 5 _hint_shows || true
  check "the magnifier's hint shows" yes "$(_hint_shows && echo yes || echo no)"
  noise_screen
  local zoom y
  for zoom in "1 25" "2 41" "4 57" "8 74"; do
    read -r zoom y <<<"$zoom"
    click_client 80 $((y + 8))  # the zoom's radio button
    start_probe
    input move 300 200
    wait_for 5 prints 0 magnified_differs 300 200 "$zoom" || true
    check "the magnifier at ${zoom}x" 0 "$(magnified_differs 300 200 "$zoom")"
    [ "$zoom" = 8 ] || input key Escape
  done
  input move 450 333
  check_soon "the magnifier follows the pointer" 0 magnified_differs 450 333 8
}

# ---- the capture -------------------------------------------------------------------------------

noise_screen() {  # a wallpaper of noise; ref.png is what the screen shows
  convert -size "${W}x$H" xc: +noise Random -depth 8 "$work/noise.png"
  chmod a+r "$work/noise.png"
  swaymsg "output * bg $work/noise.png stretch" >/dev/null
  wait_for 10 _noise_shows || { echo "FAIL: the wallpaper never showed"; exit 1; }
  input move $PX $PY wait 100
  grim "$work/ref.png"
}
_noise_shows() { [ "$(pixel 10 10)" = "$(hex_at "$work/noise.png" 10 10)" ]; }

# Headless sway draws its pointer into every copy of the screen, the frozen picture's too: the
# pointer waits at the top right, outside every cut-out, when ref.png and the frozen picture
# are taken.
PX=790 PY=10
# Clicks the capture button, the pointer back to its place at once (the screen is frozen 100 ms
# later), and waits until the overlay shows the crosshair through the pointer: its row at the
# left edge is drawn inverted. Then the pointer goes to X Y, and the crosshair with it.
start_capture() {  # start_capture X Y
  click_client 84 11
  input move $PX $PY
  wait_for 10 _inverted 3 $((PY * S)) || { echo "FAIL: the overlay never showed"; exit 1; }
  wait_for 10 _crosshair_at "$1" "$2" || { echo "FAIL: the crosshair does not follow the pointer"; exit 1; }
}
_inverted() { [ "$(pixel "$1" "$2")" = "$(inverse "$(hex_at "$work/ref.png" "$1" "$2")")" ]; }
_crosshair_at() { input move "$1" "$2"; _inverted $(($1 * S)) 3; }
differs_from_ref() {  # differs_from_ref FILE WxH+X+Y: pixels that differ, or why not comparable
  convert "$work/ref.png" -crop "$2" +repage "$work/want.png"

  [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "${2%%+*}" ] || { echo "size $(identify -format '%wx%h' "$1" 2>/dev/null)"; return; }
  compare -metric AE "$1" "$work/want.png" null: 2>&1 || true
}

capture() {
  start_program
  noise_screen
  # The overlay shows the frozen screen from its first frame: nothing else (an empty, black
  # surface) flashes up before it, where neither the main window nor the crosshair is.
  "$WAYLAND_TEST_TOOL" watch 5 590 3 >"$work/watch.out" &
  local watcher=$!
  wait_for 5 grep -q ready "$work/watch.out" || fail "the watcher never started"
  start_capture 300 200
  wait "$watcher" || true
  check "nothing flashes up before the frozen screen" "" "$(sed 1d "$work/watch.out")"
  local c
  for c in "300 3" "300 590" "5 200" "790 200"; do
    check "crosshair at $c" "$(inverse "$(hex_at "$work/ref.png" $c)")" "$(pixel $c)"
  done
  cut_out_cases differs_from_ref
}

# ---- a scaled output ---------------------------------------------------------------------------

# At a scale of 2 the program draws in the output's own pixels, as on X11 at 192 dpi: twice
# the size, pictures and marks doubled pixel for pixel, the text drawn anew at its size (not
# the small one enlarged). Turning the scale up under a running program scales it as a fresh
# start does.
pieces=("SpeedButton1 92 93 18 18" "SpeedButton2 75 2 18 18" "check 0 4 13 13" "caption 21 4 36 13")
shoot_pieces() {  # shoot_pieces SUFFIX: each piece of the main window, from a picture of the screen
  local p name x y pw ph
  grim "$work/screen.png"
  for p in "${pieces[@]}"; do
    read -r name x y pw ph <<<"$p"
    convert "$work/screen.png" -crop "$((pw * S))x$((ph * S))+$((wx + x * S))+$((wy + y * S))" +repage \
      -depth 8 "rgb:$work/$name.$1"
  done
}
to_scale() {  # to_scale S: the output's scale, once the main window is at the corner again
  swaymsg -q output HEADLESS-1 scale "$1"
  S=$1 PX=$((790 / $1)) PY=$((10 / $1))
}
_size_is() { find_window "$H"; [ "$((W - wx)) $((H - wy))" = "$1" ]; }

scaled() {
  start_program
  check "main window at 1x" "237 114" "$((W - wx)) $((H - wy))"
  shoot_pieces 1
  to_scale 2
  check_soon "scaled up while it runs, at the corner at twice the size" yes \
    sh -c "$(declare -f find_window _size_is); W=$W H=$H BG=$BG work=$work; _size_is '474 228' && echo yes"
  find_window "$H"
  shoot_pieces live
  stop_program

  start_program
  check "started at 2x" "474 228" "$((W - wx)) $((H - wy))"
  shoot_pieces 2
  local p name
  for p in "${pieces[@]}"; do
    read -r name _ _ pw ph <<<"$p"
    check "$name scaled while running as at start" same "$(cmp -s "$work/$name.live" "$work/$name.2" && echo same || echo differs)"
    convert -size "$((pw))x$((ph))" -depth 8 "rgb:$work/$name.1" -sample 200% -depth 8 "rgb:$work/$name.want"
    local doubled=same
    cmp -s "$work/$name.want" "$work/$name.2" || doubled=differs
    # Text is drawn at the new size; pictures are doubled.
    [ "$name" = caption ] && check "the caption is drawn anew at 2x" differs "$doubled" || check "$name doubled pixel for pixel" same "$doubled"
  done

  # The probe and the capture in pixels: the pointer at 60,60 units is at 120,120 (the test
  # tool's surface is placed in pixels too).
  surface surface 100 100 40 40 FF0000
  start_probe
  input move 60 60
  set_paste sentinel
  wait_for 5 _copies "#FF0000" F1 || true
  for want in "F1 #FF0000" "F5 120,120"; do
    input key "${want%% *}"
    check_soon "probe mode at 2x, ${want%% *}" "${want#* }" paste
  done
  input key Escape
  stop_surfaces
  noise_screen
  start_capture 150 100
  select_region 50 50 200 150
  check "a cut-out at 2x, in pixels" 0 "$(differs_from_ref "$work/cut.png" 300x200+100+100)"
  stop_program

  # 1.5: the text height is 20 (13 at 96 dpi), the window the layout's size for it; the
  # pointer at 60,60 units is at 90,90.
  # The noise stays until swaybg has drawn the new background, and it would pass for the
  # program's window at the corner.
  swaymsg -q "output HEADLESS-1 scale 1.5 bg #$BG solid_color"
  wait_for 10 _background_at_corner || fail "the background never showed at 1.5"
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  wait_for 10 _drawn_at_corner || fail "the main window never showed at 1.5"
  find_window "$H"
  check "at the corner at 1.5" "365 175" "$((W - wx)) $((H - wy))"
  input move $(((wx + 23) * 2 / 3)) $(((wy + 45) * 2 / 3)) click move 60 60  # the magnifier
  set_paste sentinel
  input key F5
  check_soon "probe mode at 1.5, F5" "90,90" paste
}
_drawn_at_corner() { grim "$work/screen.png" && [ "$(hex_at "$work/screen.png" $((W - 1)) $((H - 1)))" != "$BG" ]; }
_background_at_corner() { grim "$work/screen.png" && [ "$(hex_at "$work/screen.png" $((W - 1)) $((H - 1)))" = "$BG" ]; }

# ---- saving ------------------------------------------------------------------------------------

# Types text with the test keyboard, a key for each character.
type_text() {
  local text=$1 i c keys=()
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
      [a-z0-9]) keys+=(key "$c") ;;
      [A-Z]) keys+=(key "shift+${c,,}") ;;
      /) keys+=(key slash) ;;
      .) keys+=(key period) ;;
      -) keys+=(key minus) ;;
      _) keys+=(key shift+minus) ;;
      *) echo "type_text: no key for '$c'" >&2; return 1 ;;
    esac
  done
  input "${keys[@]}"
}
window_titled() { swaymsg -t get_tree | grep -c "\"name\": \"$1\"" || true; }

save() {  # the built-in dialog (no portal here) writes the cut-out as the screen showed it
  start_program
  noise_screen
  start_capture 300 200
  select_region 101 77 204 129  # 103x52: rows of 309 bytes at 24 bits, padded
  click_client 103 11
  local title='图片另存为----by Orvanto'
  check_soon "the save dialog shows" 1 window_titled "$title"
  set_paste sentinel
  input key F1
  check_stays "F1 copies nothing while the dialog is open" sentinel 0.3 paste
  type_text "$work/shot"
  input key Return
  wait_for 5 test -s "$work/shot.bmp" || { echo "FAIL: no file was written"; exit 1; }
  check_soon "the dialog is gone" 0 window_titled "$title"
  convert "$work/ref.png" -crop "103x52+101+77" +repage -depth 8 "rgb:$work/want.rgb"
  convert "BMP:$work/shot.bmp" -alpha off -depth 8 "rgb:$work/got.rgb"
  check "the saved pixels are the screen's" same "$(cmp -s "$work/want.rgb" "$work/got.rgb" && echo same || echo differs)"
  check "the file is the clipboard's BMP" same "$(cmp -s "$work/shot.bmp" "$work/cut.bmp" && echo same || echo differs)"
}

# A session bus that hangs (its daemon stopped): the save click waits for it in the program's
# own loop, and Esc on the main window ends the wait before the bus's deadline, with no dialog
# of the program's own after it.
save_bus_stopped() {
  start_bus
  kill -STOP "${helpers[-1]}"
  start_program
  noise_screen
  start_capture 300 200
  select_region 101 77 204 129
  local started waited
  click_client 103 11
  started=$(date +%s%N)
  input key Escape
  wait_for 5 _copies_again || fail "the main window takes no keys after Esc"
  waited=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "F1 copied again $waited ms after the save click"
  check "Esc gives the wait up before the bus's deadline" yes "$([ "$waited" -lt 4000 ] && echo yes || echo no)"
  check "and no dialog of the program's own follows" 0 "$(window_titled '图片另存为----by Orvanto')"
  kill -CONT "${helpers[-1]}"
}
_copies_again() { set_paste sentinel; input key F1; [ "$(paste)" != sentinel ]; }

# A portal that takes the call and never answers (fake_portal, FAKE_PORTAL, on a bus of the
# case's own): Esc and Alt+F4 on the main window still reach the program, and the close hands
# the clipboard over.
save_portal_silent() {
  start_bus
  "$FAKE_PORTAL" "$DBUS_SESSION_BUS_ADDRESS" "file://$work/never" 300 silent >"$work/portal.log" &
  helpers+=($!)
  wait_for 5 grep -q ready "$work/portal.log" || { echo "FAIL: the stand-in portal did not start"; exit 1; }
  start_program
  noise_screen
  start_capture 300 200
  select_region 101 77 204 129

  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked"
  input key Escape
  check_soon "Esc gives the portal's dialog up" 1 grep -c closed "$work/portal.log"
  : >"$work/portal.log"
  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked again"
  input key alt+F4  # the main window's close: a layer surface has no button of the desktop's
  check "Alt+F4 ends the program" yes "$(wait_for 10 gone "$prog_pid" && echo yes || echo no)"
  prog_pid=""
  check "the portal's dialog was closed first" 1 "$(grep -c closed "$work/portal.log")"
  timeout 5 wl-paste -t image/png >"$work/after.png" 2>/dev/null || true
  check "the cut-out was handed over" same "$(cmp -s "$work/after.png" "$work/cut.png" && echo same || echo differs)"
}

# ---- About --------------------------------------------------------------------------------------

about_title='关于&帮助'
# The About window's client rectangle as sway placed it: x y width height.
about_rect() {
  swaymsg -t get_tree | jq -r --arg t "$about_title" \
    '.. | objects | select(.name? == $t) | .rect | "\(.x) \(.y) \(.width) \(.height)"' | head -n1
}
memo_shot() { grim -g "$((ax + 52)),$((ay + 39)) 229x105" -t ppm "$1"; }
memo_differs() { cmp -s "$1" <(memo_shot -) && echo same || echo differs; }

about() {  # an ordinary window of the desktop, whose memo takes keys and a paste
  start_program
  click_client 101 102  # "?"
  wait_for 10 test -n "$(about_rect)" || { echo "FAIL: the About window never showed"; exit 1; }
  local ax ay aw ah
  read -r ax ay aw ah < <(about_rect)
  check "client size" "285 191" "$aw $ah"
  click_client 101 102
  check_stays "a second click opens no second window" 1 0.5 window_titled "$about_title"

  # The shots are taken with the focus on the button, so that no caret blinks in the memo.
  input move $((ax + 150)) $((ay + 90)) click wait 300 key Tab
  memo_shot "$work/before.ppm"
  check_stays "the untouched memo looks the same for a while" same 0.7 memo_differs "$work/before.ppm"
  set_paste "Tintorel 1022"
  input key shift+Tab key ctrl+v key Tab
  check_soon "Ctrl+V pastes into the memo" differs memo_differs "$work/before.ppm"
  memo_shot "$work/pasted.ppm"
  input key shift+Tab
  type_text "abc"
  input key Tab
  check_soon "typed text shows in the memo" differs memo_differs "$work/pasted.ppm"
  # The compose key: Multi_key ' e types é, and the keys of the sequence type nothing.
  input key shift+Tab key Multi_key key apostrophe key e key ctrl+a key ctrl+c
  check_soon "a composed character in the memo" "Tintorel 1022abcé" sh -c "timeout 5 wl-paste -n | grep -o 'Tintorel 1022abc.'"

  swaymsg "[title=\"^$about_title\$\"] kill" >/dev/null
  check_soon "closed by the desktop" 0 window_titled "$about_title"
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
}

# ---- the clipboard after exit ------------------------------------------------------------------

keeps_clipboard() {
  surface surface 100 100 40 40 FF0000
  start_program
  start_probe
  input move 120 120
  wait_for 5 _copies "#FF0000" F1 || true
  input key Escape
  local pid=$prog_pid
  click_client 230 5  # the main window's own area; then it is closed as a user closes it
  kill -TERM "$pid"
  wait_for 10 gone "$pid" || fail "the program did not end"
  prog_pid=""
  check "the colour after the program ended" "#FF0000" "$(paste)"
  printf 'another program' | wl-copy
  check_soon "another program takes it over" "another program" paste
}

# After a whole-screen cut-out the keeper holds the picture as its PNG alone; a BMP it makes
# for a reader goes again once it is no longer asked for (SCREEN_W/SCREEN_H: a 4K output).
keeper_memory() {
  start_program
  local idle png_kb keeper held served
  idle=$(kb "$prog_pid" VmRSS)
  noise_screen
  start_capture 300 200
  select_region $((W - 1)) $((H - 1)) 0 0  # the pointer ends away from the window's corner
  png_kb=$(( $(stat -c %s "$work/cut.png") / 1024 ))
  kill -TERM "$prog_pid"
  wait_for 20 gone "$prog_pid" || fail "the program did not end"
  prog_pid=""
  keeper=$(_keeper_pid)
  [ -n "$keeper" ] || { fail "no keeper"; return; }
  held=$(kb "$keeper" VmRSS)
  echo "idle program $idle kB, PNG $png_kb kB, keeper $held kB"
  check "the keeper holds the PNG, not the pixels" yes "$([ "$held" -lt $((idle + png_kb + png_kb / 4)) ] && echo yes || echo no)"
  timeout 30 wl-paste -t image/bmp >"$work/kept.bmp" 2>/dev/null || true
  check "the keeper serves the BMP" same "$(cmp -s "$work/kept.bmp" "$work/cut.bmp" && echo same || echo differs)"
  served=$(kb "$keeper" VmRSS)
  wait_for 15 _holds_under "$keeper" $((idle + png_kb + png_kb / 4)) || true
  echo "keeper right after serving the BMP $served kB, later $(kb "$keeper" VmRSS) kB"
  check "the BMP goes once nobody asks for it" yes "$(_holds_under "$keeper" $((idle + png_kb + png_kb / 4)) && echo yes || echo no)"
  printf 'another program' | wl-copy
  wait_for 10 gone "$keeper" || fail "the keeper did not end"
}
# The keeper: the program's fork in this compositor's session, which outlives it.
_keeper_pid() {
  local e
  for e in /proc/[0-9]*/environ; do
    [ "$(cat "${e%environ}comm" 2>/dev/null)" = tintorel-keeper ] || continue
    if tr '\0' '\n' <"$e" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
      e=${e%/environ}
      echo "${e#/proc/}"
      return
    fi
  done
}
_holds_under() { [ "$(kb "$1" VmRSS)" -lt "$2" ]; }

# ---- the compositor gone -----------------------------------------------------------------------

compositor_gone() {  # as when the X server goes: exit 1 with a clear message, at once
  start_program
  swaymsg -q exit 2>/dev/null || true
  wait_for 10 gone "$prog_pid" || fail "the program went on without its compositor"
  local code=0
  wait "$prog_pid" || code=$?
  prog_pid=""
  check "the exit code" 1 "$code"
  check "the message" 1 "$(grep -c "the connection to the Wayland compositor was lost" "$work/stderr" || true)"
}

for case in "$@"; do
  echo "== $case"
  "$case"
  stop_program
  stop_surfaces
done
checks_passed
