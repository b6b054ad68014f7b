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

# The fullest column and row of strong red in a picture: "x y", the first of each when several
# tie. The strokes' edges are blended with what lies below; their cores are nearly pure.
red_crossing() {  # red_crossing FILE
  convert "$1" -depth 8 txt:- | awk -F'[,:() ]+' '
    NR > 1 && $3 >= 224 && $4 <= 48 && $5 <= 48 { col[$1]++; row[$2]++ }
    END { bx = -1; by = -1
      for (x in col) if (col[x] > col[bx] || (col[x] == col[bx] && x + 0 < bx + 0)) bx = x
      for (y in row) if (row[y] > row[by] || (row[y] == row[by] && y + 0 < by + 0)) by = y
      print bx, by }'
}

# The red "+" crosses on the pointer's pixel, the block at the view's middle, at every zoom.
crossing() {
  xsetroot -solid '#808080'
  start_program
  local zooms=("1|33" "2|49" "4|65" "8|82") factor ry
  for z in "${zooms[@]}"; do
    IFS='|' read -r factor ry <<<"$z"
    click_client 80 "$ry"
    xdotool mousemove 300 200
    sleep 0.35
    read -r cx cy _ _ < <(client_geometry)
    import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage "$work/view.png"
    check "the strokes cross on the pointer's pixel at ${factor}x" "32 32" "$(red_crossing "$work/view.png")"
  done
}

# The save dialog opens in the user's pictures folder, then in the folder last used.
save_folder() {
  mkdir -p "$work/home/.config" "$work/home/Bilder" "$work/other"
  printf 'XDG_PICTURES_DIR="$HOME/Bilder"\n' >"$work/home/.config/user-dirs.dirs"
  noise_root
  cd /
  HOME=$work/home XDG_CONFIG_HOME='' XDG_PICTURES_DIR='' start_program
  start_capture 300 200
  select_region 101 77 204 129
  save_as "$work/home/Bilder/first.bmp" >/dev/null
  open_save_dialog
  xdotool type --delay 20 "second"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$work/home/Bilder/second.bmp" ] && break; sleep 0.05; done
  check "a bare name goes to the pictures folder" yes "$([ -s "$work/home/Bilder/second.bmp" ] && echo yes || echo no)"
  save_as "$work/other/third.bmp" >/dev/null
  open_save_dialog
  xdotool type --delay 20 "fourth"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$work/other/fourth.bmp" ] && break; sleep 0.05; done
  check "then the folder last used" yes "$([ -s "$work/other/fourth.bmp" ] && echo yes || echo no)"
}

# The other visible window titled Tintorel: the program's message box.
message_box() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Tintorel$' 2>/dev/null); do
      [ "$id" != "$win" ] && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}

# The outer rectangle of a window: left top right bottom, frame included.
outer_rect() {  # outer_rect WINDOW
  local x y w h l r t b
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d , | awk '{print} END{if (!NR) print "0 0 0 0"}')
  echo $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))
}

# The error box for a file that cannot be created under a long name fits in the work area.
long_name_error() {
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  local long
  long=/nonexistent/$(printf 'a%.0s' $(seq 200))/$(printf 'b%.0s' $(seq 200))/cut.bmp
  open_save_dialog
  xdotool type --delay 5 "$long"
  xdotool key Return
  local box
  box=$(message_box) || { echo "FAIL: no error box"; exit 1; }
  sleep 0.3
  read -r l t r b < <(outer_rect "$box")
  read -r war wab < <(work_area_right_bottom)
  check "the error box inside the work area" "yes" \
    "$([ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$war" ] && [ "$b" -le "$wab" ] && echo yes || echo "no: $l $t $r $b")"
  xdotool key Return
  for _ in $(seq 100); do xwininfo -id "$box" >/dev/null 2>&1 || break; sleep 0.05; done
  check "the box closes" gone "$(xwininfo -id "$box" >/dev/null 2>&1 && echo there || echo gone)"
}

source "$(dirname "$0")/program_test.sh" "$1"
