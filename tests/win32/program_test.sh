#!/usr/bin/env bash
# The real tintorel.exe under Wine, on the X server that xserver.sh started and the Wine that
# wine.sh set up: program_test.sh CASE. It drives the program from Linux with the helpers of the
# X11 program tests, and asks win32_test_tool what only Wine knows (GetWindowRect, the work area).
# Needs TINTOREL_EXE (tintorel.exe) and WIN32_TEST_TOOL (win32_test_tool.exe).
set -euo pipefail
x11_tests=$(cd "$(dirname "$0")/../x11" && pwd)

wine_tool() { wine "$WIN32_TEST_TOOL" "$@" | tr -d '\r'; }

# The X11 cases' helpers start the program under Wine; a cold start of Wine takes seconds.
use_wine_program() {
  launcher=(wine)
  export TINTOREL=$TINTOREL_EXE
  start_timeout=30
}

# Wine may drop a click on a window it has only just shown again; a second click on the main
# window is harmless once the dialog is up, as the dialog disables it.
open_wine_save_dialog() {
  local attempt
  dialog=""
  for attempt in 1 2 3; do
    click_client 103 11
    wait_for 8 _save_dialog_shown && break
  done
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  wait_for 5 prints "$dialog" xdotool getwindowfocus || true
}
_save_dialog_shown() { dialog=$(xdotool search --onlyvisible --name "^${save_title}\$" | head -n1); [ -n "$dialog" ]; }

wine_rect_right_bottom() { wine_tool rect "$1" | awk '{print $3, $4}'; }
wine_work_area_right_bottom() { wine_tool workarea | awk '{print $3, $4}'; }

win_placement() {  # the outer rectangle touches the work area's bottom-right corner
  use_wine_program
  start_program
  check "client size" "237 114" "$(client_geometry | awk '{print $3, $4}')"
  check "Wine's work area is the panel's" "$(work_area_right_bottom)" "$(wine_work_area_right_bottom)"
  check_soon "outer right and bottom at the work area's" "$(work_area_right_bottom)" wine_rect_right_bottom Tintorel
  read -r l t _ _ < <(wine_tool rect Tintorel)
  check "outer top-left inside the work area" yes "$([ "$l" -gt 0 ] && [ "$t" -gt 0 ] && echo yes || echo no)"
}

# The window left almost off the screen when the display changes comes back to the work area's
# corner. Wine on Xvfb cannot change the display itself (its server ends on a RandR resize), so
# the window is moved out of reach and the program is told what Windows tells it.
win_display_change() {
  use_wine_program
  start_program
  check_soon "at the corner at start" "$(work_area_right_bottom)" wine_rect_right_bottom Tintorel
  read -r _ _ r b < <(wine_tool workarea)
  wine_tool move Tintorel $((r - 25)) $((b - 15))
  check_soon "moved out of reach" "$((r - 25))" sh -c "wine '$WIN32_TEST_TOOL' rect Tintorel | tr -d '\r' | cut -d' ' -f1"
  wine_tool display-changed
  check_soon "back at the work area's corner" "$r $b" wine_rect_right_bottom Tintorel
}

win_stay_on_top() { use_wine_program; stay_on_top; }
win_copy_keys() { use_wine_program; copy_keys; }
win_magnifier() { use_wine_program; magnifier; }

win_capture() {  # cut-outs as image/bmp against the screen, in both drag directions
  use_wine_program
  noise_root
  start_program
  start_capture 300 200
  check "main window unmapped during the capture" IsUnMapped "$(map_state "$win")"
  crosshair_shown
  # The overlay takes the focus through the window manager, a moment after it shows.
  wait_for 5 prints "$overlay" xdotool getwindowfocus || true
  set_clip sentinel
  xdotool key F1
  check_soon "F1 while the overlay shows" "#$(hex_at "$work/ref.png" 300 200)" clip

  select_region 500 450 1010 760
  check "main window back after the capture" IsViewable "$(map_state "$win")"
  check "cut-out as BMP" 0 "$(differs_from_ref "$work/cut.bmp" 510x310+500+450)"

  convert "$work/noise.png" -flip "$work/noise.png"
  display -window root "$work/noise.png" 2>/dev/null || true
  xdotool mousemove 5 5
  import -window root "$work/ref.png"
  start_capture 400 300
  select_region 300 250 100 50
  check "reverse drag on the new screen" 0 "$(differs_from_ref "$work/cut.bmp" 200x200+100+50)"
}

# Two clicks on the overlay, the pointer moved to the second corner first and the band seen
# there; the main window comes back. Sets back_ms to the milliseconds from the second click
# until the main window is mapped again. Nothing reads the clipboard.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
cut_out() {  # cut_out X1 Y1 X2 Y2 (X1 < X2, Y1 < Y2)
  local mx=$(( ($1 + $3) / 2 )) s
  xdotool mousemove "$1" "$2" click 1 mousemove "$3" "$4"
  # The band's bottom edge, a row above the pointer, is drawn inverted.
  wait_for 10 _inverted_at "$mx" $(( $4 - 1 )) || fail "no band up to $3,$4"
  s=$(now_ms)
  xdotool click 1
  until [ "$(map_state "$win")" = IsViewable ]; do
    [ $(( $(now_ms) - s )) -lt 20000 ] || { fail "the main window did not come back"; break; }
    sleep 0.01
  done
  back_ms=$(( $(now_ms) - s ))
}
_inverted_at() {  # _inverted_at X Y: the screen's pixel there is the inverse of ref.png's
  import -window root -crop "1x1+$1+$2" "$work/probe.png"
  [ "$(hex_at "$work/probe.png" 0 0)" = "$(inverse "$(hex_at "$work/ref.png" "$1" "$2")")" ]
}
# Wine may drop a click on the main window just shown again: the capture button is clicked
# again until the overlay shows.
start_wine_capture() {  # start_wine_capture X Y
  local attempt
  overlay=""
  for attempt in 1 2 3; do
    click_client 84 11
    wait_for 5 _overlay_shown && break
  done
  [ -n "$overlay" ] || { echo "FAIL: the overlay never showed"; exit 1; }
  wait_for 5 _crosshair_at "$1" "$2" "$(inverse "$(hex_at "$work/ref.png" "$1" 3)")" ||
    { echo "FAIL: no crosshair on the overlay"; exit 1; }
}

# The picture stays on the clipboard for the Windows programs that read it after the program
# has ended: the program makes it as it goes.
win_clipboard_after_exit() {
  use_wine_program
  noise_root
  start_program
  start_wine_capture 300 200
  cut_out 500 450 1010 760
  wine_tool close Tintorel
  wait_for 20 gone "$prog_pid" || fail "the program did not end"
  wine "$WIN32_TEST_TOOL" clipboard-picture >"$work/after.ppm" || true
  check "the picture read after the end" 0 "$(differs_from_ref "$work/after.ppm" 510x310+500+450)"
}

# A whole-screen cut-out of a 4K screen: the main window comes back about as fast as after a
# small cut-out (the clipboard's bitmap is made only when a program asks for it), and the
# program holds no more than two pictures of the screen beyond its idle size.
win_capture_whole() {
  use_wine_program
  noise_root
  start_program
  local w h idle held picture small=() whole=() i
  read -r w h < <(xdpyinfo | awk '/dimensions/{split($2, d, "x"); print d[1], d[2]}')
  picture=$(( w * h * 4 / 1024 ))
  idle=$(settled 10 kb "$prog_pid" VmRSS)
  start_wine_capture 300 200
  cut_out 0 0 $((w - 1)) $((h - 1))
  whole+=("$back_ms")
  # The program keeps the cut-out; Wine at times keeps a copy of its own of a picture as big
  # (35 MB at 4K, in about half the runs; the program's three copies were 3.06 pictures).
  held=$(( $(settled 10 kb "$prog_pid" VmRSS) - idle ))
  echo "memory after a whole-screen cut-out: $((held / 1024)) MiB beyond the idle $((idle / 1024)) MiB," \
    "$(awk -v d=$held -v p=$picture 'BEGIN{printf "%.2f", d / p}') pictures of the screen"
  check "memory held after it: under two and a half pictures beyond idle" yes \
    "$(awk -v d=$held -v p=$picture 'BEGIN{print (d < 2.5 * p) ? "yes" : "no"}')"
  for i in 1 2 3; do
    start_wine_capture 300 200
    cut_out 100 100 300 300
    small+=("$back_ms")
    start_wine_capture 300 200
    cut_out 0 0 $((w - 1)) $((h - 1))
    whole+=("$back_ms")
  done
  local ms=$(printf '%s\n' "${small[@]}" | median) mw=$(printf '%s\n' "${whole[@]}" | median)
  echo "second click to the main window: whole screen ${whole[*]} ms (median $mw), 200x200 ${small[*]} ms (median $ms)"
  # Copying a screen's worth costs something (2-3.5x on a loaded machine); making its bitmap
  # for the clipboard at the click took it to 7-10x.
  check "the main window back after a whole-screen cut-out within 5x a small one's time" yes \
    "$(awk -v a=$mw -v b=$ms 'BEGIN{r = a / (b > 0 ? b : 1); print (r <= 5) ? "yes" : sprintf("no (%.2fx)", r)}')"
  timeout 60 xclip -o -selection clipboard -t image/bmp >"$work/cut.bmp" || true
  check "the whole cut-out as BMP" 0 "$(differs_from_ref "$work/cut.bmp" $((w - 1))x$((h - 1))+0+0)"
}

# Saving through the system's dialog: the name typed without an extension gets ".bmp".
win_save() {
  use_wine_program
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  open_wine_save_dialog
  check "title" "$save_title" "$(xprop -id "$dialog" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  set_clip sentinel
  xdotool key F1
  check_stays "F1 copies nothing while the dialog is open" sentinel 0.3 clip
  xdotool type --delay 20 "$(winepath -w "$work/shot" | tr -d '\r')"
  xdotool key Return
  local f="$work/shot.bmp"
  wait_for 10 test -s "$f" || { echo "FAIL: no file was written"; ls -la "$work"; exit 1; }
  check_file "$f" 101 77
  check "no temporary file left" "" "$(ls -A "$work" | grep '\.tmp$' | xargs)"
}

# Windows other than the main one with the program's title: the error box.
error_boxes() { xdotool search --onlyvisible --name '^Tintorel$' 2>/dev/null | grep -vx "$win" || true; }
_error_box_shown() { box=$(error_boxes | head -n1); [ -n "$box" ]; }
_replace_question_shown() {
  question=$(xdotool search --onlyvisible --name "^${save_title}\$" | grep -vx "$dialog" | head -n1 || true)
  [ -n "$question" ]
}

# A save that fails shows the error box, the old file stays, and the program goes on. The
# target is read-only, which Windows refuses to replace also for the administrator.
win_save_error() {
  use_wine_program
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  echo old >"$work/locked.bmp"
  chmod 444 "$work/locked.bmp"
  open_wine_save_dialog
  xdotool type --delay 20 "$(winepath -w "$work/locked.bmp" | tr -d '\r')"
  xdotool key Return
  question=""
  wait_for 10 _replace_question_shown || true
  check "the replace question is asked" yes "$([ -n "$question" ] && echo yes || echo no)"
  xdotool key y
  box=""
  wait_for 10 _error_box_shown || true
  check "an error box shows" yes "$([ -n "$box" ] && echo yes || echo no)"
  check "it is the system's message box" yes "$(wine_tool system-box Tintorel)"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  check_soon "the box goes with OK" "" error_boxes
  check "the old file is kept" old "$(cat "$work/locked.bmp")"
  check "no temporary file left" "" "$(ls -A "$work" | grep '\.tmp$' | xargs)"
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
}

# A name in a folder that does not exist is the program's to refuse, in its own words.
win_save_missing_folder() {
  use_wine_program
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  open_wine_save_dialog
  xdotool type --delay 20 "$(winepath -w "$work/missing/shot.bmp" | tr -d '\r')"
  xdotool key Return
  box=""
  wait_for 10 _error_box_shown || true
  check "the program's error box shows" yes "$([ -n "$box" ] && echo yes || echo no)"
  check "it names the file it cannot create" yes \
    "$(wine_tool box-text Tintorel | grep -q '^Cannot create file ".*shot.bmp"' && echo yes || echo no)"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  check_soon "the box goes with OK" "" error_boxes
  check "no folder or file was made" "" "$(ls -A "$work" | grep -x missing || true)"
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
}

about_title='关于&帮助'
about_windows() { xdotool search --onlyvisible --name "^${about_title}\$" 2>/dev/null | wc -l; }
_about_shown() { about=$(xdotool search --onlyvisible --name "^${about_title}\$" | head -n1); [ -n "$about" ]; }
memo_grab() { import -window "$about" -crop 229x105+52+39 +repage -depth 8 "rgb:$1"; }
memo_against() { memo_grab "$work/memo_now"; cmp -s "$1" "$work/memo_now" && echo same || echo differs; }
_memo_steady() { holds 0.6 prints same memo_against "$1" || { memo_grab "$1"; return 1; }; }
memo_shot() { memo_grab "$1"; wait_for 10 _memo_steady "$1" || true; }

win_about() {
  use_wine_program
  start_program
  click_client 101 102
  about=""
  wait_for 20 _about_shown || { echo "FAIL: the About window never showed"; exit 1; }
  check "title" "$about_title" "$(xprop -id "$about" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  read -r w h < <(xwininfo -id "$about" | awk '/Width/{w=$2} /Height/{h=$2} END{print w, h}')
  check "client size" "285 191" "$w $h"
  read -r l t _ _ < <(wine_tool rect "$about_title")
  check "opens at its position" "547 378" "$l $t"
  click_client 101 102
  check_stays "a second click opens no second window" 1 0.5 about_windows
  # The shots are taken with the button focused, so that no caret blinks in the memo.
  xdotool windowactivate --sync "$about" 2>/dev/null || true
  xdotool key Tab
  memo_shot "$work/memo1"
  check "the memo shows text" yes \
    "$(convert -size 229x105 -depth 8 "rgb:$work/memo1" -format '%k' info: | awk '{print ($1 > 2) ? "yes" : "no"}')"
  xdotool key shift+Tab
  xdotool type --delay 30 'Tintorel'
  xdotool key Tab
  check_soon "typed text shows" differs memo_against "$work/memo1"
  xdotool key Return  # the focused OK button
  check_soon "OK closes it" 0 about_windows
  click_client 101 102
  wait_for 20 _about_shown || { echo "FAIL: the About window did not open again"; exit 1; }
  xdotool windowactivate --sync "$about" 2>/dev/null || true
  xdotool key Tab
  check_soon "a new window has the text as first given" same memo_against "$work/memo1"
}

source "$x11_tests/save_test.sh" "$1"
