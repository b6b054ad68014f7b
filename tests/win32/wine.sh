#!/usr/bin/env bash
# Runs a command with a Wine of its own on the X server that xserver.sh started:
#   wine.sh -- command [args...]
# The prefix is a copy of a cached template (hard links, and copies of the registry files that
# wineserver rewrites in place), with the Chinese font substitutes of fonts.reg. wineserver and a
# small windowed helper stay up while the command runs, so Wine's desktop process does not
# restart between programs. Start the window manager and panel first: wineserver reads the work
# area once. Nothing of it is left when the command ends; its exit code is passed on.
# Needs WIN32_TEST_TOOL (win32_test_tool.exe).
set -euo pipefail
export LC_ALL=C.UTF-8  # Wine's file names and window titles are UTF-8, whatever the caller's locale
here=$(cd "$(dirname "$0")" && pwd)
[ "${1:-}" = -- ] && shift
: "${WIN32_TEST_TOOL:?WIN32_TEST_TOOL must name win32_test_tool.exe}"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cache=${TINTOREL_WINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tintorel}
template=$cache/wine-$({ wine --version; cat "$here/fonts.reg"; } | md5sum | cut -c1-12)

wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

make_template() {
  local tmp
  tmp=$(mktemp -d "$cache/new.XXXXXX")
  (
    export WINEPREFIX=$tmp/prefix
    unset DISPLAY
    wineboot -i >/dev/null 2>&1
    { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$here/fonts.reg"; } >"$tmp/fonts.reg"
    wine regedit /S "$(winepath -w "$tmp/fonts.reg")" >/dev/null 2>&1
    wineserver -w
  )
  touch "$tmp/prefix/.complete"
  rm -rf "$template"
  mv "$tmp/prefix" "$template"
  rm -rf "$tmp"
}

if [ ! -f "$template/.complete" ]; then
  mkdir -p "$cache"
  # Parallel runs make the template once.
  (
    flock 9
    [ -f "$template/.complete" ] || make_template
  ) 9>"$cache/lock"
fi

work=$(mktemp -d)
# The prefix is hard-linked from the template, so it lives beside it: /tmp may be another file
# system (a tmpfs).
prefix=$(mktemp -d "$cache/prefix.XXXXXX")
export WINEPREFIX=$prefix/prefix
# Wine's server makes its socket folder under TMPDIR: inside the run's folder it goes with it.
mkdir "$work/tmp"
export TMPDIR=$work/tmp
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work" "$prefix"
}
trap cleanup EXIT
cp -al "$template" "$WINEPREFIX"
for f in system.reg user.reg userdef.reg; do
  rm -f "$WINEPREFIX/$f"
  cp "$template/$f" "$WINEPREFIX/$f"
done

wineserver -p
wine "$WIN32_TEST_TOOL" wait >"$work/helper" 2>&1 &
wait_for 60 grep -q ready "$work/helper" || { echo "wine.sh: the helper never started" >&2; cat "$work/helper" >&2; exit 1; }
# Wine hands the clipboard to X through its desktop process, which may still be starting.
clipboard_reaches_x() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "wine.sh: ready" ]; }
wine "$WIN32_TEST_TOOL" clipboard-set "wine.sh: ready" >/dev/null 2>&1 || true
wait_for 30 clipboard_reaches_x || { echo "wine.sh: Wine's clipboard never reached X" >&2; exit 1; }

set +e
"$@"
code=$?
exit $code
