#!/usr/bin/env bash
# How the real program's windows behave on a desktop, on the X server that xserver.sh started:
# window_test.sh CASE. It runs as a case of program_test.sh, whose helpers (start_program,
# check, click_client, start_capture, select_region ...) it uses.

# No session bus, so no desktop portal: the program's own save dialog shows.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

save_title='图片另存为----by Orvanto'

# Waits until the window has the keyboard focus, so that keys go to it.
wait_focus() { wait_for 5 prints "$1" xdotool getwindowfocus || true; }  # wait_focus WINDOW

open_save_dialog() {
  click_client "$(( 103 * ${scale:-1} ))" "$(( 11 * ${scale:-1} ))"
  dialog=$(wait_window "$save_title")
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  wait_focus "$dialog"
}

# Saves the kept picture through the program's own dialog and waits for the file.
save_as() {  # save_as PATH
  open_save_dialog
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_for 10 test -s "$1" && return 0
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
    check_soon "Esc while $state: the overlay is gone" IsUnMapped map_state "$overlay"
    check "Esc while $state: the clipboard is unchanged" sentinel "$(clip)"
  done
  save_as "$work/kept.bmp"
  check "the kept picture is the first cut-out" 103x52 "$(identify -format '%wx%h' "$work/kept.bmp")"
}

# Another client holds the keyboard when a capture starts: once it lets go, Esc gives up.
esc_after_keyboard_held() {
  noise_root
  start_program
  "$X11_TEST_TOOL" hold-keyboard 1500 >"$work/held" &
  local holder=$!
  wait_for 5 grep -q held "$work/held" || fail "the keyboard was not held"
  start_capture 300 200
  wait "$holder"
  wait_for 5 _esc_ends_capture || true
  check "Esc gives up: the overlay is gone" IsUnMapped "$(map_state "$overlay")"
  check "the main window is back" IsViewable "$(map_state "$win")"
}
_esc_ends_capture() { xdotool key Escape; wait_for 1 prints IsUnMapped map_state "$overlay"; }

# Another client holds the keyboard for the whole capture: a right-click gives up all the same.
right_click_while_keyboard_held() {
  noise_root
  start_program
  set_clip sentinel
  "$X11_TEST_TOOL" hold-keyboard 60000 >"$work/held" &
  helpers+=($!)
  wait_for 5 grep -q held "$work/held" || fail "the keyboard was not held"
  start_capture 300 200
  xdotool click 3
  wait_state "$overlay" IsUnMapped || true
  check "a right-click gives up: the overlay is gone" IsUnMapped "$(map_state "$overlay")"
  wait_state "$win" IsViewable || true
  check "the main window is back" IsViewable "$(map_state "$win")"
  check "the clipboard is unchanged" sentinel "$(clip)"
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
    # Once the probe has read the pointer there, the view shows it at the zoom just chosen.
    pointer_seen 300 200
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
  wait_for 10 test -s "$work/home/Bilder/second.bmp" || true
  check "a bare name goes to the pictures folder" yes "$([ -s "$work/home/Bilder/second.bmp" ] && echo yes || echo no)"
  save_as "$work/other/third.bmp" >/dev/null
  open_save_dialog
  xdotool type --delay 20 "fourth"
  xdotool key Return
  wait_for 10 test -s "$work/other/fourth.bmp" || true
  check "then the folder last used" yes "$([ -s "$work/other/fourth.bmp" ] && echo yes || echo no)"
}

# Other clients resize the program's windows, for real or with a ConfigureNotify of their own:
# each keeps the size the program chose (the overlay, the main window) or stays within the
# screen (the save dialog), and the program's memory does not grow with the asked size.
hostile_resize() {
  noise_root
  start_program
  local rss
  rss=$(kb "$prog_pid" VmRSS)
  push_sizes "$win"
  check "the main window's size" "237 114" "$(window_size "$win")"
  start_capture 300 200
  push_sizes "$overlay"
  check "the overlay's size" "1024 768" "$(window_size "$overlay")"
  xdotool key Escape
  wait_state "$win" IsViewable || true
  open_save_dialog
  push_sizes "$dialog"
  check "the dialog within the screen" yes "$(window_size "$dialog" | awk '{print ($1 <= 1024 && $2 <= 768) ? "yes" : "no: " $0}')"
  check "the memory stays" yes "$(in_limit $(( $(kb "$prog_pid" VmRSS) - rss )) 150000)"
  xdotool key Escape
  check_soon "still answering" 0 save_dialogs
}
push_sizes() {  # push_sizes WINDOW: a real resize to 32767x32767, then a synthetic 65535x65535
  xdotool windowsize "$1" 32767 32767 2>/dev/null || true
  "$X11_TEST_TOOL" send "$1" configure 65535 65535
  settled 5 window_size "$1" >/dev/null
}
in_limit() { [ "$1" -le "$2" ] && echo yes || echo "no: $1"; }  # in_limit VALUE LIMIT
save_dialogs() { xdotool search --onlyvisible --name "^${save_title}\$" | wc -l; }

# Whether the window manager, if one runs, has taken the window in.
managed() {  # managed WINDOW
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || return 0
  xprop -root _NET_CLIENT_LIST | sed 's/.*#//' | tr -d , | tr ' ' '\n' | grep -qx "$(printf 0x%x "$1")"
}

# The visible window of a title other than the one given, once it is managed, up to 10 s. A
# box may share its title with the window under it: the replace question is titled as the
# save dialog, which stays open below it.
other_window() {  # other_window TITLE WINDOW
  local id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$id" != "$2" ] && managed "$id" && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}

message_box() { other_window Tintorel "$win"; }  # the program's message box over the main window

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
  check_soon "the error box inside the work area" yes inside_work_area "$box"
  wait_focus "$box"
  xdotool key Return
  wait_for 10 window_gone "$box" || true
  check "the box closes" gone "$(window_gone "$box" && echo gone || echo there)"
}
inside_work_area() {  # inside_work_area WINDOW: yes, or no and its outer rectangle
  local l t r b war wab
  read -r l t r b < <(outer_rect "$1")
  read -r war wab < <(work_area_right_bottom)
  [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$war" ] && [ "$b" -le "$wab" ] && echo yes || echo "no: $l $t $r $b"
}
window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1; }

about_title='关于&帮助'

open_about() {
  click_client "$(( 101 * ${scale:-1} ))" "$(( 102 * ${scale:-1} ))"  # "?"
  about_win=$(wait_window "$about_title")
  [ -n "$about_win" ] || { echo "FAIL: the About window never showed"; exit 1; }
  wait_focus "$about_win"
}

outer_top_left_of() { outer_rect "$1" | cut -d' ' -f1,2; }  # outer_top_left_of WINDOW
motif() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p'; }
still_running() { kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no; }

# The About window's outer frame at its designed place, and the decorations of every window.
placement_and_decorations() {
  noise_root
  start_program
  open_about
  check_soon "the About frame's top-left" "547 378" outer_top_left_of "$about_win"
  # flags (functions and decorations), functions, decorations
  check "main window: move, minimise, close; no maximise" "0x3, 0x2c, 0x3a, 0x0, 0x0" "$(motif "$win")"
  check "About window: system menu only" "0x3, 0x24, 0x1a, 0x0, 0x0" "$(motif "$about_win")"
  "$X11_TEST_TOOL" close "$about_win"
  start_capture 300 200
  select_region 101 77 204 129
  open_save_dialog
  check "save dialog: resizable" "0x3, 0x36, 0x5e, 0x0, 0x0" "$(motif "$dialog")"
  xdotool type --delay 5 "/nonexistent/cut"
  xdotool key Return
  local box
  box=$(message_box) || { echo "FAIL: no error box"; exit 1; }
  check "message box: system menu only" "0x3, 0x24, 0x1a, 0x0, 0x0" "$(motif "$box")"
  xdotool key Return
}

# The panel as a picture, and the panel now against one taken before: same or differs.
panel_shot() { import -window "$panel" "$work/panel.$1.png"; }  # panel_shot NAME
panel_against() {  # panel_against NAME
  panel_shot now
  [ "$(compare -metric AE "$work/panel.now.png" "$work/panel.$1.png" null: 2>&1)" = 0 ] && echo same || echo differs
}

# The About window has no task-bar entry of its own, as the program has one, its main
# window's; it keeps its designed place and its decorations.
about_task_bar() {
  noise_root
  panel=$(xdotool search --class tint2 | head -n1)
  panel_shot empty
  start_program
  # The main window's entry shows once the panel has changed, and then holds still.
  wait_for 10 prints differs panel_against empty || fail "the main window got no task-bar entry"
  for _ in $(seq 20); do panel_shot main; holds 0.5 prints same panel_against main && break; done
  open_about
  check "About window: skips the task bar" yes \
    "$(xprop -id "$about_win" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && echo yes || echo no)"
  check_soon "About window: has the focus" "$about_win" xdotool getwindowfocus
  check "About window: transient for no window" "" "$(xprop -id "$about_win" WM_TRANSIENT_FOR | grep -o 'window id.*' || true)"
  check_soon "the About frame's top-left" "547 378" outer_top_left_of "$about_win"
  check "About window: system menu only" "0x3, 0x24, 0x1a, 0x0, 0x0" "$(motif "$about_win")"
  check_stays "the panel shows the main window's entry alone" same 2 panel_against main
}

# What a dialog is to the window manager: its owner, type and state, and its place in the stack.
dialog_props() {  # dialog_props WINDOW OWNER
  local transient type state stack
  transient=$(xprop -id "$1" WM_TRANSIENT_FOR | awk '{print $NF}')
  type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE | sed -n 's/.*= //p')
  state=$(xprop -id "$1" _NET_WM_STATE | grep -o '_NET_WM_STATE_[A-Z_]*' | sort | xargs)
  stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d , | tr ' ' '\n' |
    awk -v d="$(printf 0x%x "$1")" -v o="$(printf 0x%x "$2")" '$1 == d {pd = NR} $1 == o {po = NR} END {print (pd > po) ? "above" : "below"}')
  echo "$((transient)) $type $state $stack"
}

# The save dialog and the error box belong to the window they came from,
# and a close request to the main window meanwhile does not end the program.
modal_boxes() {
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  local want="_NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE_ABOVE _NET_WM_STATE_MODAL _NET_WM_STATE_SKIP_TASKBAR above"
  open_save_dialog
  check_soon "save dialog" "$((win)) $want" dialog_props "$dialog" "$win"
  "$X11_TEST_TOOL" close "$win"
  check_stays "closing the main window under the save dialog" yes 0.5 still_running
  check "the dialog is still there" IsViewable "$(map_state "$dialog")"
  wait_focus "$dialog"
  xdotool type --delay 5 "/nonexistent/cut"
  xdotool key Return
  local box
  box=$(message_box) || { echo "FAIL: no error box"; exit 1; }
  check_soon "error box" "$((win)) $want" dialog_props "$box" "$win"
  "$X11_TEST_TOOL" close "$win"
  check_stays "closing the main window under the error box" yes 0.5 still_running
  wait_focus "$box"
  xdotool key Return
  wait_for 10 window_gone "$box" || fail "the error box did not close"

  "$X11_TEST_TOOL" close "$win"
  wait_for 10 gone "$prog_pid" || true
  check "once the boxes are gone, closing the main window ends the program" no "$(still_running)"
}

# The width of the title's text in the caption the window manager drew for a window: the
# columns between the icon and the buttons holding pixels far from their row's ground.
title_width() {  # title_width WINDOW
  local x y w h l r t
  read -r x y w h < <(client_geometry "$1")
  read -r l r t _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  import -window root -crop "$((l + w + r - 24 - 64))x${t}+$((x - l + 24))+$((y - t))" +repage "$work/title.png"
  convert "$work/title.png" -colorspace gray -depth 8 txt:- | awk -F'[,:() ]+' '
    NR > 1 { v[$1, $2] = $3; n[$2, $3]++; if ($1 > maxx) maxx = $1; if ($2 > maxy) maxy = $2 }
    END { lo = -1; hi = -1
      for (y = 0; y <= maxy; y++) {
        best = -1; for (g = 0; g < 256; g++) if (n[y, g] > best) { best = n[y, g]; ground = g }
        for (x = 0; x <= maxx; x++) { d = v[x, y] - ground; if (d > 80 || d < -80) {
          if (lo < 0 || x < lo) lo = x; if (x > hi) hi = x } } }
      print (lo < 0 ? 0 : hi - lo + 1) }'
}

# The replace question belongs to the save dialog it came from, and a close request to the
# main window meanwhile is refused; then the question still answers: No goes back to the
# dialog with the file untouched, Yes replaces it.
replace_question() {
  noise_root
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  echo old >"$work/old.bmp"
  local want="_NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE_ABOVE _NET_WM_STATE_MODAL _NET_WM_STATE_SKIP_TASKBAR above"
  local answer question
  open_save_dialog
  xdotool type --delay 20 "$work/old.bmp"
  for answer in No Yes; do
    xdotool key Return
    question=$(other_window "$save_title" "$dialog") || { echo "FAIL: no replace question"; exit 1; }
    check_soon "$answer: the question" "$((dialog)) $want" dialog_props "$question" "$dialog"
    [ "$answer" = Yes ] || check "the question's title shows whole, as over the dialog" \
      "$(title_width "$dialog")" "$(title_width "$question")"
    "$X11_TEST_TOOL" close "$win"
    check_stays "$answer: closing the main window under the question" yes 0.5 still_running
    check "$answer: the question is still there" IsViewable "$(map_state "$question")"
    wait_focus "$question"
    if [ "$answer" = Yes ]; then xdotool key Return; else xdotool key Escape; fi
    wait_for 10 window_gone "$question" || fail "$answer: the question did not close"
    [ "$answer" = No ] || continue
    check "No: the dialog is still there" IsViewable "$(map_state "$dialog")"
    check "No: the file is untouched" old "$(cat "$work/old.bmp")"
    wait_focus "$dialog"
  done
  wait_for 10 window_gone "$dialog" || fail "Yes: the dialog did not close"
  # The file is written once the dialog has gone.
  check_soon "Yes: the file is replaced" BM head -c 2 "$work/old.bmp"
}

# The built-in save dialog cannot be made smaller than its controls need, with a window
# manager or without one.
dialog_min_size() {
  noise_root
  start_program
  open_save_dialog
  xdotool windowsize "$dialog" 200 100
  # Without a window manager the server takes the size at once and the program puts it back.
  check "the dialog's size after asking for 200x100" "430 290" "$(settled 10 window_size "$dialog")"
  xdotool windowsize "$dialog" 600 400
  check_soon "it still grows" "600 400" window_size "$dialog"
}
window_size() { xwininfo -id "$1" | awk '/Width/{w=$2} /Height/{h=$2} END{print w, h}'; }  # window_size WINDOW

window_sum() { import -window "$1" -depth 8 rgb:- | md5sum; }  # window_sum WINDOW: of its pixels

# A piece of a window's client area as raw pixels.
shot() {  # shot WINDOW X Y W H FILE
  import -window "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 "rgb:$6"
}

# The marks in a picture on a white ground, one per band of rows that are not all white,
# top to bottom: the geometry of each, trimmed to its columns.
marks() {  # marks FILE
  convert "$1" -depth 8 txt:- | awk -F'[,:() ]+' '
    NR > 1 && !($3 == 255 && $4 == 255 && $5 == 255) { ink[$2] = 1
      if (!($2 in l) || $1 < l[$2]) l[$2] = $1
      if ($1 > r[$2]) r[$2] = $1
      if ($2 > last) last = $2 }
    END { for (y = 0; y <= last; y++) {
        if (!(y in ink)) continue
        top = y; lo = l[y]; hi = r[y]
        while ((y + 1) in ink) { y++; if (l[y] < lo) lo = l[y]; if (r[y] > hi) hi = r[y] }
        printf "%dx%d+%d+%d\n", hi - lo + 1, y - top + 1, lo, top } }'
}

# At 192 dpi the windows double: no text is cut off, and the pictures and marks are the 96-dpi
# ones doubled pixel for pixel.
hidpi() {
  xsetroot -solid '#808080'
  # The save dialog opens here and lists a folder and a picture, each with its icon.
  export XDG_PICTURES_DIR=$work/pictures
  mkdir -p "$XDG_PICTURES_DIR/folder"
  : >"$XDG_PICTURES_DIR/picture.bmp"
  local pieces=("SpeedButton1 92 93 18 18" "SpeedButton2 75 2 18 18" "SpeedButton3 94 2 18 18"
                "check 0 4 13 13")
  for scale in 1 2; do
    [ "$scale" = 2 ] && echo 'Xft.dpi: 192' | xrdb -merge
    start_program
    pointer_seen 0 0
    settled 10 window_sum "$win" >/dev/null
    read -r _ _ w h < <(client_geometry)
    check "main window at ${scale}x" "$((237 * scale)) $((114 * scale))" "$w $h"
    for p in "${pieces[@]}"; do
      read -r name x y pw ph <<<"$p"
      shot "$win" $((x * scale)) $((y * scale)) $((pw * scale)) $((ph * scale)) "$work/$name.$scale"
    done
    open_about
    settled 10 window_sum "$about_win" >/dev/null
    read -r _ _ w h < <(xwininfo -id "$about_win" | awk '/Width/{w=$2} /Height/{h=$2} END{print 0, 0, w, h}')
    check "About window at ${scale}x" "$((285 * scale)) $((191 * scale))" "$w $h"
    shot "$about_win" $((6 * scale)) $((7 * scale)) $((32 * scale)) $((32 * scale)) "$work/stamp.$scale"
    # The version label: its last character reaches past its designed width at 192 dpi.
    import -window "$about_win" -crop "$((70 * scale))x$((12 * scale))+$((143 * scale))+$((22 * scale))" +repage "$work/version.$scale.png"
    "$X11_TEST_TOOL" close "$about_win"
    open_save_dialog
    settled 10 window_sum "$dialog" >/dev/null
    # The icon column of the file list, inside its 2-pixel edge, left of the names.
    import -window "$dialog" -crop "$((20 * scale))x$((40 * scale))+$((8 * scale + 2))+$((36 * scale + 2))" +repage "$work/icons.$scale.png"
    kill "$prog_pid"; wait "$prog_pid" 2>/dev/null || true; prog_pid=""
  done
  # Folders are listed first.
  local icons=(folder picture) icon=-1 normal doubled
  while read -r normal doubled; do
    icon=$((icon + 1))
    convert "$work/icons.1.png" -crop "$normal" +repage -sample 200% -depth 8 "rgb:$work/icon.want"
    convert "$work/icons.2.png" -crop "$doubled" +repage -depth 8 "rgb:$work/icon.got"
    check "the file list's ${icons[icon]} icon doubled pixel for pixel" "$(convert "$work/icons.1.png" -crop "$normal" -sample 200% -format %wx%h info:) same" \
      "${doubled%%+*} $(cmp -s "$work/icon.want" "$work/icon.got" && echo same || echo differs)"
  done < <(paste -d' ' <(marks "$work/icons.1.png") <(marks "$work/icons.2.png"))
  check "the file list's icons found at each size" "2 2" "$(marks "$work/icons.1.png" | wc -l) $(marks "$work/icons.2.png" | wc -l)"
  for name in SpeedButton1 SpeedButton2 SpeedButton3 check stamp; do
    read -r pw ph <<<"$(case $name in stamp) echo 32 32 ;; check) echo 13 13 ;; *) echo 18 18 ;; esac)"
    convert -size "${pw}x${ph}" -depth 8 "rgb:$work/$name.1" -sample 200% -depth 8 "rgb:$work/$name.want"
    check "$name doubled pixel for pixel" same "$(cmp -s "$work/$name.want" "$work/$name.2" && echo same || echo differs)"
  done
  # Dark pixels of the label's text right of its designed 60 pixels (120 at 192 dpi).
  check "\"版本：1022\" is not cut off" yes "$(convert "$work/version.2.png" -crop 20x24+120+0 -threshold 50% -negate -format '%[fx:mean > 0 ? 1 : 0]' info: | sed 's/1/yes/;s/0/no/')"
}

source "$(dirname "$0")/program_test.sh" "$1"
