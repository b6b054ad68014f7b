# Helpers of the shell tests and benchmarks on Wayland desktops (sway, KWin, gnome-shell);
# source it after helpers.sh. The clipboard goes through wl-clipboard; the pattern is the
# desktop tests' own picture (tests/desktops/ScreenPattern.h, shown by pattern_surface,
# $PATTERN_SURFACE).

# The clipboard's text (or the type given), "<none>" without one. wl-paste waits for ever on
# KWin when nothing owns the clipboard: it gets a time limit.
paste() { timeout 5 wl-paste -n ${1:+-t "$1"} 2>/dev/null || echo "<none>"; }
# Puts text on the clipboard, and waits until it reads back: wl-copy serves it from a child.
set_paste() { printf %s "$1" | wl-copy; wait_for 5 prints "$1" paste || true; }

# pattern_hex X Y: the pattern's colour at (X, Y), RRGGBB.
pattern_hex() { printf '%02X%02X%X%X\n' $(($1 & 255)) $(($2 & 255)) $((($1 >> 8) & 15)) $((($2 >> 8) & 15)); }
# pattern_differs FILE WxH+X+Y: how many pixels of the picture FILE differ from the pattern's
# area WxH at (X, Y), or why the two cannot be compared.
pattern_differs() {
  local size=${2%%+*} at=${2#*+}
  local want="$work/pattern-want.ppm"
  "$PATTERN_SURFACE" picture "${at%%+*}" "${at#*+}" "${size%x*}" "${size#*x}" >"$want"
  [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "$size" ] || { echo "size $(identify -format '%wx%h' "$1" 2>/dev/null)"; return; }
  compare -metric AE "$1" "$want" null: 2>&1 || true
}

# The cases that every Wayland ring runs on the program, each script giving the pieces they
# call: input, pixel, surface, stop_surfaces, click_client, start_capture, window_back.

# The main window covered and uncovered by 最上层, seen at X Y inside it (under the cover, away
# from any frame), with the panel of 40 pixels up.
stays_on_top_cases() {  # stays_on_top_cases X Y
  local ours
  ours=$(pixel "$1" "$2")
  surface window 780 580 C0FFEE
  check_stays "on top of a window that covers it" "$ours" 0.5 pixel "$1" "$2"
  click_client 8 10 # the 最上层 box
  check_soon "cleared, the window goes below the other one" C0FFEE pixel "$1" "$2"
  # The box is out of reach under the cover now: the cover goes, the box is checked, the cover
  # comes back.
  stop_surfaces
  surface panel 40
  wait_for 5 prints "$ours" pixel "$1" "$2" || true
  click_client 8 10
  surface window 780 580 C0FFEE
  check_stays "checked again, it is back above" "$ours" 0.5 pixel "$1" "$2"
}

select_region() {  # select_region X1 Y1 X2 Y2: two clicks, then the cut-out as PNG and BMP
  input move "$1" "$2" click wait 50 move "$3" "$4" click
  wait_for 10 window_back || fail "the main window did not come back"
  local t
  for t in png bmp; do timeout 30 wl-paste -t "image/$t" >"$work/cut.$t" 2>/dev/null || true; done
}

# With a capture started: the cut-outs in both drag directions as PNG and BMP, compared by
# DIFFERS FILE WxH+X+Y (how many pixels differ from what the screen showed), then Esc.
cut_out_cases() {  # cut_out_cases DIFFERS
  select_region 100 100 400 300
  check "cut-out as PNG" 0 "$("$1" "$work/cut.png" 300x200+100+100)"
  check "cut-out as BMP" 0 "$("$1" "$work/cut.bmp" 300x200+100+100)"
  check "formats of a cut-out" "image/bmp image/png" "$(timeout 5 wl-paste -l | sort | xargs)"

  start_capture 400 300
  select_region 450 350 250 150
  check "dragged up and to the left" 0 "$("$1" "$work/cut.png" 200x200+250+150)"
  check "dragged up and to the left, as BMP" 0 "$("$1" "$work/cut.bmp" 200x200+250+150)"

  # Esc gives the capture up: the main window comes back, the clipboard stays as it was.
  set_paste sentinel
  start_capture 400 300
  input key Escape
  wait_for 10 window_back || fail "the main window did not come back after Esc"
  check "Esc leaves the clipboard alone" sentinel "$(paste)"
}

# ---- benchmarks ----------------------------------------------------------------------------------

# The click on the capture button at BX BY until the frozen screen shows, beyond the program's
# 100 ms delay, against wayland_test_tool freeze (the desktop's own picture of the screen shown
# above everything, as showing a frozen screen takes at its least), both seen the same way: a
# watcher of the crosshair's row, which either one draws inverted. Median ratio of 5 rounds,
# taken in turn. Needs input (move, click, key) and window_back.
overlay_rounds() {  # overlay_rounds BX BY
  local shown=() round start floor prog
  for round in 1 2 3 4 5; do
    _watch_row "$2"
    start=$("$WAYLAND_TEST_TOOL" freeze "$2" | head -n1)
    _watched
    floor=$(_seen_ms "$start")
    input move "$1" "$2"
    _watch_row "$2"
    start=$(date +%s%N)
    input click
    _watched
    prog=$(awk -v t="$(_seen_ms "$start")" 'BEGIN { printf "%.1f", t - 100 }')
    input key Escape
    wait_for 10 window_back || { echo "the main window did not come back" >&2; exit 1; }
    shown+=("$(awk -v p="$prog" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')")
    echo "round $round: program $prog ms beyond its delay, floor $floor ms"
  done
  echo "click to the frozen screen shown: $(printf '%s\n' "${shown[@]}" | median)x the floor (rounds: ${shown[*]})"
}
_watch_row() {  # _watch_row Y: starts the watcher; its output in $work/watch.out
  "$WAYLAND_TEST_TOOL" watch 3 "$1" >"$work/watch.out" &
  _watch_pid=$!
  wait_for 5 grep -q ready "$work/watch.out" || { echo "the watcher never started" >&2; exit 1; }
}
_seen_ms() {  # _seen_ms START_NS: when the watcher saw the change, in ms after START_NS
  awk -v s="$1" 'NR == 2 { printf "%.1f", ($1 - s) / 1e6 }' "$work/watch.out"
}
_watched() { wait "$_watch_pid" || { echo "the watcher saw no change" >&2; exit 1; }; }
