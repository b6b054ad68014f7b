#!/usr/bin/env bash
# The program on headless gnome-shell (started by gnome.sh, 800x600) over the test pattern
# (pattern_surface, every pixel's colour known), driven as a user would: the pointer and keys
# through mutter's remote desktop (gnome_input, one session for the whole run), the screen read
# back from a screen cast of gnome_input's, the clipboard with wl-paste.
# gnome_program_test.sh CASE...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wayland.sh"

W=800 H=600

"$PATTERN_SURFACE" >"$work/pattern.out" &
helpers+=($!)
wait_for 20 grep -q ready "$work/pattern.out" || { echo "FAIL: the test pattern never showed"; exit 1; }

# gnome_input answers each line with one line, through two pipes kept open on 7 and 8.
mkfifo "$work/to-input" "$work/from-input"
"$GNOME_INPUT" <"$work/to-input" >"$work/from-input" &
helpers+=($!)
exec 7>"$work/to-input" 8<"$work/from-input"
read -r -t 60 answer <&8 || answer="no answer"
[ "$answer" = ready ] || { echo "FAIL: gnome_input: $answer"; exit 1; }
input() {  # input ACTION...: runs them; prints what the last one answers, unless it is "ok"
  local reply
  echo "$*" >&7
  read -r -t 30 reply <&8 || { echo "FAIL: gnome_input gave no answer to: $*" >&2; exit 1; }
  case "$reply" in
    ok) ;;
    error:*) echo "FAIL: gnome_input: $* -> $reply" >&2; exit 1 ;;
    *) echo "$reply" ;;
  esac
}
pixel() { input pixel "$1" "$2"; }

# GNOME draws no frames: the program draws its own (WaylandFrame), a border of 1 pixel round
# the client area and a caption bar of 22 above it, in the active caption's colour.
FRAME_LEFT=1 FRAME_TOP=23 CAPTION=000080 INACTIVE=808080 FACE=D4D0C8
# Starts the program and waits until its main window shows, as it stays: sets wx wy ww wh (its
# box on screen, the frame's) and cx cy (its client area's top left).
start_program() {
  "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  await_program
}
await_program() {  # the part of start_program once the program runs
  wait_for 10 _shown || { echo "FAIL: the main window never showed"; cat "$work/stderr"; exit 1; }
  read -r wx wy ww wh < <(settled 10 input window)
  cx=$((wx + FRAME_LEFT)) cy=$((wy + FRAME_TOP))
}
_shown() { [ "$(input window)" != none ]; }
click_client() { input move $((cx + $1)) $((cy + $2)) click; }
stop_program() {
  [ -n "$prog_pid" ] || return 0
  kill "$prog_pid" 2>/dev/null || true
  wait "$prog_pid" 2>/dev/null || true
  prog_pid=""
  wait_for 10 prints none input window || fail "the program's windows stayed on the screen"
}

# ---- the probe ---------------------------------------------------------------------------------

_copies() { input key "$2"; prints "$1" paste; }

probe() {  # live over the pattern without any click: every notation and the position
  start_program
  local at want rgb
  for at in "123 457" "640 80" "5 590"; do
    read -r x y <<<"$at"
    rgb=$(pattern_hex "$x" "$y")
    input move "$x" "$y"
    wait_for 5 _copies "#$rgb" F1 || true
    local r=$((0x${rgb:0:2})) g=$((0x${rgb:2:2})) b=$((0x${rgb:4:2}))
    for want in "F1 #$rgb" "F3 $r,$g,$b" "F4 \$00${rgb:4:2}${rgb:2:2}${rgb:0:2}" "F5 $x,$y"; do
      set_paste sentinel
      input key "${want%% *}"
      check_soon "${want%% *} at $x,$y" "${want#* }" paste
    done
  done
  # F2 names a colour only where it has a name; the pattern's black corner is one.
  input move 0 0
  wait_for 5 _copies "#000000" F1 || true
  set_paste sentinel
  input key F2
  check_soon "F2 at 0,0" clBlack paste
  # The probe follows the pointer over the program's own window too.
  input move $((cx + 200)) $((cy + 105))
  wait_for 5 _copies "$((200)),$((105))" F5 || true
  set_paste sentinel
  input key F5
  check_soon "F5 over the main window" "$((cx + 200)),$((cy + 105))" paste
}

# ---- the magnifier -----------------------------------------------------------------------------

# The magnifier's view (client 5,22, 64x64) against want.rgb; the red "+" over its middle is
# left out.
view_against_want() {
  input shot $((cx + 5)) $((cy + 22)) 64 64 "$work/view.ppm"
  convert "$work/view.ppm" -fill black -draw 'rectangle 28,21 36,40' -depth 8 "rgb:$work/view.rgb"
  cmp -s "$work/view.rgb" "$work/want.rgb" && echo same || echo differs
}

magnifier() {  # the view against the pattern at each zoom
  start_program
  local px=411 py=357 z factor k ry  # away from the main window
  input shot 0 0 $W $H "$work/screen.ppm"
  for z in "1|32|33" "2|16|49" "4|8|65" "8|4|82"; do
    IFS='|' read -r factor k ry <<<"$z"
    click_client 80 "$ry"
    input move $px $py
    convert "$work/screen.ppm" -crop "$((2 * k))x$((2 * k))+$((px - k))+$((py - k))" +repage \
      -sample "$((factor * 100))%" -fill black -draw 'rectangle 28,21 36,40' -depth 8 "rgb:$work/want.rgb"
    check_soon "view at ${factor}x" same view_against_want
  done
}

# ---- the capture -------------------------------------------------------------------------------

# The main window shows again where it was.
window_back() { prints "$wx $wy $ww $wh" input window; }
# Clicks the capture button and waits until the overlay shows the crosshair through the pointer
# at X Y: its row at the left edge and its column at the bottom are drawn inverted.
start_capture() {  # start_capture X Y
  click_client 84 11
  input move "$1" "$2"
  wait_for 10 _crosshair_at "$1" "$2" ||
    { echo "FAIL: the overlay never showed its crosshair at $1,$2 (the screen differs from the pattern at $(input window))"; [ -z "${KEEP_SHOT:-}" ] || input shot 0 0 $W $H "$KEEP_SHOT"; exit 1; }
}
_inverted() { [ "$(pixel "$1" "$2")" = "$(inverse "$(pattern_hex "$1" "$2")")" ]; }
_crosshair_at() { input move "$1" "$2"; _inverted 3 "$2" && _inverted "$1" $((H - 3)); }

capture() {  # the cut-outs against the pattern: no cursor, and not the main window over it
  start_program
  start_capture 300 200
  local c
  for c in "300 3" "300 597" "3 200" "797 200"; do
    check "crosshair at $c" "$(inverse "$(pattern_hex $c)")" "$(pixel $c)"
  done
  cut_out_cases pattern_differs
}

# ---- the program's own frame -------------------------------------------------------------------

# How many pixels of the caption bar of the window at X Y W H show the caption's text (white or,
# inactive, light grey): from the text's start to the buttons.
text_pixels() {
  input shot $(($1 + 6)) $(($2 + 3)) $(($3 - 50)) 17 "$work/caption.ppm"
  convert "$work/caption.ppm" -depth 8 rgb:- | od -An -v -tx1 -w3 | tr -d ' ' | grep -c -v "^$4$" || true
}
# The frame's buttons from the right of the caption bar: close, then minimise, 18x16 each and 2
# apart, their crosses and bars black on the face colour.
close_at() { echo $(($1 + $3 - 12)) $(($2 + 12)); }       # close_at X Y W: the close button's middle
minimize_at() { echo $(($1 + $3 - 32)) $(($2 + 12)); }    # likewise the minimise button's

frame() {  # the caption, a move by it, the buttons of each border style
  start_program
  check "the frame's size round the client area" "239 138" "$ww $wh"
  local at
  for at in "$wx $wy" "$((wx + 2)) $((wy + 2))" "$wx $((wy + 60))" "$((wx + ww - 1)) $((wy + 60))" \
    "$((wx + 100)) $((wy + wh - 1))"; do
    check "the caption's colour at $at (active)" "$CAPTION" "$(pixel $at)"
  done
  check "the caption shows the window's caption" yes "$([ "$(text_pixels $wx $wy $ww $CAPTION)" -gt 20 ] && echo yes || echo no)"
  check "the main window has a close button" "$FACE" "$(pixel $(($(close_at $wx $wy $ww | cut -d' ' -f1) - 7)) $((wy + 5)))"
  check "its cross" 000000 "$(pixel $((wx + ww - 16)) $((wy + 8)))"
  check "and a minimise button" "$FACE" "$(pixel $((wx + ww - 39)) $((wy + 5)))"
  check "its bar" 000000 "$(pixel $((wx + ww - 32)) $((wy + 15)))"
  check "mutter takes the frame's extent" 0 "$(grep -c 'Invalid window geometry' "$GNOME_SHELL_LOG" || true)"

  # A drag by the caption moves the window, the client area with it.
  input move $((wx + 60)) $((wy + 10)) down wait 100 move $((wx + 160)) $((wy + 110)) wait 100 \
    move $((wx + 260)) $((wy + 210)) wait 100 up
  check_soon "dragged by its caption" "$((wx + 200)) $((wy + 200)) $ww $wh" input window
  read -r wx wy ww wh < <(settled 10 input window)
  cx=$((wx + FRAME_LEFT)) cy=$((wy + FRAME_TOP))
  set_paste sentinel
  input move $((cx + 200)) $((cy + 105))
  wait_for 5 _copies "$((cx + 200)),$((cy + 105))" F5 || true
  check "the probe after the move" "$((cx + 200)),$((cy + 105))" "$(paste)"

  # About: a close button only; while it has the focus, the main window's caption is inactive.
  # Mutter puts it over the main window: it is dragged to the bottom right first.
  click_client 101 102
  wait_for 10 _about_shown || { echo "FAIL: the About window never showed"; exit 1; }
  local ax ay aw ah
  read -r ax ay aw ah < <(settled 10 input window $wx $wy $ww $wh)
  check "About's client area in its frame" "287 215" "$aw $ah"
  local to_x=$((W - aw - 10)) to_y=$((H - ah - 10))
  input move $((ax + 60)) $((ay + 10)) down wait 100 move $((to_x + 30)) $((to_y + 10)) wait 100 \
    move $((to_x + 60)) $((to_y + 10)) wait 100 up
  check_soon "About dragged by its caption" "$to_x $to_y $aw $ah" input window $wx $wy $ww $wh
  read -r ax ay aw ah < <(settled 10 input window $wx $wy $ww $wh)
  check_soon "the main window's caption is inactive" "$INACTIVE" pixel $((wx + 2)) $((wy + 2))
  check "the inactive caption shows its text" yes "$([ "$(text_pixels $wx $wy $ww $INACTIVE)" -gt 20 ] && echo yes || echo no)"
  check "About's caption is active" "$CAPTION" "$(pixel $((ax + 2)) $((ay + 2)))"
  check "About has a close button" "$FACE" "$(pixel $((ax + aw - 19)) $((ay + 5)))"
  check "and no minimise button" "$CAPTION" "$(pixel $((ax + aw - 39)) $((ay + 5)))"
  input move $(close_at $ax $ay $aw) click
  check_soon "its close button closes it" "$wx $wy $ww $wh" input window
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
  check_soon "the main window's caption is active again" "$CAPTION" pixel $((wx + 2)) $((wy + 2))

  # A press on a button let go elsewhere does nothing; the minimise button hides the window,
  # the close button ends the program.
  input move $(minimize_at $wx $wy $ww) down move $((wx + 60)) $((wy + 60)) up
  check_stays "a press let go away from the button does nothing" "$wx $wy $ww $wh" 0.5 input window
  input move $(minimize_at $wx $wy $ww) click
  check_soon "minimised" none input window
}
_about_shown() { [ "$(input window $wx $wy $ww $wh)" != none ]; }

closes() {  # the main window's close button ends the program as its other ways out do
  start_program
  input move $(close_at $wx $wy $ww) click
  wait_for 10 gone "$prog_pid" || fail "the close button did not end the program"
  local code=0
  wait "$prog_pid" || code=$?
  prog_pid=""
  check "the program's exit code" 0 "$code"
  check_soon "its window is gone" none input window
}

# ---- the clipboard after exit ------------------------------------------------------------------

# The program's clipboard keepers on this desktop (their runtime folder is this run's).
keepers() {
  local p n=0
  for p in $(pgrep -x tintorel-keeper || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && n=$((n + 1))
  done
  echo $n
}

# Mutter keeps a clipboard whose owner has gone, but in one format only (text/plain;charset=utf-8
# of the five, image/png of a cut-out): the program's keeper serves them all until another
# program takes the clipboard, as on sway.
keeps_clipboard() {  # the program ends at once, the colour stays in every format
  start_program
  input move 123 457
  local rgb
  rgb=$(pattern_hex 123 457)
  wait_for 5 _copies "#$rgb" F1 || true
  check "the colour copied" "#$rgb" "$(paste)"
  local pid=$prog_pid
  kill -TERM "$pid"
  wait_for 5 gone "$pid" || fail "the program did not end at once"
  prog_pid=""
  check "the colour after the program ended" "#$rgb" "$(paste)"
  check "as another format" "#$rgb" "$(paste UTF8_STRING)"
  check "every format" "STRING TEXT UTF8_STRING text/plain text/plain;charset=utf-8" \
    "$(timeout 5 wl-paste -l | sort | xargs)"
  check "one keeper serves them" 1 "$(keepers)"
  printf 'another program' | wl-copy
  check_soon "another program takes it over" "another program" paste
  check_soon "the keeper has ended" 0 keepers
}

# ---- without the screen cast: the capture through the desktop portal -----------------------------

owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"; }
# GNOME's desktop portal (the frontend, its GNOME backend, the permission store) on the run's
# session bus, which starts no services itself; screenshots allowed, as a user allows them once.
start_portal() {
  export XDG_CURRENT_DESKTOP=GNOME GTK_A11Y=none
  /usr/libexec/xdg-permission-store >"$work/permission-store.log" 2>&1 &
  helpers+=($!)
  /usr/libexec/xdg-desktop-portal-gnome >"$work/portal-gnome.log" 2>&1 &
  helpers+=($!)
  wait_for 20 owned org.freedesktop.impl.portal.desktop.gnome || fail "GNOME's portal backend did not start"
  /usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
  helpers+=($!)
  wait_for 20 owned org.freedesktop.portal.Desktop || fail "the desktop portal did not start"
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']" >/dev/null
}
portal_files() { find "$HOME" -name 'Screenshot*' | wc -l; }

portal_capture() {  # no screen cast (the user declined the portal's): the capture through its screenshot
  start_portal
  start_portal_program Cancel
  start_capture 300 200
  cut_out_cases pattern_differs
  check "no picture of the portal's is left on disk" 0 "$(portal_files)"
  check "no capture said it failed" 0 "$(grep -c "no picture of the screen" "$work/stderr" || true)"
}

no_portal_capture() {  # neither the screen cast nor a portal: no capture of a black screen, a box says why
  PIPEWIRE_REMOTE=$work/no-pipewire start_program
  set_paste sentinel
  local round
  for round in 1 2; do
    click_client 84 11
    wait_for 10 _box_shows || fail "capture $round: no box said why"
    check "capture $round: no overlay" "$(pattern_hex 5 5)" "$(pixel 5 5)"
    input key Return
    wait_for 10 window_back || fail "capture $round: the main window did not come back"
    check_soon "capture $round: the box has gone" none input window $wx $wy $ww $wh
  done
  check "the clipboard stays as it was" sentinel "$(paste)"
  check "the program goes on" yes "$(alive "$prog_pid")"
}
_box_shows() { [ "$(input window $wx $wy $ww $wh)" != none ]; }

# ---- faults ------------------------------------------------------------------------------------

messages() { grep -c "$1" "$work/stderr" || true; }  # messages TEXT: how many lines of stderr hold it
_hint() {  # whether a hint shows: many pixels of the hints' colour
  input shot 0 0 $W $H "$work/hint.ppm"
  local n
  n=$(convert "$work/hint.ppm" -fill black +opaque "#FFFFE1" -fill white -opaque "#FFFFE1" -format "%[fx:round(mean*w*h)]" info:)
  [ "$n" -gt 100 ] && echo yes || echo no
}
# Mutter's screen cast sessions (gnome_input holds two of its own).
casts() { gdbus introspect --session --dest org.gnome.Mutter.ScreenCast --object-path /org/gnome/Mutter/ScreenCast/Session | grep -c "node u" || true; }
# The program's objects in PipeWire: its client, and the node of mutter's that its stream reads.
program_client() { pw-dump | jq --argjson p "$prog_pid" '.[] | select(.type == "PipeWire:Interface:Client" and .info.props["pipewire.sec.pid"] == $p) | .id'; }
program_source() {
  local client node
  client=$(program_client)
  node=$(pw-dump | jq --argjson c "$client" '.[] | select(.type == "PipeWire:Interface:Node" and .info.props["client.id"] == $c) | .id')
  pw-dump | jq --argjson n "$node" '.[] | select(.type == "PipeWire:Interface:Link" and .info["input-node-id"] == $n) | .info["output-node-id"]'
}
# Before a fault: the program's session runs, and the probe reads the pattern. Sets casts_before.
cast_running() {
  casts_before=$(casts)
  start_program
  check "the program's own screen cast session" $((casts_before + 1)) "$(casts)"
  input move 123 457
  wait_for 5 _copies "#$(pattern_hex 123 457)" F1 || true
  check "F1 before" "#$(pattern_hex 123 457)" "$(paste)"
  input move $((cx + 20)) $((cy + 40))
  check_stays "no hint over the magnifier while the screen is seen" no 1.5 _hint
  input move 300 450
}
# After the screen cast went: one message, the probe falls back to the program's own windows, the
# magnifier's hint says so, the session ends and nothing spins on the dead connections.
cast_lost() {  # cast_lost MESSAGE
  wait_for 10 prints 1 messages "$1" || true
  check_stays "one message says why, and it is the only one" "1 1" 1 _lost_messages "$1"
  check_soon "mutter's session for the program ends" "$casts_before" casts
  input move $((cx + 20)) $((cy + 40))
  check_soon "the magnifier's hint shows" yes _hint
  input move $((cx + 236)) $((cy + 113))
  wait_for 5 _copies "#$FACE" F1 || true
  check "F1 over the program's own window" "#$FACE" "$(paste)"
  input move 300 450
  wait_for 5 _copies "#FFFFFF" F1 || true
  check "F1 over another program's window" "#FFFFFF" "$(paste)"
  local from
  from=$(cpu_ns "$prog_pid")
  input wait 2000
  check "under a quarter of a CPU over 2 s: nothing spins" yes \
    "$(awk -v n=$(($(cpu_ns "$prog_pid") - from)) 'BEGIN { print n < 0.5e9 ? "yes" : n / 1e9 " s" }')"
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
}

_lost_messages() { echo "$(messages "$1") $(messages "shows the program no other program's pixels")"; }

cast_closed() {  # GNOME ends the stream that the program reads (its node gone in PipeWire)
  cast_running
  pw-cli destroy "$(program_source)" >/dev/null
  cast_lost "GNOME's screen cast's stream is gone"
}

pipewire_gone() {  # the program's connection to PipeWire ends, as when PipeWire does
  cast_running
  pw-cli destroy "$(program_client)" >/dev/null
  cast_lost "the screen cast's stream ended"
}

# Turns the monitor a quarter, as the display settings do (mutter's own display configuration):
# the screen becomes 600x800 and the screen cast's stream changes its size under the program.
turn_monitor() {
  local config=(--session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig
    --method) serial
  serial=$(gdbus call "${config[@]}" org.gnome.Mutter.DisplayConfig.GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
  gdbus call "${config[@]}" org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, 1.0, uint32 1, true, [('Meta-0', '800x600@60.000', @a{sv} {})])]" "@a{sv} {}" >/dev/null
  wait_for 10 grep -q "resized 600x800" "$work/pattern.out" || { echo "FAIL: the pattern never filled the turned monitor"; exit 1; }
  input renew
}

monitor_turned() {  # the probe and the magnifier read right once the stream's size has changed
  start_program
  input move 123 457
  wait_for 5 _copies "#$(pattern_hex 123 457)" F1 || true
  check "F1 before" "#$(pattern_hex 123 457)" "$(paste)"
  turn_monitor
  read -r wx wy ww wh < <(settled 10 input window)
  cx=$((wx + FRAME_LEFT)) cy=$((wy + FRAME_TOP))
  # Rows that only the turned monitor has, and a column that only the old one had within them.
  local at
  for at in "100 700" "590 790" "500 550" "5 610"; do probe_at $at; done
  local px=300 py=640
  input shot 0 0 600 800 "$work/screen.ppm"
  convert "$work/screen.ppm" -crop "64x64+$((px - 32))+$((py - 32))" +repage -fill black \
    -draw 'rectangle 28,21 36,40' -depth 8 "rgb:$work/want.rgb"
  input move $px $py
  check_soon "the magnifier's view on the turned monitor" same view_against_want
  check "nothing said" 0 "$(messages "pixels")"
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
}

# Starts the program where it cannot reach PipeWire itself and answers the portal's question
# which monitor to share with the dialog's BUTTON: Share (the only monitor) or Cancel.
start_portal_program() {
  PIPEWIRE_REMOTE=$work/no-pipewire "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  # The dialog comes before the program's windows, in the middle of the screen.
  wait_for 20 _shown || fail "the portal's dialog never showed"
  # A click while the dialog still comes up may go nowhere: again until it has gone.
  wait_for 15 "_answered_$1" || fail "the portal's dialog stayed"
  await_program
  check "then the main window shows" "239 138" "$ww $wh"
}
probe_at() {  # probe_at X Y: F1 and F5 there, without a click
  local rgb
  rgb=$(pattern_hex "$1" "$2")
  input move "$1" "$2"
  wait_for 5 _copies "#$rgb" F1 || true
  check "F1 at $1,$2" "#$rgb" "$(paste)"
  set_paste sentinel
  input key F5
  check_soon "F5 at $1,$2" "$1,$2" paste
}
# The dialog's monitor (the only one) and its buttons: Share once the monitor is chosen.
_answered_Share() { input move 400 341 click wait 200 move 612 188 click wait 300; _dialog_gone; }
_answered_Cancel() { input move 190 188 click wait 300; _dialog_gone; }
_dialog_gone() { [ "$(pixel 612 188)" = "$(pattern_hex 612 188)" ]; }
token_file() { echo "$HOME/.local/state/tintorel/screencast-token"; }

portal_cast() {  # the live probe through the portal's screen cast
  start_portal
  # The user says no: the program starts all the same, without the live probe, and says why.
  start_portal_program Cancel
  check "the refusal said once" 1 "$(grep -c "no other program's pixels.*no monitor was shared" "$work/stderr" || true)"
  stop_program

  start_portal_program Share
  probe_at 123 457
  probe_at 640 80
  check "no message of a missing screen source" 0 "$(grep -c "no other program's pixels" "$work/stderr" || true)"
  start_capture 300 200
  cut_out_cases pattern_differs
  check "the portal's token kept for the user alone" 600 "$(stat -c %a "$(token_file)" 2>&1)"
  stop_program

  # The portal keeps the choice: the next start asks nothing.
  PIPEWIRE_REMOTE=$work/no-pipewire "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  await_program
  check "no dialog the second time: the main window shows" "239 138" "$ww $wh"
  probe_at 300 300
}



for case in "$@"; do
  echo "== $case"
  "$case"
  stop_program
done
checks_passed
