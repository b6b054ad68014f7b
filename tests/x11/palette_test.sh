#!/usr/bin/env bash
# The real program on an 8-bit palette display (xserver.sh --depth 8 --wm): the colours it
# copies, cuts out and saves are the screen's, read through the colormap. It runs as a case of
# program_test.sh, whose helpers (start_program, check, key_at, click_client, select_region,
# differs_from_ref, wait_state, hex_at) it uses.

# A red root with a blue and a green block: three cells of the default colormap.
palette_root() {
  convert -size "$(xdpyinfo | awk '/dimensions/{print $2}')" xc:red -fill blue -draw 'rectangle 150,120 249,199' \
    -fill lime -draw 'rectangle 250,150 349,229' "$work/root.png"
  display -window root "$work/root.png" 2>/dev/null || true
  import -window root "$work/ref.png"
}

palette() {
  check "a palette display" PseudoColor "$(xdpyinfo | awk '/default visual id/{v=1} v && /class:/{print $2; exit}')"
  palette_root
  cd "$work"
  start_program
  for c in "F1|#FF0000" "F3|255,0,0" "F4|clRed"; do
    echo sentinel | xclip -selection clipboard -i
    key_at 500 400 "${c%%|*}"
    check "${c%%|*} over the red root" "${c#*|}" "$(clip)"
  done

  # The crosshair's inverted colours are only the nearest cells here: wait for any change.
  local overlay
  overlay=$(xdotool search --name '^FrmCutPic$' | head -n1)
  click_client 84 11
  wait_state "$overlay" IsViewable || { echo "FAIL: the overlay never showed"; exit 1; }
  for _ in $(seq 50); do
    xdotool mousemove 300 200
    import -window root -crop 1x1+300+3 "$work/probe.png"
    [ "$(hex_at "$work/probe.png" 0 0)" != "$(hex_at "$work/ref.png" 300 3)" ] && break
    sleep 0.05
  done
  select_region 120 100 380 260
  check "cut-out as PNG" 0 "$(differs_from_ref "$work/cut.png" 260x160+120+100)"
  check "cut-out as BMP" 0 "$(differs_from_ref "$work/cut.bmp" 260x160+120+100)"

  click_client 103 11
  local dialog
  dialog=$(wait_window '图片另存为----by Orvanto')
  [ -n "$dialog" ] || { echo "FAIL: the save dialog never showed"; exit 1; }
  sleep 0.3
  xdotool type --delay 20 "$work/cut8"
  xdotool key Return
  local f="$work/cut8.bmp"
  for _ in $(seq 100); do [ -s "$f" ] && break; sleep 0.05; done
  [ -s "$f" ] || { echo "FAIL: no file was written"; exit 1; }
  u() { od -An -tu$2 -j "$1" -N$2 "$f" | tr -d ' '; }
  check "8 bits, 256 colours, the table before the pixels" "8 256 1078" "$(u 28 2) $(u 46 4) $(u 10 4)"
  check "saved pixels" 0 "$(differs_from_ref "BMP:$f" 260x160+120+100)"
}

source "$(dirname "$0")/program_test.sh" palette
