#!/usr/bin/env bash
# sway.sh leaves nothing behind: after it ends, its compositor and the seat's devices are gone
# and its temporary folder is empty; a failing command's exit code comes through.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 1777 "$tmp"  # sway.sh may run as another user

fails=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fails=$((fails + 1)); fi; }

set +e
TMPDIR=$tmp "$here/sway.sh" -- sh -c 'echo "$SWAYSOCK" >"$0/sock"; echo "$WAYLAND_INPUT_PID" >"$0/input"; exit 7' "$tmp" >/dev/null 2>&1
code=$?
set -e
check "the command's exit code" 7 "$code"
sway_pid=$(sed -n 's/.*sway-ipc\.[0-9]*\.\([0-9]*\)\.sock/\1/p' "$tmp/sock")
check "the compositor ran" yes "$([ -n "$sway_pid" ] && echo yes || echo no)"
check "the input helper ran" yes "$([ -s "$tmp/input" ] && echo yes || echo no)"
gone() { ! kill -0 "$1" 2>/dev/null; }
check "the compositor is gone" yes "$(gone "$sway_pid" && echo yes || echo no)"
check "the input helper is gone" yes "$(gone "$(head -n1 "$tmp/input")" && echo yes || echo no)"
rm -f "$tmp/sock" "$tmp/input"
check "nothing is left in the temporary folder" "" "$(ls -A "$tmp")"
[ "$fails" -eq 0 ]
