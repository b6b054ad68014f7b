#!/usr/bin/env bash
# How the real program's windows behave on a desktop, on the X server that xserver.sh started:
# window_test.sh CASE. It runs as a case of program_test.sh, whose helpers (start_program,
# check, click_client, start_capture, select_region ...) it uses.

# No session bus, so no desktop portal: the program's own save dialog shows.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

save_title='图片另存为----by Orvanto'

wait_window() {  # wait_window TITLE: the id of the visible window of that title, up to 10 s
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}

open_save_dialog() {
  click_client 103 11
  dialog=$(wait_window "$save_title")
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  sleep 0.3
}

# Saves the kept picture through the program's own dialog and waits for the file.
save_as() {  # save_as PATH
  open_save_dialog
  xdotool type --delay 20 "$1"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
  echo "FAIL: no file was written"
  return 1
}

# Esc gives a capture up, before the first click and while the band is drawn.
esc_gives_up() {
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129  # a first cut-out, 103x52, to keep
  echo sentinel | xclip -selection clipboard -i
  local state
  for state in tracking dragging; do
    start_capture 300 200
    [ "$state" = dragging ] && xdotool click 1 sleep 0.05 mousemove 500 400 sleep 0.2
    xdotool key Escape
    wait_state "$win" IsViewable || true
    check "Esc while $state: the main window is back" IsViewable "$(map_state "$win")"
    check "Esc while $state: the overlay is gone" IsUnMapped "$(map_state "$overlay")"
    check "Esc while $state: the clipboard is unchanged" sentinel "$(clip)"
  done
  save_as "$work/kept.bmp"
  check "the kept picture is the first cut-out" 103x52 "$(identify -format '%wx%h' "$work/kept.bmp")"
}

source "$(dirname "$0")/program_test.sh" "$1"
