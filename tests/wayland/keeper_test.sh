#!/usr/bin/env bash
# The clipboard outlives the program that put text on it: a keeper serves it after the program
# has ended, until another program takes the clipboard, and then ends too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

paste() { timeout 5 wl-paste -n 2>/dev/null || echo "<none>"; }

keeper=$("$WAYLAND_TEST_TOOL" keep "kept $(printf '\xE2\x9C\x93')")
check "the program handed the clipboard over" yes "$([ -n "$keeper" ] && ! gone "$keeper" && echo yes || echo no)"
check "the text after the program ended" "kept $(printf '\xE2\x9C\x93')" "$(paste)"
check "and again: the keeper stays" "kept $(printf '\xE2\x9C\x93')" "$(paste)"
check "the window went with the program" "" "$(swaymsg -t get_tree | grep -o '"keeper test"' || true)"

printf 'another program' | wl-copy
check_soon "another program's text" "another program" paste
wait_for 5 gone "$keeper" || true
check "the keeper ends once the clipboard is taken" yes "$(gone "$keeper" && echo yes || echo no)"
checks_passed
