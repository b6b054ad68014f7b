#!/usr/bin/env bash
# Runs a command on a headless gnome-shell of its own: gnome.sh -- command [args...]
# Everything the shell needs is private to the run: a system bus and a session bus (each a
# dbus-daemon of its own, no services to start), PipeWire with WirePlumber, a runtime folder
# (0700) and a home. The virtual monitor is 800x600. The command gets WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS and GNOME_SHELL_LOG (what gnome-shell
# writes); everything started here is stopped
# and every file removed when it ends, and its exit code is passed on.
set -euo pipefail
[ "${1:-}" = "--" ] && shift
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
# A shell still busy may not heed SIGTERM: whatever has not ended in 5 seconds is killed,
# then the helpers' own clean-up runs.
stop_all() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait_for 5 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true; done
  _helpers_cleanup
}
trap stop_all EXIT
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Both buses start no services: what gnome-shell asks of one that is not there fails at
# once, instead of starting the rest of a desktop on a busy machine.
bus_config() {  # bus_config TYPE ADDRESS
  cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_type="method_return"/> <allow send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="signal"/>
    <allow receive_type="method_return"/> <allow receive_type="error"/>
  </policy>
</busconfig>
CONF
}
bus_config system "unix:dir=$work" >"$work/system-bus.conf"
bus_config session "unix:path=$XDG_RUNTIME_DIR/bus" >"$work/session-bus.conf"
bus() {  # bus NAME ARGS...: starts a dbus-daemon, its address in $work/NAME.address
  dbus-daemon "${@:2}" --nofork --nopidfile --print-address=3 3>"$work/$1.address" 2>>"$work/$1.log" &
  helpers+=($!)
  wait_for 10 test -s "$work/$1.address" || { echo "gnome.sh: the $1 bus did not start" >&2; exit 1; }
}
bus system --config-file="$work/system-bus.conf"
bus session --config-file="$work/session-bus.conf"
DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/system.address")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/session.address")
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS

pipewire >"$work/pipewire.log" 2>&1 &
helpers+=($!)
wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "gnome.sh: PipeWire did not start" >&2; exit 1; }
wireplumber >"$work/wireplumber.log" 2>&1 &
helpers+=($!)

export WAYLAND_DISPLAY=wayland-gnome
export GNOME_SHELL_LOG=$work/shell.log
start_shell() {
  gnome-shell --headless --no-x11 --virtual-monitor 800x600 --wayland-display="$WAYLAND_DISPLAY" >"$GNOME_SHELL_LOG" 2>&1 &
  shell_pid=$!
  helpers+=($!)
}
start_shell
owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"; }
started() { owned org.gnome.Shell && owned org.gnome.Mutter.ScreenCast && owned org.gnome.Mutter.RemoteDesktop; }
# Its names come early; its calls are answered once its start-up is over, which it logs.
shell_up() { started && grep -q "GNOME Shell started" "$work/shell.log"; }
# Now and then gnome-shell stops in its start-up and logs nothing more (seen a few times in many
# runs, on a quiet machine too): then it is started once more.
if ! wait_for 45 shell_up; then
  echo "gnome.sh: gnome-shell hung in its start; starting it again" >&2
  kill -KILL "$shell_pid" 2>/dev/null || true
  wait "$shell_pid" 2>/dev/null || true
  start_shell
  wait_for 60 shell_up || { echo "gnome.sh: gnome-shell did not start" >&2; tail -n 30 "$work/shell.log" >&2; exit 1; }
fi

set +e
"$@"
code=$?
[ $code = 0 ] || { echo "--- gnome-shell's log" >&2; grep -v '^ ' "$work/shell.log" | tail -n 20 >&2; }
exit $code
