#!/usr/bin/env bash
# The About window of the real program, on the X server that xserver.sh started (with a window
# manager). It runs as a case of program_test.sh, whose helpers (start_program, check,
# client_geometry, click_client) it uses.

about_title='关于&帮助'

about_windows() { xdotool search --onlyvisible --name "^${about_title}\$" 2>/dev/null || true; }

open_about() {
  click_client 101 102  # "?"
  about_win=$(wait_window "$about_title")
  [ -n "$about_win" ] || { echo "FAIL: the About window never showed"; exit 1; }
  wait_state "$about_win" IsViewable || true
}

about_window_count() { about_windows | wc -l; }

# The memo's area of the About window as a file of raw pixels, once it has stayed the same for
# longer than a caret blink.
memo_shot() {  # memo_shot FILE
  memo_grab "$1"
  wait_for 10 _memo_steady "$1" || true
}
memo_grab() { import -window "$about_win" -crop 229x105+52+39 +repage -depth 8 "rgb:$1"; }
_memo_steady() { holds 0.6 prints same memo_against "$1" || { memo_grab "$1"; return 1; }; }

same_or_differs() { cmp -s "$1" "$2" && echo same || echo differs; }
memo_against() {  # memo_against FILE: the memo now, same as FILE or differs
  memo_grab "$work/memo_now"
  same_or_differs "$1" "$work/memo_now"
}

about() {
  start_program
  open_about
  check "title" "$about_title" "$(xprop -id "$about_win" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  read -r _ _ w h < <(xwininfo -id "$about_win" | awk '/Width/{w=$2} /Height/{h=$2} END{print 0, 0, w, h}')
  check "client size" "285 191" "$w $h"
  check "the program's icon, as the main window's" "$(xprop -id "$win" -notype _NET_WM_ICON | sed 1d | md5sum)" \
    "$(xprop -id "$about_win" -notype _NET_WM_ICON | sed 1d | md5sum)"
  check "an icon at all" 1 "$(xprop -id "$about_win" -notype _NET_WM_ICON | grep -c 'Icon (32 x 32)')"

  click_client 101 102
  check_stays "a second click opens no second window" 1 0.5 about_window_count

  # The shots are taken with the button focused, so that no caret blinks in the memo.
  xdotool windowactivate --sync "$about_win" 2>/dev/null || true
  xdotool key Tab
  memo_shot "$work/untouched1"
  check_stays "the untouched memo looks the same for a while" same 0.7 memo_against "$work/untouched1"
  xdotool key shift+Tab
  xdotool type --delay 30 'Tintorel 1022'
  xdotool key Return Tab
  check_soon "typed text shows in the memo" differs memo_against "$work/untouched1"
  memo_shot "$work/typed"
  xdotool key shift+Tab
  xdotool type --delay 30 '取色'
  xdotool key Tab
  check_soon "typed wide characters show in the memo" differs memo_against "$work/typed"

  "$X11_TEST_TOOL" close "$about_win"
  check_soon "closed through the window manager" 0 about_window_count
  check "the program goes on" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"

  open_about
  check "\"?\" opens it again" 1 "$(about_window_count)"
  xdotool windowactivate --sync "$about_win" 2>/dev/null || true
  xdotool key Tab
  check_soon "the new window has the text as first given" same memo_against "$work/untouched1"

  # Closing the main window ends the program, the About window open or not.
  "$X11_TEST_TOOL" close "$win"
  if ! wait_for 3 gone "$prog_pid"; then
    check "the program ends with the main window" exited running
    return
  fi
  local code=0
  wait "$prog_pid" || code=$?
  prog_pid=""
  check "exit code after closing the main window" 0 "$code"
}

source "$(dirname "$0")/program_test.sh" about
