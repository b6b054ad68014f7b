#!/usr/bin/env bash
# Runs a command on a headless sway of its own: sway.sh [options] -- command [args...]
#   --size WxH         the output's size (default 1024x768)
#   --background RRGGBB the desktop's colour, drawn by swaybg (default 204060)
#   --include FILE     more of sway's configuration, e.g. key bindings
#   --xwayland         with sway's X server; the command gets its DISPLAY
# sway refuses to run as root: as root, this script runs itself, sway and the command as the
# user nobody, from a copy in a folder of its own (a checkout or a build folder in root's home
# is closed to other users). The command gets WAYLAND_DISPLAY, SWAYSOCK and a private XDG_RUNTIME_DIR (0700),
# and the seat has a pointer and a keyboard (wayland_input hold, WAYLAND_INPUT; its pid in
# WAYLAND_INPUT_PID). Everything
# started here is stopped and every file removed when the command ends; its exit code is
# passed on.
set -euo pipefail

if [ "$(id -u)" = 0 ]; then
  tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  stage=$(mktemp -d /tmp/tintorel-sway.XXXXXX)
  trap 'rm -rf "$stage"' EXIT
  mkdir "$stage/tests" "$stage/bin"
  cp -r "$tests/wayland" "$tests/support" "$stage/tests/"
  # A file the command names, or that a test finds through the environment, goes with it:
  # the tests' own files to their place in the copy, programs to bin/.
  staged() {
    case "$1" in
      "$tests"/*) echo "$stage/tests/${1#"$tests"/}" ;;
      *) cp "$1" "$stage/bin/" && echo "$stage/bin/$(basename "$1")" ;;
    esac
  }
  args=()
  for a in "$@"; do
    if [ -f "$a" ]; then args+=("$(staged "$a")"); else args+=("$a"); fi
  done
  for v in WAYLAND_INPUT WAYLAND_TEST_TOOL TINTOREL FAKE_PORTAL; do
    if [ -f "${!v:-}" ]; then export "$v=$(staged "${!v}")"; fi
  done
  # Sanitizer reports: nobody cannot write the caller's folder for them, so they go to the
  # stage, and back to that folder as the command ends.
  mkdir -m 1777 "$stage/reports"
  declare -A report_dirs=()
  for v in ASAN_OPTIONS UBSAN_OPTIONS; do
    [[ "${!v:-}" =~ (^|:)log_path=([^:]*) ]] || continue
    log=${BASH_REMATCH[2]}
    report_dirs[$(basename "$log")]=$(dirname "$log")
    export "$v=${!v/log_path=$log/log_path=$stage/reports/$(basename "$log")}"
  done
  chmod -R a+rX "$stage"
  cd "$stage"
  code=0
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp "$stage/tests/wayland/sway.sh" "${args[@]}" ||
    code=$?
  for name in "${!report_dirs[@]}"; do
    for f in "$stage/reports/$name".*; do
      if [ -f "$f" ]; then cp "$f" "${report_dirs[$name]}/"; fi
    done
  done
  exit "$code"
fi

size=1024x768 background=204060 include="" xwayland=disable
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --background) background=$2; shift 2 ;;
    --include) include=$2; shift 2 ;;
    --xwayland) xwayland=force; shift ;;
    --) shift; break ;;
    *) echo "sway.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
mkdir -m 0700 "$XDG_RUNTIME_DIR"

cat >"$work/sway.conf" <<CONF
xwayland $xwayland
output HEADLESS-1 mode $size position 0 0 bg #$background solid_color
default_border none
default_floating_border none
CONF
[ -z "$include" ] || echo "include $include" >>"$work/sway.conf"
# sway gives the programs it starts its X server's DISPLAY.
[ "$xwayland" = disable ] || echo "exec echo \$DISPLAY >$work/display" >>"$work/sway.conf"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
helpers+=($!)
export WAYLAND_DISPLAY=wayland-1
wait_for 30 sh -c 'test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" && ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock' ||
  { echo "sway.sh: sway did not start" >&2; cat "$work/sway.log" >&2; exit 1; }
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
export SWAYSOCK
if [ "$xwayland" != disable ]; then
  wait_for 30 test -s "$work/display" || { echo "sway.sh: sway's X server never started" >&2; exit 1; }
  DISPLAY=$(cat "$work/display")
  export DISPLAY
fi

# The background is up once its colour shows.
bg_shows() { [ "$(grim -g "0,0 1x1" -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \n')" = "${background,,}" ]; }
wait_for 30 bg_shows || { echo "sway.sh: the background never showed" >&2; cat "$work/sway.log" >&2; exit 1; }

if [ -n "${WAYLAND_INPUT:-}" ]; then
  "$WAYLAND_INPUT" hold &
  helpers+=($!)
  export WAYLAND_INPUT_PID=$!
  wait_for 30 sh -c 'swaymsg -t get_seats | grep -q "\"capabilities\": 3"' ||
    { echo "sway.sh: the seat got no pointer and keyboard" >&2; exit 1; }
fi

set +e
"$@"
code=$?
exit $code
