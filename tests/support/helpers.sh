# Helpers shared by the shell tests (tests/x11/*.sh) and the bench scripts (bench/*.sh); source it.
# Sourcing makes $work, a folder under $TMPDIR, and sets an exit trap that stops the program
# ($prog_pid) and every process listed in $helpers, then removes $work.
[ -n "${TINTOREL_HELPERS_SOURCED:-}" ] && return 0
TINTOREL_HELPERS_SOURCED=1

# Text goes through xdotool, xprop and file names as UTF-8, whatever locale the caller has
# (often none at all on a minimal system).
export LC_ALL=C.UTF-8
unset LANGUAGE

work=$(mktemp -d)
prog_pid=""
helpers=()
launcher=()  # a command the program runs under, if a case needs one
_helpers_cleanup() {
  local pid
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $prog_pid "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap _helpers_cleanup EXIT

# ---- waiting and checking ---------------------------------------------------------------------

# A slower build (the sanitizers') sets TINTOREL_TIME_SCALE: deadlines and time limits grow by it.
time_scale=${TINTOREL_TIME_SCALE:-1}

wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds; fails at the deadline
  local deadline=$(( $(date +%s%N) + ${1%.*} * time_scale * 1000000000 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

holds() {  # holds SECONDS COMMAND...: the command keeps succeeding for that long
  local deadline=$(( $(date +%s%N) + $(awk -v s="$1" 'BEGIN{printf "%d", s * 1e9}') )); shift
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    "$@" >/dev/null 2>&1 || return 1
    sleep 0.05
  done
}

# settled SECONDS COMMAND...: the command's output once it has stayed the same for a second,
# or the last one at the deadline; for a state that others may still be changing.
settled() {
  local deadline=$(( $(date +%s%N) + ${1%.*} * 1000000000 )) last now since; shift
  last=$("$@" 2>/dev/null); since=$(date +%s%N)
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    sleep 0.1
    now=$("$@" 2>/dev/null)
    if [ "$now" != "$last" ]; then last=$now; since=$(date +%s%N)
    elif [ $(( $(date +%s%N) - since )) -ge 1000000000 ]; then break; fi
  done
  printf '%s\n' "$last"
}

# wait_window TITLE [SECONDS]: the id of the first visible window of exactly that title once it
# shows, or nothing after the time (10 s). Each look is a search of its own: xdotool's own wait
# (--sync) dies of a BadWindow when some other window goes away while it looks.
wait_window() {
  _window=""
  wait_for "${2:-10}" _window_named "$1" || true
  echo "$_window"
}
_window_named() { _window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true); [ -n "$_window" ]; }

prints() { [ "$("${@:2}")" = "$1" ]; }  # prints TEXT COMMAND...: the command's output is TEXT
in_time() {  # in_time LIMIT_MS MS: "yes" when MS is within the limit (scaled), else what it was
  [ "$2" != failed ] && [ "$2" -le $(( $1 * time_scale )) ] && echo yes || echo "no ($2 ms)"
}
gone() { ! kill -0 "$1" 2>/dev/null; }   # gone PID: the process has ended
alive() { kill -0 "$1" 2>/dev/null && echo yes || echo no; }  # alive PID: yes or no

fails=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    fails=$((fails + 1))
  fi
}

check_soon() {  # check_soon WHAT EXPECTED COMMAND...: checks once the output is EXPECTED, or after 5 s
  local what=$1 want=$2; shift 2
  wait_for 5 prints "$want" "$@" || true
  check "$what" "$want" "$("$@")"
}

check_stays() {  # check_stays WHAT EXPECTED SECONDS COMMAND...: the output stays EXPECTED that long
  local what=$1 want=$2 secs=$3; shift 3
  holds "$secs" prints "$want" "$@" || true
  check "$what" "$want" "$("$@")"
}

fail() { echo "FAIL: $*"; fails=$((fails + 1)); }  # a failed check that has no value to show
checks_passed() { [ "$fails" -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }; }

# ---- measuring --------------------------------------------------------------------------------

median() { sort -n | awk '{a[NR]=$1} END{print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
took() { local s; s=$(date +%s%N); "$@" >/dev/null 2>&1; awk -v n=$(( $(date +%s%N) - s )) 'BEGIN{printf "%.1f\n", n / 1e6}'; }
kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }  # kb PID FIELD: VmRSS, VmHWM ...
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }               # time on a CPU, nanoseconds

# ---- the program's windows on the X server ----------------------------------------------------

map_state() { xwininfo -id "$1" | awk '/Map State/{print $3}'; }
wait_state() { wait_for 5 prints "$2" map_state "$1"; }  # wait_state WINDOW STATE: up to 5 s

# Starts $TINTOREL and waits until its main window ($win) is shown (up to $start_timeout
# seconds, 10 unless set) and, under a window manager, framed.
start_program() {
  "${launcher[@]}" "$TINTOREL" 2>"$work/stderr" &
  prog_pid=$!
  win=$(wait_window Tintorel "${start_timeout:-10}")
  [ -n "$win" ] || { echo "FAIL: the main window never showed"; exit 1; }
  wait_state "$win" IsViewable || true
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS | grep -q '= '" || true
  fi
}

# Client rectangle of a window (the main window by default) on the root: x y width height
client_geometry() {
  xwininfo -id "${1:-$win}" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'
}

# Frame extents: left right top bottom (0 0 0 0 without a window manager)
frame_extents() {
  local e
  e=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  echo "${e:-0 0 0 0}"
}

# The work area as right bottom, in root coordinates
work_area_right_bottom() {
  local wa
  wa=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d , | awk '{print $1 + $3, $2 + $4}')
  echo "${wa:-$(xdpyinfo | awk '/dimensions/{split($2, d, "x"); print d[1], d[2]}')}"
}

clip() { xclip -o -selection clipboard 2>/dev/null || echo "<none>"; }
# xclip owns the clipboard from a child of its own, which may not have taken it yet when xclip
# returns: wait until the value reads back, or a later owner could lose to it.
set_clip() { printf %s "$1" | xclip -selection clipboard -i; wait_for 5 prints "$1" clip || true; }

# Clicks the main window at client coordinates.
click_client() {
  local cx cy
  read -r cx cy _ _ < <(client_geometry)
  xdotool mousemove $((cx + $1)) $((cy + $2)) click 1
}

# The origin of the primary monitor on the root: x y
primary_origin() {
  local o
  o=$(xrandr --listactivemonitors 2>/dev/null | awk '$2 ~ /\*/ {split($3, g, "+"); print g[2], g[3]}')
  echo "${o:-0 0}"
}

# Moves the pointer to a root position and focuses the main window, then waits until the probe
# has seen the pointer there (F5 copies the position it read). The clipboard is put back as it
# was.
pointer_seen() {  # pointer_seen X Y
  local before ox oy
  before=$(clip)
  read -r ox oy < <(primary_origin)
  xdotool mousemove "$1" "$2"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  wait_for 5 _position_copied "$(( $1 - ox )),$(( $2 - oy ))" || fail "the probe did not see the pointer at $1,$2"
  [ "$before" = "<none>" ] || set_clip "$before"
}

key_at() { pointer_seen "$1" "$2"; xdotool key "$3"; }  # key_at X Y KEYS
_position_copied() { xdotool key F5; prints "$1" clip; }

hex_at() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }  # hex_at FILE X Y: RRGGBB
inverse() { printf '%06X' $((0xFFFFFF ^ 0x$1)); }

# A message bus of the test's own, as the session bus: DBUS_SESSION_BUS_ADDRESS is exported.
start_bus() {
  cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><policy context="default">
<allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>
CONF
  dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" &
  helpers+=($!)
  wait_for 5 test -s "$work/bus" || { echo "FAIL: no message bus"; exit 1; }
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
}
