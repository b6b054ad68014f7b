#!/usr/bin/env bash
# The route the program takes on the desktop it was started on, as --platform-info names it:
# platform_info_test.sh TEXT, with the program in $TINTOREL.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
code=0
"$TINTOREL" --platform-info >"$work/out" 2>"$work/err" || code=$?
check "exit code" 0 "$code"
check "the route: $1" yes "$(grep -qF "$1" "$work/out" && echo yes || echo "no: $(cat "$work/out" "$work/err")")"
checks_passed
