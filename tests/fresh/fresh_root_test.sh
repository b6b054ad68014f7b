#!/usr/bin/env bash
# The README on a freshly bootstrapped Debian 12 (minbase), as root:
#   tests/fresh/fresh_root_test.sh [--twice]
# 1. In a root of its own: scripts/setup as a user without sudo says what to run as root;
#    scripts/run with only the packages it installs builds the program and says that no X
#    server answers.
# 2. In another, it runs the README's "Getting started" block exactly as written, with LANG
#    unset: installing git, cloning this repository's HEAD, scripts/test (with --twice, then once
#    more, which installs and builds nothing); then scripts/package.
# 3. In a third root it installs only the built package (and Xvfb to show it on), starts the
#    program and checks that the 最上层 caption is drawn as in the first root, where scripts/setup
#    installed the fonts, and not as it is drawn with no Chinese face.
# The bootstrapped base is kept as a tarball under ~/.cache/tintorel and the downloaded packages
# in a folder beside it, so a second run neither bootstraps nor downloads again. Each root is
# removed at the end; its mounts and processes live in mount and PID namespaces of their own, so
# nothing of it outlives a run.
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
twice=0
case "${1:-}" in
  "") ;;
  --twice) twice=1 ;;
  *) echo "usage: tests/fresh/fresh_root_test.sh [--twice]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_root_test: needs root (debootstrap, chroot)" >&2; exit 1; }

# The machine's own Debian archive: the first bookworm "URIs:" or "deb" line.
mirror=$({ sed -n -e 's/^URIs: *\(http[^ ]*debian\)\/\?$/\1/p' -e 's/^deb \+\(http[^ ]*debian\)\/\? \+bookworm .*/\1/p' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } | head -n1)
[ -n "$mirror" ] || { echo "fresh_root_test: no Debian archive in /etc/apt/sources.list*" >&2; exit 1; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tintorel
base=$cache/bookworm-minbase-$(echo "$mirror" | md5sum | cut -c1-8).tar
archives=$cache/apt-archives
mkdir -p "$cache" "$archives"

work=$(mktemp -d /var/tmp/tintorel-fresh.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
fails=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fails=$((fails + 1)); fi
}
elapsed() { echo "$(( $(date +%s) - $1 )) s"; }
ring_start=$(date +%s)
say() { echo "fresh_root_test: [at $(elapsed "$ring_start")] $*"; }

if [ ! -s "$base" ]; then
  start=$(date +%s)
  echo "fresh_root_test: bootstrapping Debian 12 from $mirror (once; kept in $base)"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { cat "$work/debootstrap.log" >&2; exit 1; }
  tar -C "$work/base" -cf "$base.new" . && mv "$base.new" "$base"
  rm -rf --one-file-system "$work/base"
  say "bootstrapped in $(elapsed "$start")"
fi

new_root() {  # new_root DIR: a root unpacked from the base, with the machine's resolver
  local start
  start=$(date +%s)
  mkdir -p "$1"
  tar -C "$1" -xf "$base"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  echo "tintorel-fresh" >"$1/etc/hostname"
  # The roots are thrown away: dpkg need not wait for each file to reach the disk.
  echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/tintorel-fresh"
  say "$(basename "$1"): the base unpacked in $(elapsed "$start")"
}

in_root() {  # in_root DIR SCRIPT: runs SCRIPT with bash as root in DIR, LANG unset, HOME=/root
  unshare --mount --pid --fork --kill-child bash -euo pipefail -c '
    root=$1 archives=$2 script=$3
    mount --make-rprivate /
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root TERM=dumb ${CI:+CI=$CI} ${TINTOREL_GIT:+TINTOREL_GIT=$TINTOREL_GIT} \
      ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} bash -euo pipefail -c "cd; $script"
  ' in_root "$1" "$archives" "$2"
}

installed_mb() {  # installed_mb ROOT: the installed size of all its packages
  in_root "$1" "dpkg-query -W -f='\${Installed-Size}\n' | awk '{ s += \$1 } END { printf \"%d\", s / 1024 }'"
}

# The clone's source is a bare copy of HEAD inside the root, so the README's "$TINTOREL_GIT" is a
# path there.
clone_into() {  # clone_into ROOT
  git clone -q --bare --no-local --single-branch "$repo" "$1/srv/tintorel.git"
  git -C "$1/srv/tintorel.git" update-ref HEAD "$(git -C "$repo" rev-parse HEAD)"
}
export TINTOREL_GIT=/srv/tintorel.git

# ---- 1. scripts/run installs only the run set, and builds the program with it -----------------
# Its checkout comes from here, so this root needs no git; nobody can read it there.
new_root "$work/run"
git clone -q --no-local "$repo" "$work/run/srv/tintorel"
git -C "$work/run/srv/tintorel" checkout -q --detach "$(git -C "$repo" rev-parse HEAD)"
base_mb=$(installed_mb "$work/run")
status=0
message=$(in_root "$work/run" "setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME=/tmp /srv/tintorel/scripts/setup run" 2>&1) || status=$?
check "scripts/setup as a user without sudo says what to do" "1 yes" \
  "$status $(grep -q '^         apt-get install --no-install-recommends cmake ' <<<"$message" && echo yes || echo no)"
start=$(date +%s) status=0
in_root "$work/run" "cd /srv/tintorel && DISPLAY=:99 scripts/run" >"$work/run.log" 2>&1 || status=$?
check "scripts/run with no X server says so" "1 run: no X server answers on DISPLAY=:99." "$status $(tail -n1 "$work/run.log")"
check "scripts/run built the program" "Tintorel 1022" "$("$work/run/srv/tintorel/build/bin/tintorel" --version 2>&1 | head -n1)"
[ "$fails" -eq 0 ] || tail -n 50 "$work/run.log"
grep '^setup: done' "$work/run.log" || true
say "scripts/run took $(elapsed "$start"); it installed $(( $(installed_mb "$work/run") - base_mb )) MB"
rm -rf --one-file-system "$work/run"

# ---- 2. the README's commands ----------------------------------------------------------------
readme_block=$(awk '/^## Getting started/ { on = 1 } on && /^```bash$/ { inside = 1; next } inside && /^```$/ { exit } inside' \
  "$repo/README.md")
[ -n "$readme_block" ] || { echo "fresh_root_test: README.md has no bash block under 'Getting started'" >&2; exit 1; }
new_root "$work/a"
clone_into "$work/a"
start=$(date +%s) status=0
say "the README's commands in a fresh root:"
sed 's/^/    /' <<<"$readme_block"
status=0
in_root "$work/a" "$readme_block" >"$work/readme.log" 2>&1 || status=$?
grep -E '^setup: |^scripts/test: |^[0-9]+% tests' "$work/readme.log" || true
check "the README's commands pass in a fresh root" 0 "$status"
[ "$status" -eq 0 ] || tail -n 100 "$work/readme.log"
say "the README's commands (the first scripts/test) took $(elapsed "$start")"
if [ "$twice" = 1 ]; then
  start=$(date +%s) status=0
  in_root "$work/a" "cd tintorel && scripts/test" >"$work/second.log" 2>&1 || status=$?
  check "scripts/test passes a second time" 0 "$status"
  [ "$status" -eq 0 ] || tail -n 100 "$work/second.log"
  say "the second scripts/test took $(elapsed "$start")"
fi
say "the README's commands installed $(( $(installed_mb "$work/a") - base_mb )) MB"
start=$(date +%s)
in_root "$work/a" "cd tintorel && scripts/package" >"$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
say "scripts/package took $(elapsed "$start")"
deb=$(ls "$work/a/root/tintorel/build/package/"tintorel_*.deb)

# ---- 3. the package alone --------------------------------------------------------------------
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ] && echo same || echo differs; }
# caption ROOT PROGRAM [FONTCONFIG_FILE] > PNG: the 最上层 caption of the program's main window on
# an Xvfb in ROOT. The window is the only thing on the black screen, so its rectangle is what
# -trim leaves; the check box sits at (4,2) in it, 61x17. It waits until two pictures in a row
# agree and show more than the box's background.
caption() {
  local fb=$1/root/fb
  rm -rf "$fb"
  mkdir -p "$fb"
  # The root's PID namespace ends with this script, and Xvfb and the program with it.
  in_root "$1" "
    exec 3< <(exec Xvfb -displayfd 1 -fbdir /root/fb -nolisten tcp -screen 0 640x480x24 2>/dev/null)
    read -r n <&3
    ${3:+FONTCONFIG_FILE=$3} DISPLAY=:\$n $2 >/root/fb/program.log 2>&1 &
    timeout 120 bash -c 'until [ -e /root/fb/done ]; do sleep 0.1; done' || true
  " &
  local pid=$! deadline=$(( $(date +%s) + 60 ))
  : >"$fb/previous.png"
  while [ "$(date +%s)" -lt "$deadline" ]; do
    if convert "xwd:$fb/Xvfb_screen0" -trim +repage -crop 61x17+4+2 +repage "$fb/now.png" 2>/dev/null &&
      [ "$(identify -format %k "$fb/now.png")" -gt 2 ] && [ "$(same "$fb/now.png" "$fb/previous.png")" = same ]; then
      break
    fi
    mv -f "$fb/now.png" "$fb/previous.png" 2>/dev/null || true
    sleep 0.3
  done
  touch "$fb/done"
  wait "$pid" || true
  cat "$fb/now.png" 2>/dev/null || cat "$fb/program.log" >&2
}

caption "$work/a" /root/tintorel/build/bin/tintorel >"$work/with-fonts.png"
cat >"$work/a/root/dejavu-only.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>/tmp/fc-cache</cachedir></fontconfig>
EOF
caption "$work/a" /root/tintorel/build/bin/tintorel /root/dejavu-only.conf >"$work/boxes.png"
check "the caption drawn with no Chinese face differs" differs "$(same "$work/with-fonts.png" "$work/boxes.png")"

new_root "$work/b"
cp "$deb" "$work/b/root/"
rm -rf --one-file-system "$work/a"
start=$(date +%s)
in_root "$work/b" "apt-get update -qq && apt-get install -y -qq ./$(basename "$deb") >/dev/null" ||
  { echo "FAIL: the package does not install in a fresh root"; exit 1; }
say "installing the package took $(elapsed "$start"); $(( $(installed_mb "$work/b") - base_mb )) MB"
in_root "$work/b" "apt-get install -y -qq --no-install-recommends xvfb >/dev/null"
caption "$work/b" tintorel >"$work/installed.png"
check "the installed program draws the caption with the fonts its package brings" same \
  "$(same "$work/installed.png" "$work/with-fonts.png")"
say "the ring took $(elapsed "$ring_start")"
[ "$fails" -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }
