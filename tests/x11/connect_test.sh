#!/usr/bin/env bash
# The program against displays that cannot be used: connect_test.sh CASE, with X_SERVER_STUB
# (x_server_stub) and TINTOREL in the environment. Each case expects exit status 1, within the
# set-up's bound of 5 s, with a message that says what happened. display_option runs on the
# server that xserver.sh started. It runs as a case of program_test.sh, whose helpers it uses.

# refuse DISPLAY MESSAGE: the program on DISPLAY ends at once with status 1 and MESSAGE.
refuse() {
  local start code=0 took
  start=$(date +%s%N)
  "$TINTOREL" --display "$1" >/dev/null 2>"$work/stderr" || code=$?
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  check "$1: exit status" 1 "$code"
  check "$1: ended within 7 s" yes "$([ "$took" -lt 7000 ] && echo yes || echo "no: $took ms")"
  check "$1: says why" "tintorel: cannot open the X display \"$1\": $2" "$(cat "$work/stderr")"
}

# start_stub MODE [tcp]: an x_server_stub whose display is then in $stub_display.
start_stub() {
  "$X_SERVER_STUB" "$@" >"$work/stub" &
  helpers+=($!)
  for _ in $(seq 100); do [ -s "$work/stub" ] && break; sleep 0.05; done
  stub_display=$(head -n1 "$work/stub")
  [ -n "$stub_display" ] || { echo "FAIL: the stub did not start"; exit 1; }
}

silent_server() {
  start_stub silent
  refuse "$stub_display" "the X server took the connection but did not answer within 5 s"
  start_stub silent tcp
  refuse "$stub_display" "the X server took the connection but did not answer within 5 s"
}

garbage_server() {
  start_stub garbage
  refuse "$stub_display" "what answers there does not speak the X protocol"
  start_stub garbage tcp
  refuse "$stub_display" "what answers there does not speak the X protocol"
}

no_server() {
  # The stub's display once it has gone: nothing listens there any more.
  start_stub silent
  kill "${helpers[-1]}"
  wait "${helpers[-1]}" 2>/dev/null || true
  refuse "$stub_display" "no X server runs there"
  refuse "${stub_display#:}" "that is not the name of a display"
  local code=0
  DISPLAY= "$TINTOREL" 2>"$work/stderr" || code=$?
  check "no DISPLAY: exit status" 1 "$code"
  check "no DISPLAY: says so" 'tintorel: cannot open the X display "": DISPLAY is not set' "$(cat "$work/stderr")"
}

# An Xvfb that wants a cookie: the client has none, or a wrong one.
authorization_refused() {
  xauth -q -f "$work/server.auth" add :0 . "$(mcookie)"
  Xvfb -displayfd 5 -auth "$work/server.auth" -nolisten tcp -screen 0 640x480x24 5>"$work/display" 2>"$work/xvfb.log" &
  helpers+=($!)
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  local d=":$(head -n1 "$work/display")"
  [ "$d" != ":" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  : >"$work/empty.auth"
  XAUTHORITY=$work/empty.auth refuse "$d" \
    "the X server refused the connection: Authorization required, but no authorization protocol specified"
  xauth -q -f "$work/wrong.auth" add "$d" . "$(mcookie)"
  XAUTHORITY=$work/wrong.auth refuse "$d" "the X server refused the connection: Invalid MIT-MAGIC-COOKIE-1 key"
  # With the server's own cookie for that display, it starts.
  xauth -q -f "$work/right.auth" add "$d" . "$(xauth -f "$work/server.auth" list | awk '{print $3}')"
  XAUTHORITY=$work/right.auth "$TINTOREL" --display "$d" 2>"$work/stderr" &
  prog_pid=$!
  local win
  win=$(XAUTHORITY=$work/right.auth DISPLAY=$d wait_window Tintorel)
  check "with the right cookie: the main window shows" yes "$([ -n "$win" ] && echo yes || echo no)"
}

# --display wins over DISPLAY, which here names a server that never answers.
display_option() {
  local d=$DISPLAY
  start_stub silent
  DISPLAY=$stub_display "$TINTOREL" --display "$d" 2>"$work/stderr" &
  prog_pid=$!
  win=$(wait_window Tintorel)
  check "the main window shows on the display named" yes "$([ -n "$win" ] && echo yes || echo no)"
  kill "$prog_pid"
}

source "$(dirname "$0")/program_test.sh" "$1"
