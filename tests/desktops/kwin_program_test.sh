#!/usr/bin/env bash
# The program on headless KWin (started by kwin.sh, 800x600, black without a wallpaper), driven
# as a user would: the pointer and keys through KWin's fake input (wayland_input), the screen
# read back with kwin_shot, the clipboard with wl-paste; known colours from the test pattern
# (pattern_surface). kwin_program_test.sh CASE...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wayland.sh"

W=800 H=600 BG=000000
CW=237 CH=114  # the main window's client size
tool_pids=()
input() { "$WAYLAND_INPUT" "$@"; }
shot() { "$KWIN_SHOT" "$@"; }                                                # shot X Y W H: a PPM
pixel() { shot "$1" "$2" 1 1 | tail -c 3 | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }  # RRGGBB

# A surface of a test tool; waits until it shows.
tool() {
  "$@" >"$work/tool.out" &
  helpers+=($!)
  tool_pids+=($!)
  wait_for 20 grep -q ready "$work/tool.out" || { echo "FAIL: $* never showed"; exit 1; }
}
pattern() { tool "$PATTERN_SURFACE"; }
surface() { tool "$WAYLAND_TEST_TOOL" "$@"; }
stop_surfaces() { for p in "${tool_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; tool_pids=(); }

# Starts the program and waits until its main window shows at the bottom right of the work area
# whose bottom is at $1 (the output's unless a panel takes some): wx wy are its top left.
start_program() {
  local bottom=${1:-$H}
  wx=$((W - CW)) wy=$((bottom - CH))
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  wait_for 15 prints D4D0C8 pixel $((W - 1)) $((bottom - 1)) ||
    { echo "FAIL: the main window never showed"; cat "$work/stderr"; exit 1; }
}
window_back() { prints D4D0C8 pixel $((W - 1)) $((H - 1)); }
click_client() { input move $((wx + $1)) $((wy + $2)) click; }
stop_program() { [ -z "$prog_pid" ] || { kill "$prog_pid" 2>/dev/null || true; wait "$prog_pid" 2>/dev/null || true; }; prog_pid=""; }
# Moves the pointer and waits until the probe has seen it there (F5 copies the position).
point_at() {
  input move "$1" "$2"
  wait_for 5 _position_copied "$1,$2" || fail "the probe did not see the pointer at $1,$2"
}
_position_copied() { input key F5; prints "$1" paste; }

# ---- the main window's place -------------------------------------------------------------------

corner() {  # at the work area's corner beside a panel, and above other windows while 最上层 is on
  surface panel 40
  start_program $((H - 40))
  check "the panel stays below the window" 808080 "$(pixel $((W - 1)) $((H - 40)))"
  check "its left edge at its place" "$BG no" "$(pixel $((wx - 1)) $((H - 41))) $([ "$(pixel "$wx" $((H - 41)))" = "$BG" ] && echo yes || echo no)"
  check "its top edge at its place" "$BG no" "$(pixel $((W - 1)) $((wy - 1))) $([ "$(pixel $((W - 1)) "$wy")" = "$BG" ] && echo yes || echo no)"
  local inside_x=$((W - 25)) inside_y=$((H - 55))  # inside the cover too, away from its frame
  stays_on_top_cases "$inside_x" "$inside_y"
}

# ---- the probe ---------------------------------------------------------------------------------

probe() {  # live everywhere, without a probe mode: every notation and the position
  pattern
  start_program
  check "--platform-info names the pointer script" 1 "$("$TINTOREL" --platform-info | grep -c "KWin's pointer script" || true)"
  click_client 230 5  # the window takes the keyboard, as a user's click gives it
  local at want
  # x y, then F1 F2 F3 F4 as the pattern's colour there reads
  for at in "255 0|#FF0000|clRed|255,0,0|clRed" "255 255|#FFFF00|clYellow|255,255,0|clYellow" \
    "120 130|#788200||120,130,0|\$00008278" "700 300|#BC2C21||188,44,33|\$00212CBC" \
    "799 599|#D4D0C8||212,208,200|\$00C8D0D4" "0 0|#000000|clBlack|0,0,0|clBlack"; do
    IFS='|' read -r -a want <<<"$at"
    point_at ${want[0]}
    local key
    for key in 1 2 3 4; do
      set_paste sentinel
      wait_for 5 _copies "${want[$key]}" "F$key" || true
      check "F$key at ${want[0]}" "${want[$key]}" "$(paste)"
    done
  done
  # The magnifier's click starts no mode here: the pointer is followed on from the window on.
  click_client 15 30
  point_at 300 200
  wait_for 5 _copies "#2CC810" F1 || true
  check "after a click on the magnifier, F1 at 300,200" "#2CC810" "$(paste)"
}

# The main window takes the keyboard as a layer surface that wants it all (KWin's layer shell
# has no keyboard on demand): another window clicked still gets the keys.
keyboard() {
  surface window 300 200 C0FFEE
  start_program
  click_client 230 5
  point_at 250 250
  input move 300 250 click key a
  check_soon "a window clicked gets the keys" "key a" sh -c "grep '^key' '$work/tool.out' | tail -n1"
  set_paste sentinel
  input key F1
  check_stays "F1 there copies nothing" sentinel 0.5 paste
  click_client 230 5  # the pointer over the window's face then
  wait_for 5 _copies "#D4D0C8" F1 || true
  check "the main window clicked, F1 copies again" "#D4D0C8" "$(paste)"
}
_copies() { input key "$2"; prints "$1" paste; }

# ---- the magnifier -----------------------------------------------------------------------------

# The magnifier's view as it should be with the pointer at X Y at ZOOMx: the pattern around the
# pointer, each pixel a block; the "+" over the middle painted out here and in the shot.
magnified_differs() {  # magnified_differs X Y ZOOM
  local n=$((32 / $3)) plus="rectangle 28,21 37,41"
  "$PATTERN_SURFACE" picture $(($1 - n)) $(($2 - n)) $((2 * n)) $((2 * n)) |
    convert - -sample 64x64 -fill black -draw "$plus" "$work/view-want.png"
  shot $((wx + 5)) $((wy + 22)) 64 64 | convert - -fill black -draw "$plus" "$work/view.png"
  compare -metric AE "$work/view.png" "$work/view-want.png" null: 2>&1 || true
}

magnifier() {  # the pixels around the pointer at 1x, 2x, 4x and 8x
  pattern
  start_program
  local zoom y
  for zoom in "1 25" "2 41" "4 57" "8 74"; do
    read -r zoom y <<<"$zoom"
    click_client 80 $((y + 8))  # the zoom's radio button
    input move 300 200
    wait_for 10 prints 0 magnified_differs 300 200 "$zoom" || true
    check "the magnifier at ${zoom}x" 0 "$(magnified_differs 300 200 "$zoom")"
  done
  input move 450 333
  check_soon "the magnifier follows the pointer" 0 magnified_differs 450 333 8
}

# ---- the capture -------------------------------------------------------------------------------

# Clicks the capture button, the pointer at once to PX PY, and waits until the overlay shows the
# crosshair through the pointer (its row at the left edge drawn inverted); then the pointer goes
# to X Y, and the crosshair with it.
PX=790 PY=10
start_capture() {  # start_capture X Y
  input move $((wx + 84)) $((wy + 11)) click move $PX $PY
  wait_for 10 _inverted 3 $PY || { echo "FAIL: the overlay never showed"; cat "$work/stderr"; exit 1; }
  wait_for 10 _crosshair_at "$1" "$2" || { echo "FAIL: the crosshair does not follow the pointer"; exit 1; }
}
_inverted() { prints "$(inverse "$(pattern_hex "$1" "$2")")" pixel "$1" "$2"; }
_crosshair_at() { input move "$1" "$2"; _inverted "$1" 3; }

capture() {
  pattern
  start_program
  start_capture 300 200
  local c
  for c in "300 3" "300 590" "5 200" "790 200"; do
    check "crosshair at $c" "$(inverse "$(pattern_hex $c)")" "$(pixel $c)"
  done
  cut_out_cases pattern_differs
}

# ---- the clipboard after exit ------------------------------------------------------------------

script_loaded() {  # script_loaded NAME: whether KWin runs the script of that name
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.isScriptLoaded \
    "string:$1" | awk '/boolean/ {print $2}'
}

keeps_clipboard() {  # KWin without Klipper keeps nothing of a program that ended
  pattern
  start_program
  start_capture 300 200
  select_region 100 100 400 300
  stop_program
  timeout 10 wl-paste -t image/png >"$work/kept.png" 2>/dev/null || true
  check "the cut-out after the program ended" 0 "$(pattern_differs "$work/kept.png" 300x200+100+100)"

  start_program
  click_client 230 5
  point_at 255 0
  wait_for 5 _copies "#FF0000" F1 || true  # the pixels come a tick after the position
  check "F1 over red" "#FF0000" "$(paste)"
  local pid=$prog_pid
  check "the pointer script is loaded" true "$(script_loaded "tintorel-pointer-$pid-1")"
  kill -TERM "$pid"
  wait_for 10 gone "$pid" || fail "the program did not end"
  prog_pid=""
  check "the colour after the program ended" "#FF0000" "$(paste)"
  check_soon "the pointer script went with the program" false script_loaded "tintorel-pointer-$pid-1"
  check "the window went with the program" "$(pattern_hex $((W - 1)) $((H - 1)))" "$(pixel $((W - 1)) $((H - 1)))"
  printf 'another program' | wl-copy
  check_soon "another program takes it over" "another program" paste
}

# ---- faults ------------------------------------------------------------------------------------

# How many pixels of the screen have the hints' colour.
hint_pixels() { shot 0 0 $W $H | convert - -fill black +opaque "#FFFFE1" -fill white -opaque "#FFFFE1" \
  -format "%[fx:round(mean*w*h)]" info:; }
_hint_shows() { [ "$(hint_pixels)" -gt 100 ]; }
_hint() { _hint_shows && echo yes || echo no; }
messages() { grep -c "$1" "$work/stderr" || true; }  # messages TEXT: how many lines of stderr hold it

no_entry() {  # run without its desktop entry, KWin refuses the program its screenshots
  pattern
  start_program
  local says="X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
  check_stays "one message names the desktop entry" 1 1 messages "$says"
  check "--platform-info names no screen source" 1 "$("$TINTOREL" --platform-info | grep -c "no screen source" || true)"
  # The fallback shows: the magnifier's hint says that only the program's windows are seen.
  input move $((wx + 20)) $((wy + 40))
  wait_for 5 _hint_shows || true
  check "the magnifier's hint shows" yes "$(_hint_shows && echo yes || echo no)"
  # Over its own window the program knows the pointer.
  input move $((wx + 200)) $((wy + 60)) click
  wait_for 5 _position_copied "$((wx + 200)),$((wy + 60))" || true
  check "F5 over the program's own window" "$((wx + 200)),$((wy + 60))" "$(paste)"
  # Its own pixels are seen; other programs' are unreadable.
  input move $((W - 1)) $((H - 1))
  wait_for 5 _position_copied "$((W - 1)),$((H - 1))" || true
  input key F1
  check_soon "F1 over the program's own window" "#D4D0C8" paste
  input move 120 130 wait 300
  input key F1
  check_soon "F1 over another program's window" "#FFFFFF" paste
  check "the program goes on" yes "$(alive "$prog_pid")"
}

# The program's unique name on the session bus.
bus_name() {
  local name
  for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames | grep -o '":1\.[0-9]*"' | tr -d '"'); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | grep -qw "uint32 $prog_pid"; then
      echo "$name"
      return
    fi
  done
}

other_caller() {  # another client calling the program's name as the script does is turned away
  pattern
  start_program
  click_client 230 5
  point_at 120 130
  local name answer
  name=$(bus_name)
  check "the program is on the bus" yes "$([ -n "$name" ] && echo yes || echo no)"
  answer=$(dbus-send --session --print-reply --dest="$name" /org/tintorel/Pointer org.tintorel.Pointer.Moved \
    int32:700 int32:500 2>&1 || true)
  check "the call is refused" 1 "$(grep -c AccessDenied <<<"$answer" || true)"
  input key F5
  check_stays "the position stays the pointer's" "120,130" 0.5 paste
  wait_for 5 _copies "#788200" F1 || true
  check "and so does the colour" "#788200" "$(paste)"
}

entry_gone() {  # KWin refuses the screenshots while the program runs (its desktop entry removed)
  pattern
  start_program
  click_client 230 5
  point_at 120 130
  wait_for 5 _copies "#788200" F1 || true
  check "F1 before" "#788200" "$(paste)"
  input move $((wx + 20)) $((wy + 40))
  check_stays "no hint over the magnifier while the screen is seen" no 1.5 _hint
  rm "$XDG_DATA_HOME/applications/org.tintorel.test.$(basename "$TINTOREL").desktop"
  input move 300 200
  local says="X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
  wait_for 10 prints 1 messages "$says" || true
  check_stays "one message names the desktop entry" 1 1 messages "$says"
  input move $((wx + 20)) $((wy + 40))
  check_soon "then the magnifier's hint shows" yes _hint
  # The fallback: the program's own pixels are seen, no other program's.
  input move $((W - 1)) $((H - 1))
  wait_for 5 _copies "#D4D0C8" F1 || true
  check "F1 over the program's own window" "#D4D0C8" "$(paste)"
  input move 300 200 wait 300
  wait_for 5 _copies "#FFFFFF" F1 || true
  check "F1 over another program's window" "#FFFFFF" "$(paste)"
  check "the program goes on" yes "$(alive "$prog_pid")"
}

bus_gone() {  # the session bus, and KWin's services on it, gone while the program runs
  start_program
  click_client 230 5
  point_at 100 100
  kill "$KWIN_SESSION_BUS_PID"
  wait_for 5 gone "$KWIN_SESSION_BUS_PID" || fail "the bus did not end"
  # Over its own window the program still knows the pointer.
  input move $((wx + 200)) $((wy + 60))
  wait_for 5 _position_copied "$((wx + 200)),$((wy + 60))" || true
  check "F5 over the program's own window" "$((wx + 200)),$((wy + 60))" "$(paste)"
  check "the program goes on" yes "$(alive "$prog_pid")"
  check_stays "one message says why" 1 1 messages "the session bus is gone"
}

kwin_gone() {  # the compositor gone: the program ends with a message, at once
  start_program
  kill "$KWIN_PID"
  wait_for 5 gone "$prog_pid" || fail "the program did not end"
  local code=0
  wait "$prog_pid" 2>/dev/null || code=$?
  prog_pid=""
  check "exit code" 1 "$code"
  check "the message" 1 "$(messages "connection to the Wayland compositor was lost")"
}

for case in "$@"; do
  echo "== $case"
  "$case"
  stop_program
  stop_surfaces
done
checks_passed
