#!/usr/bin/env bash
# Runs a command on a headless KWin of its own: kwin.sh [--entry PROGRAM]... -- command [args...]
#   --entry PROGRAM   installs a desktop entry for PROGRAM (its Exec) that lets it take
#                     screenshots, in the run's own XDG_DATA_HOME; once for each program
# Private to the run: a session bus, a runtime folder (0700), a home with its own data and
# cache folders. The virtual output is 800x600. The packaged kwin_wayland carries a file
# capability that a container refuses, so a plain copy of it runs. Fake input is allowed
# (KWIN_WAYLAND_NO_PERMISSION_CHECKS) for this run only. The command gets WAYLAND_DISPLAY and
# DBUS_SESSION_BUS_ADDRESS, and the pids of KWin and of the bus in KWIN_PID and
# KWIN_SESSION_BUS_PID for tests that end them; everything started here is stopped and every file removed when
# it ends, and its exit code is passed on. With WAYLAND_INPUT set, the seat has its pointer and
# keyboard (wayland_input hold) from the start.
set -euo pipefail
entries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --entry) entries+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "kwin.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME/applications"
for entry in "${entries[@]}"; do
  cat >"$XDG_DATA_HOME/applications/org.tintorel.test.$(basename "$entry").desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=$(basename "$entry")
Exec=$entry
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
DESKTOP
done

dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --nofork --nopidfile --print-address=3 \
  3>"$work/session.address" 2>>"$work/session.log" &
helpers+=($!)
export KWIN_SESSION_BUS_PID=$!
wait_for 10 test -s "$work/session.address" || { echo "kwin.sh: the session bus did not start" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/session.address")
export DBUS_SESSION_BUS_ADDRESS

cp /usr/bin/kwin_wayland "$work/kwin_wayland"
export WAYLAND_DISPLAY=wayland-kwin
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual --width 800 --height 600 \
  --socket "$WAYLAND_DISPLAY" --no-lockscreen --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
helpers+=($!)
export KWIN_PID=$!
owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"; }
started() { owned org.kde.KWin && owned org.kde.KWin.ScreenShot2 && test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"; }
wait_for 60 started || { echo "kwin.sh: KWin did not start" >&2; tail -n 30 "$work/kwin.log" >&2; exit 1; }

# The seat's pointer and keyboard for the whole run, as on a real machine.
if [ -n "${WAYLAND_INPUT:-}" ]; then
  "$WAYLAND_INPUT" hold >"$work/hold.out" &
  helpers+=($!)
  wait_for 10 grep -q ready "$work/hold.out" || { echo "kwin.sh: no test input" >&2; exit 1; }
fi

set +e
"$@"
code=$?
[ $code = 0 ] || { echo "--- KWin's log" >&2; tail -n 20 "$work/kwin.log" >&2; }
exit $code
