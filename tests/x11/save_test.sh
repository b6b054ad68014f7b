#!/usr/bin/env bash
# Saving a cut-out from the real program, on the X server that xserver.sh started (with a
# window manager): save_test.sh [save_cut_out | save_portal | save_links | save_portal_hostile |
# save_portal_silent | save_bus_stopped]. It runs as a case of program_test.sh, whose helpers (start_program, check,
# click_client, noise_root, start_capture, select_region) it uses. save_portal needs FAKE_PORTAL (fake_portal).

# No session bus, so no desktop portal, unless a case starts its own.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

save_title='图片另存为----by Orvanto'

# Little-endian numbers of a file: u16 FILE OFFSET, u32 FILE OFFSET
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

open_save_dialog() {
  click_client 103 11
  dialog=$(wait_window "$save_title")
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  wait_state "$dialog" IsViewable || true
  wait_for 5 prints "$dialog" xdotool getwindowfocus || true
}
save_dialogs() { xdotool search --onlyvisible --name "^${save_title}\$" | wc -l; }

# The headers of a 103x52 file at a true-colour depth, and its pixels against ref.png at X,Y.
check_file() {  # check_file FILE X Y
  local f=$1 bpp stride
  bpp=$(u16 "$f" 28)
  stride=$(( (103 * bpp + 31) / 32 * 4 ))
  check "file type" BM "$(head -c 2 "$f")"
  check "file size field and size" "$((54 + stride * 52)) $((54 + stride * 52))" "$(u32 "$f" 2) $(stat -c %s "$f")"
  check "pixel offset, header size" "54 40" "$(u32 "$f" 10) $(u32 "$f" 14)"
  check "width, height, planes" "103 52 1" "$(u32 "$f" 18) $(u32 "$f" 22) $(u16 "$f" 26)"
  check "depth of a true-colour screen" yes "$([ "$bpp" = 24 ] || [ "$bpp" = 32 ] && echo yes || echo "no: $bpp")"
  check "compression, image size" "0 $((stride * 52))" "$(u32 "$f" 30) $(u32 "$f" 34)"
  check "resolutions, colours used and important" "0 0 0 0" "$(u32 "$f" 38) $(u32 "$f" 42) $(u32 "$f" 46) $(u32 "$f" 50)"
  convert "$work/ref.png" -crop "103x52+$2+$3" +repage -depth 8 "rgb:$work/want.rgb"
  convert "BMP:$f" -alpha off -depth 8 "rgb:$work/got.rgb"
  check "pixels equal the screen's" same "$(cmp -s "$work/want.rgb" "$work/got.rgb" && echo same || echo differs)"
}

save_cut_out() {
  noise_root
  cd "$work"
  start_program
  start_capture 300 200
  select_region 101 77 204 129  # 103x52: rows of 309 bytes at 24 bits, padded

  open_save_dialog
  check "title" "$save_title" "$(xprop -id "$dialog" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  set_clip sentinel
  xdotool key F1
  check_stays "F1 copies nothing while the dialog is open" sentinel 0.3 clip

  # A full path without the extension, then Enter.
  xdotool type --delay 20 "$work/shot"
  xdotool key Return
  local f="$work/shot.bmp"
  wait_for 5 test -s "$f" || { echo "FAIL: no file was written"; exit 1; }
  check_file "$f" 101 77
  check "main window back in front" IsViewable "$(map_state "$win")"

  # The next dialog holds the path; Enter asks about replacing it, and Esc (No) keeps it.
  local before
  before=$(stat -c '%i %y' "$f")
  open_save_dialog
  xdotool key Return
  check_soon "the question is asked" 2 save_dialogs
  xdotool key Escape
  wait_for 5 prints 1 save_dialogs || true
  xdotool key Escape
  check_soon "the dialog is gone" 0 save_dialogs
  check "the file was left alone" "$before" "$(stat -c '%i %y' "$f")"
}

# The magnifier's view as raw pixels, and whether it now differs from such a shot.
view_shot() {  # view_shot FILE
  local cx cy
  read -r cx cy _ _ < <(client_geometry)
  import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage -depth 8 "rgb:$1"
}
view_against() { view_shot "$work/view_now"; cmp -s "$1" "$work/view_now" && echo same || echo differs; }

# The desktop portal's dialog, played by fake_portal on a bus of the test's own, which answers
# after 1.5 s with a name that has no extension.
start_portal() {  # start_portal URI [TWIST]: fake_portal answering after 300 ms
  : >"$work/portal.log"
  "$FAKE_PORTAL" "$DBUS_SESSION_BUS_ADDRESS" "$1" 300 ${2:+"$2"} >"$work/portal.log" &
  helpers+=($!)
  wait_for 5 grep -q ready "$work/portal.log" || true
}

save_portal() {
  noise_root
  cd "$work"
  start_bus
  "$FAKE_PORTAL" "$DBUS_SESSION_BUS_ADDRESS" "file://$work/from%20portal" 1500 >"$work/portal.log" &
  helpers+=($!)
  wait_for 5 grep -q ready "$work/portal.log" || true
  start_program
  start_capture 300 200
  select_region 101 77 204 129

  pointer_seen 150 150
  view_shot "$work/view1"
  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked"
  set_clip sentinel
  xdotool key F1
  check_stays "F1 copies nothing while the portal's dialog is up" sentinel 0.3 clip
  xdotool mousemove 400 300
  check_soon "the magnifier follows the pointer meanwhile" differs view_against "$work/view1"
  check "no dialog of the program's own" 0 "$(save_dialogs)"

  local f="$work/from portal.bmp"
  wait_for 5 test -s "$f" || { echo "FAIL: no file was written"; ls "$work"; exit 1; }
  check_file "$f" 101 77
  check "asked over the main window" "parent_window=x11:$(printf %x "$win")" "$(grep -m1 parent_window "$work/portal.log")"
  check "with the dialog's title" "title=$save_title" "$(grep -m1 title= "$work/portal.log")"
}

# Visible windows with this exact name.
count_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }

# Saves the cut-out under PATH, which exists: Yes to the replace question, then waits until
# the dialog has gone and the file is a BMP file.
save_over() {  # save_over PATH
  open_save_dialog
  xdotool type --delay 20 "$1"
  xdotool key Return
  for _ in $(seq 100); do [ "$(count_windows "$save_title")" -ge 2 ] && break; sleep 0.05; done
  check "$1: the replace question" yes "$([ "$(count_windows "$save_title")" -ge 2 ] && echo yes || echo no)"
  xdotool key Return
  for _ in $(seq 100); do
    [ "$(count_windows "$save_title")" = 0 ] && [ "$(head -c 2 "$1")" = BM ] && return 0
    sleep 0.05
  done
  echo "FAIL: $1 was not saved"
  exit 1
}

# Saving over a symbolic link, a file with a second hard link, and a writable file in a
# folder that takes no new files keeps what the user set up around each of them.
save_links() {
  noise_root
  mkdir "$work/real" "$work/locked"
  echo old >"$work/real/target.bmp"
  chmod 640 "$work/real/target.bmp"
  ln -s real/target.bmp "$work/link.bmp"
  echo old >"$work/hard.bmp"
  ln "$work/hard.bmp" "$work/hard2.bmp"
  echo old >"$work/locked/inside.bmp"
  chmod 555 "$work/locked"
  local inodes
  inodes="$(stat -c %i "$work/hard.bmp") $(stat -c %i "$work/locked/inside.bmp")"
  # The superuser writes into any folder; without the capabilities that let it, the locked
  # folder refuses it as it refuses its owner.
  [ "$(id -u)" = 0 ] && launcher=(setpriv --bounding-set -dac_override,-dac_read_search)
  start_program
  start_capture 300 200
  select_region 101 77 204 129

  save_over "$work/link.bmp"
  check "the link stays a link to its file" real/target.bmp "$(readlink "$work/link.bmp")"
  check_file "$work/real/target.bmp" 101 77
  check "the file's permission bits" 640 "$(stat -c %a "$work/real/target.bmp")"
  check "nothing beside the file" target.bmp "$(ls -A "$work/real")"

  save_over "$work/hard.bmp"
  check_file "$work/hard.bmp" 101 77
  check "both names, one file" "2 same" "$(stat -c %h "$work/hard.bmp") $(cmp -s "$work/hard.bmp" "$work/hard2.bmp" && echo same)"

  save_over "$work/locked/inside.bmp"
  check_file "$work/locked/inside.bmp" 101 77
  check "written in place" "$inodes" "$(stat -c %i "$work/hard.bmp") $(stat -c %i "$work/locked/inside.bmp")"

  # A new name in the locked folder is refused with an error box, and nothing is made.
  open_save_dialog
  xdotool type --delay 20 "$work/locked/new"
  xdotool key Return
  for _ in $(seq 100); do [ "$(count_windows Tintorel)" -ge 2 ] && break; sleep 0.05; done
  check "an error box" 2 "$(count_windows Tintorel)"
  xdotool key Return
  for _ in $(seq 100); do [ "$(count_windows Tintorel)" = 1 ] && break; sleep 0.05; done
  check "the box is gone, the program goes on" "1 IsViewable" "$(count_windows Tintorel) $(map_state "$win")"
  check "nothing new in the locked folder" inside.bmp "$(ls -A "$work/locked")"
  chmod 755 "$work/locked"
}

# Answers the program must not take: one whose results do not parse, then the portal's real
# answer with another client's answer, naming a file to overwrite, arriving first.
save_portal_hostile() {
  cd "$work"
  start_bus
  start_portal "file://$work/ignored" malformed
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  echo precious >"$work/victim.bmp"

  click_client 103 11
  sleep 1
  check "still running after a malformed answer" yes "$(kill -0 "$prog_pid" 2>/dev/null && echo yes || echo no)"
  check "no file written" "" "$(ls "$work" | grep -E '^ignored' || true)"
  xsetroot -solid '#123456'
  key_at 10 10 F1
  check "the window still answers" "#123456" "$(clip)"
  kill "${helpers[-1]}"
  wait "${helpers[-1]}" 2>/dev/null || true

  start_portal "file://$work/chosen" "foreign=file://$work/victim.bmp"
  click_client 103 11
  wait_for 5 test -s "$work/chosen.bmp" || true
  check "the portal's own answer is taken" yes "$([ -s "$work/chosen.bmp" ] && echo yes || echo no)"
  check "the other client's file is left alone" precious "$(cat "$work/victim.bmp")"
}

# A portal that takes the call and never answers: Esc and the main window's close button still
# reach the program, a portal that leaves the bus brings the program's own dialog, and the close
# hands the clipboard over.
save_portal_silent() {
  noise_root
  cd "$work"
  start_bus
  start_portal "file://$work/never" silent
  start_program
  start_capture 300 200
  select_region 101 77 204 129

  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked"
  check "no dialog of the program's own while the portal has the call" 0 "$(save_dialogs)"
  xdotool key Escape
  check_soon "Esc gives the portal's dialog up" 1 grep -c closed "$work/portal.log"
  xsetroot -solid '#123456'
  key_at 10 10 F1
  check "the window takes input again" "#123456" "$(clip)"

  : >"$work/portal.log"
  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked again"
  kill "${helpers[-1]}"
  wait "${helpers[-1]}" 2>/dev/null || true
  dialog=$(wait_window "$save_title")
  check "a portal that leaves the bus brings the program's own dialog" yes "$([ -n "$dialog" ] && echo yes || echo no)"
  xdotool key Escape
  check_soon "which Esc closes" 0 save_dialogs

  start_portal "file://$work/never" silent
  click_client 103 11
  wait_for 5 grep -q parent_window "$work/portal.log" || fail "the portal was not asked a third time"
  xdotool key alt+F4
  check "the close button ends the program" yes "$(wait_for 5 gone "$prog_pid" && echo yes || echo no)"
  check "the portal's dialog was closed first" 1 "$(grep -c closed "$work/portal.log")"
  check "the clipboard was handed over" "#123456" "$(clip)"
}

# A session bus that hangs (its daemon stopped): the save click waits for it in the program's
# own loop, so the swatch follows the pointer meanwhile, and Esc ends the wait at once.
save_bus_stopped() {
  noise_root
  cd "$work"
  start_bus
  kill -STOP "${helpers[-1]}"
  start_program
  start_capture 300 200
  select_region 101 77 204 129
  local x=200 y=150 cx cy started
  read -r cx cy _ _ < <(client_geometry)
  click_client 103 11
  started=$(date +%s%N)
  xdotool mousemove $x $y
  wait_for 2 _swatch_shows "$(hex_at "$work/ref.png" $x $y)" $((cx + 40)) $((cy + 102)) ||
    fail "the swatch does not follow the pointer while the bus hangs"
  check "still waiting for the bus, no dialog of its own yet" 0 "$(save_dialogs)"
  xdotool key Escape
  pointer_seen $x $y
  local waited=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "Esc answered within $waited ms of the save click"
  check "Esc gives the wait up before the bus's deadline" yes "$([ "$waited" -lt 4000 ] && echo yes || echo no)"
  check "and no dialog of the program's own follows" 0 "$(save_dialogs)"
  kill -CONT "${helpers[-1]}"
}

source "$(dirname "${BASH_SOURCE[0]}")/program_test.sh" "${1:-save_cut_out}"
