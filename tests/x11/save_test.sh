#!/usr/bin/env bash
# Saving a cut-out from the real program, on the X server that xserver.sh started (with a
# window manager): save_test.sh [save_cut_out | save_portal | save_portal_hostile]. It runs as a case of
# program_test.sh, whose helpers (start_program, check, click_client, noise_root,
# start_capture, select_region) it uses. save_portal needs FAKE_PORTAL (fake_portal).

# No session bus, so no desktop portal, unless a case starts its own.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

save_title='图片另存为----by Orvanto'

# Little-endian numbers of a file: u16 FILE OFFSET, u32 FILE OFFSET
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

open_save_dialog() {
  click_client 103 11
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^${save_title}\$" | head -n1)
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  sleep 0.3
}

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
  check "title" "$save_title" "$(LC_ALL=C.UTF-8 xprop -id "$dialog" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  echo sentinel | xclip -selection clipboard -i
  xdotool key F1
  sleep 0.2
  check "F1 copies nothing while the dialog is open" sentinel "$(clip)"

  # A full path without the extension, then Enter.
  xdotool type --delay 20 "$work/shot"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$work/shot.bmp" ] && break; sleep 0.05; done
  local f="$work/shot.bmp"
  [ -s "$f" ] || { echo "FAIL: no file was written"; exit 1; }
  check_file "$f" 101 77
  check "main window back in front" IsViewable "$(map_state "$win")"

  # The next dialog holds the path; Enter asks about replacing it, and Esc (No) keeps it.
  local before
  before=$(stat -c '%i %y' "$f")
  open_save_dialog
  xdotool key Return
  sleep 0.5
  check "the question is asked" 1 "$(xdotool search --onlyvisible --name "^${save_title}\$" | wc -l | awk '{print ($1 >= 2)}')"
  xdotool key Escape
  sleep 0.3
  xdotool key Escape
  sleep 0.3
  check "the dialog is gone" 0 "$(xdotool search --onlyvisible --name "^${save_title}\$" | wc -l)"
  check "the file was left alone" "$before" "$(stat -c '%i %y' "$f")"
}

# The desktop portal's dialog, played by fake_portal on a bus of the test's own, which answers
# after 1.5 s with a name that has no extension.
# A message bus of the test's own, as the session bus.
start_bus() {
  cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><policy context="default">
<allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>
CONF
  dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" &
  helpers+=($!)
  for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAIL: no message bus"; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS
}

start_portal() {  # start_portal URI [TWIST]: fake_portal answering after 300 ms
  : >"$work/portal.log"
  "$FAKE_PORTAL" "$DBUS_SESSION_BUS_ADDRESS" "$1" 300 ${2:+"$2"} >"$work/portal.log" &
  helpers+=($!)
  for _ in $(seq 100); do grep -q ready "$work/portal.log" && break; sleep 0.05; done
}

save_portal() {
  noise_root
  cd "$work"
  start_bus
  "$FAKE_PORTAL" "$DBUS_SESSION_BUS_ADDRESS" "file://$work/from%20portal" 1500 >"$work/portal.log" &
  helpers+=($!)
  for _ in $(seq 100); do grep -q ready "$work/portal.log" && break; sleep 0.05; done
  start_program
  start_capture 300 200
  select_region 101 77 204 129

  read -r cx cy _ _ < <(client_geometry)
  xdotool mousemove 150 150
  sleep 0.3
  import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage -depth 8 "rgb:$work/view1"
  click_client 103 11
  sleep 0.3
  echo sentinel | xclip -selection clipboard -i
  xdotool key F1
  sleep 0.2
  check "F1 copies nothing while the portal's dialog is up" sentinel "$(clip)"
  xdotool mousemove 400 300
  sleep 0.4
  import -window root -crop "64x64+$((cx + 5))+$((cy + 22))" +repage -depth 8 "rgb:$work/view2"
  check "the magnifier follows the pointer meanwhile" differs "$(cmp -s "$work/view1" "$work/view2" && echo same || echo differs)"
  check "no dialog of the program's own" 0 "$(xdotool search --onlyvisible --name "^${save_title}\$" | wc -l)"

  local f="$work/from portal.bmp"
  for _ in $(seq 100); do [ -s "$f" ] && break; sleep 0.05; done
  [ -s "$f" ] || { echo "FAIL: no file was written"; ls "$work"; exit 1; }
  check_file "$f" 101 77
  check "asked over the main window" "parent_window=x11:$(printf %x "$win")" "$(grep -m1 parent_window "$work/portal.log")"
  check "with the dialog's title" "title=$save_title" "$(grep -m1 title= "$work/portal.log")"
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
  for _ in $(seq 100); do [ -s "$work/chosen.bmp" ] && break; sleep 0.05; done
  check "the portal's own answer is taken" yes "$([ -s "$work/chosen.bmp" ] && echo yes || echo no)"
  check "the other client's file is left alone" precious "$(cat "$work/victim.bmp")"
}

source "$(dirname "$0")/program_test.sh" "${1:-save_cut_out}"
