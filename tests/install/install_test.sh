#!/usr/bin/env bash
# The installed program: install_test.sh prefix|package BUILD_DIR
#   prefix   cmake --install into a scratch prefix; the desktop entry, the AppStream data, the
#            manual page and the icons pass their validators and checks
#   package  the Debian package that CPack makes (as scripts/package does), unpacked into a
#            scratch root with dpkg -x: its files, its dependencies, the installed program's
#            --version, and lintian's verdict
set -euo pipefail
export LC_ALL=C.UTF-8  # the manual page and the validators read UTF-8 text

build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fails=$((fails + 1)); fi
}
passes() { "$@" >"$work/out" 2>&1 && echo yes || { cat "$work/out"; echo no; }; }

id=org.tintorel.Tintorel
files=(
  bin/tintorel
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/man/man1/tintorel.1.gz
  share/doc/tintorel/copyright
  share/doc/tintorel/changelog.gz
)
for size in 16 32 48 64 128 256; do files+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done

check_files() {  # check_files ROOT
  for f in "${files[@]}"; do check "$f is there" yes "$([ -s "$1/$f" ] && echo yes || echo no)"; done
}

# The entry names the installed program by its whole path, and lets KWin give it screenshots.
check_entry_exec() {  # check_entry_exec ROOT PROGRAM
  check "the entry runs $2" "Exec=$2" "$(grep '^Exec=' "$1/share/applications/$id.desktop")"
  check "the entry asks KWin for screenshots" 1 \
    "$(grep -c '^X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2$' "$1/share/applications/$id.desktop")"
}

prefix() {
  local p=$work/prefix
  cmake --install "$build" --prefix "$p" >/dev/null
  check_files "$p"
  check "desktop-file-validate" yes "$(passes desktop-file-validate "$p/share/applications/$id.desktop")"
  check_entry_exec "$p" "$p/bin/tintorel"
  for key in 'Name' 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
    check "the entry has $key" 1 "$(grep -c "^$key=" "$p/share/applications/$id.desktop")"
  done
  check "appstreamcli validate --no-net" yes "$(passes appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml")"
  check "the manual page formats without a warning" "" \
    "$(zcat "$p/share/man/man1/tintorel.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)"
  local page
  page=$(MANWIDTH=100 man -l "$p/share/man/man1/tintorel.1.gz" 2>/dev/null)
  for section in KEYS CAPTURE FILES "EXIT STATUS"; do
    check "the manual page has $section" 1 "$(grep -c "^$section\$" <<<"$page")"
  done
  local icons=$p/share/icons/hicolor
  for size in 16 32 48 64 128 256; do
    check "${size}x${size} icon" "${size}x${size} srgba" \
      "$(identify -format '%wx%h %[channels]' "$icons/${size}x${size}/apps/$id.png")"
  done
  # 48 is the 16-pixel map enlarged three times, pixel for pixel.
  convert "$icons/16x16/apps/$id.png" -sample 48x48 "$work/sampled.png"
  check "the 48-pixel icon is the 16-pixel map enlarged" 0 \
    "$(compare -metric AE "$work/sampled.png" "$icons/48x48/apps/$id.png" null: 2>&1)"
  # From 64 up the icon is drawn, not enlarged: its edges are smooth (an enlarged map has only
  # opaque and clear pixels), and scaled down to 32 it is the 32-pixel map's design (a
  # root-mean-square difference of about 0.14; the map mirrored scores 0.42).
  local small=$icons/32x32/apps/$id.png
  for size in 64 128 256; do
    local icon=$icons/${size}x${size}/apps/$id.png
    check "the ${size}-pixel icon has smooth edges" yes \
      "$([ "$(convert "$icon" -alpha extract -format %c histogram:info:- | wc -l)" -gt 2 ] && echo yes || echo no)"
    convert "$icon" -resize 32x32 "$work/reduced.png"
    check "the ${size}-pixel icon is the 32-pixel design" yes \
      "$(compare -metric RMSE "$work/reduced.png" "$small" null: 2>&1 | awk -F'[()]' '{ print ($2 < 0.2 ? "yes" : "no") }')"
  done
}

package() {
  cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
  local deb
  deb=$(ls "$work/package"/tintorel_*.deb)
  check "package name and version" "tintorel 1022" "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  # The fonts: without them Chinese text is boxes and the Latin text overruns the layout.
  for p in libx11-6 fonts-wqy-zenhei fonts-liberation2; do
    check "it depends on $p" yes "$(grep -qE "(^|, )$p( |,|$)" <<<"$depends" && echo yes || echo no)"
  done
  check "lintian finds no error or warning" yes "$(passes lintian --fail-on error,warning "$deb")"
  dpkg -x "$deb" "$work/root"
  check_files "$work/root/usr"
  check_entry_exec "$work/root/usr" /usr/bin/tintorel
  check "the program is stripped" yes "$(file -b "$work/root/usr/bin/tintorel" | grep -q ', stripped' && echo yes || echo no)"
  local code=0
  DISPLAY= "$work/root/usr/bin/tintorel" --version >"$work/version" 2>&1 || code=$?
  check "the installed program's --version" "0 Tintorel 1022" "$code $(head -n1 "$work/version")"
}

"$1"
[ "$fails" -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }
