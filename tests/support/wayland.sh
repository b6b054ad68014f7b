# Helpers of the shell tests on Wayland desktops (sway, KWin, gnome-shell); source it after
# helpers.sh. The clipboard goes through wl-clipboard; the pattern is the desktop tests' own
# picture (tests/desktops/ScreenPattern.h, shown by pattern_surface, $PATTERN_SURFACE).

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
