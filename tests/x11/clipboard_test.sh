#!/usr/bin/env bash
# The clipboard of the real program against other clients, on the X server that xserver.sh
# started: clipboard_test.sh CASE. It runs as a case of program_test.sh, whose helpers it uses.
# Needs CLIPBOARD_CLIENT (clipboard_client) besides what program_test.sh needs.

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Asks the main window to close and waits for the program's end; prints the milliseconds.
close_program() {
  "$X11_TEST_TOOL" close "$win"
  local start code=0
  start=$(date +%s%N)
  wait "$prog_pid" || code=$?
  prog_pid=""
  check "exit code" 0 "$code"
  closed_ms=$(ms_since "$start")
}

owner_pid() { "$CLIPBOARD_CLIENT" owner-pid; }

# Waits up to the given milliseconds for the process to be gone. An ended keeper whose parent
# was the program may stay a zombie where nobody reaps orphans (a container's first process).
running() { local s; s=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${s:0:1}" != Z ]; }
gone_within() {  # gone_within PID MS
  local start
  start=$(date +%s%N)
  while running "$1"; do
    [ "$(ms_since "$start")" -lt "$2" ] || { echo no; return; }
    sleep 0.02
  done
  echo yes
}

start_helper() {  # start_helper COMMAND...: runs it in the background until it prints "ready"
  "$@" >"$work/helper" &
  helpers+=($!)
  for _ in $(seq 100); do [ -s "$work/helper" ] && return 0; sleep 0.05; done
  echo "FAIL: $* did not start"
  exit 1
}

# ---- the values outlive the program ----------------------------------------------------------

keeper() {  # no clipboard manager: a cut-out, then a copied value, read after the end
  noise_root
  start_program
  start_capture 300 200
  select_region 100 50 300 250
  close_program
  check "program ends within 0.5 s after a cut-out" yes "$([ "$closed_ms" -lt 500 ] && echo yes || echo "no ($closed_ms ms)")"
  timeout 10 xclip -o -selection clipboard -t image/png >"$work/after.png" || true
  check "cut-out after the end" 0 "$(differs_from_ref "$work/after.png" 200x200+100+50)"
  timeout 10 xclip -o -selection clipboard -t image/bmp >"$work/after.bmp" || true
  check "cut-out as BMP after the end" 0 "$(differs_from_ref "$work/after.bmp" 200x200+100+50)"
  local keeper_pid
  keeper_pid=$(owner_pid)
  check "the keeper is not the program" yes "$([ "$keeper_pid" != none ] && [ "$keeper_pid" != "$prog_pid" ] && echo yes || echo no)"
  check "the keeper has no visible window" "" "$(xdotool search --onlyvisible --pid "$keeper_pid" 2>/dev/null || true)"

  xsetroot -solid '#123456'
  start_program
  key_at 300 200 F3
  check "a copy in a new run ends the keeper" yes "$(gone_within "$keeper_pid" 1000)"
  local value
  value=$(clip)
  check "F3 value" "18,52,86" "$value"
  close_program
  check "program ends within 0.5 s after a copy" yes "$([ "$closed_ms" -lt 500 ] && echo yes || echo "no ($closed_ms ms)")"
  check "F3 value after the end" "$value" "$(clip)"
  keeper_pid=$(owner_pid)
  "$X11_TEST_TOOL" send clipboard-owner selection-clear
  check_stays "a sent selection clear leaves the keeper serving" "$value" 0.5 clip
  echo other | xclip -selection clipboard -i
  check "the keeper ends within 1 s when another client takes the clipboard" yes "$(gone_within "$keeper_pid" 1000)"
  check "the other client's value" other "$(clip)"
}

keeper_server_killed() {
  start_program
  key_at 300 200 F1
  close_program
  local keeper_pid
  keeper_pid=$(owner_pid)
  check "a keeper runs" yes "$([ "$keeper_pid" != none ] && echo yes || echo no)"
  kill -9 "$XSERVER_PID"
  check "the keeper ends within 1 s of the server" yes "$(gone_within "$keeper_pid" 1000)"
}

keeper_deaf_manager() {  # a manager that never answers SAVE_TARGETS costs the program nothing
  start_helper "$CLIPBOARD_CLIENT" deaf-manager
  xsetroot -solid '#0000FF'
  start_program
  key_at 50 50 F1
  close_program
  check "program ends within 0.5 s" yes "$([ "$closed_ms" -lt 500 ] && echo yes || echo "no ($closed_ms ms)")"
  check "value after the end" "#0000FF" "$(clip)"
}

# ---- what other clients send ----------------------------------------------------------------

# The About memo's area as raw pixels; shots are taken with the button focused, so no caret blinks.
memo_shot() { import -window "$about_win" -crop 229x105+52+39 +repage -depth 8 "rgb:$1"; }
same_or_differs() { cmp -s "$1" "$2" && echo same || echo differs; }

# The main window's client area as raw pixels.
main_shot() { import -window "$win" -depth 8 "rgb:$1"; }

# The probe is live when the main window follows the pointer within a second.
probe_live() {
  local x=$((RANDOM % 400 + 10)) y=$((RANDOM % 300 + 10))
  main_shot "$work/probe_before"
  xdotool mousemove "$x" "$y"
  for _ in $(seq 20); do
    main_shot "$work/probe_after"
    cmp -s "$work/probe_before" "$work/probe_after" || { echo yes; return; }
    sleep 0.05
  done
  echo no
}

paste_owners() {  # pasting into the About memo from owners that stream, stay silent or send no text
  noise_root
  start_program
  click_client 101 102  # "?"
  about_win=$(wait_window '关于&帮助')
  [ -n "$about_win" ] || { echo "FAIL: the About window never showed"; exit 1; }
  sleep 0.3
  local memo_x memo_y
  read -r memo_x memo_y _ _ < <(xwininfo -id "$about_win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
  xdotool mousemove $((memo_x + 150)) $((memo_y + 90)) click 1
  xdotool key Tab
  sleep 0.3
  memo_shot "$work/memo_before"
  local owner
  for owner in incr-owner silent-owner atom-owner; do
    start_helper "$CLIPBOARD_CLIENT" "$owner"
    xdotool windowactivate --sync "$about_win" 2>/dev/null || true
    xdotool key shift+Tab ctrl+v
    check "probe live while pasting from $owner" yes "$(probe_live)"
    check "probe live later while pasting from $owner" yes "$(sleep 1; probe_live)"
    kill "${helpers[-1]}"
    xdotool windowactivate --sync "$about_win" 2>/dev/null || true
    xdotool key Tab
    sleep 0.3
    memo_shot "$work/memo_after"
    check "nothing pasted from $owner" same "$(same_or_differs "$work/memo_before" "$work/memo_after")"
  done
  check "memory after the stream" yes "$(awk '/VmRSS/{print ($2 < 200000) ? "yes" : "no (" $2 " kB)"}' /proc/$prog_pid/status)"
  # The same way, text from a well-behaved owner arrives.
  echo pasted | xclip -selection clipboard -i
  xdotool key shift+Tab ctrl+v Tab
  sleep 0.3
  memo_shot "$work/memo_after"
  check "text from xclip pasted" differs "$(same_or_differs "$work/memo_before" "$work/memo_after")"
  check "no error box" 2 "$(xdotool search --onlyvisible --pid "$prog_pid" 2>/dev/null | wc -l)"
}

whole_cut_out() {  # the whole screen of noise on the clipboard, then the main window back
  noise_root
  start_program
  read -r sw sh < <(xdpyinfo | awk '/dimensions/{split($2, d, "x"); print d[1], d[2]}')
  start_capture 300 200
  xdotool mousemove 0 0 click 1 sleep 0.05 mousemove $((sw - 1)) $((sh - 1)) click 1
  wait_state "$win" IsViewable || echo "FAIL: the main window did not come back"
  cut="$((sw - 1))x$((sh - 1))+0+0"
}

multiple_incr() {  # two large targets at once to one requestor window
  whole_cut_out
  check "MULTIPLE with two incremental transfers completes" 0 \
    "$(timeout 60 "$CLIPBOARD_CLIENT" multiple "$work/m.png" "$work/m.bmp"; echo $?)"
  check "PNG of the MULTIPLE" 0 "$(differs_from_ref "$work/m.png" "$cut")"
  check "BMP of the MULTIPLE" 0 "$(differs_from_ref "$work/m.bmp" "$cut")"
}

requestor_main_window() {  # a request that names our main window as the requestor
  whole_cut_out
  check "transfer into the main window completes" 0 \
    "$(timeout 60 "$CLIPBOARD_CLIENT" read image/png "$work/w.png" --requestor "$win"; echo $?)"
  check "the picture that came" 0 "$(differs_from_ref "$work/w.png" "$cut")"
  key_at 300 200 F1
  check "F1 still copies" "#$(hex_at "$work/ref.png" 300 200)" "$(clip)"
  overlay=$(xdotool search --name '^FrmCutPic$' | head -n1)
  click_client 84 11
  check "the capture button still answers" yes "$(wait_state "$overlay" IsViewable && echo yes || echo no)"
}

# The first PNG and a BMP of a large cut-out are made without holding up other requests for
# more than a tick. (The pieces of a transfer afterwards wait on the X server, which is shared.)
first_png_request() {
  whole_cut_out
  local target worst transfer
  for target in image/png image/bmp; do
    read -r worst transfer < <(timeout 60 "$CLIPBOARD_CLIENT" latency "$target" || echo failed)
    echo "longest TARGETS answer while $target is made: $worst ms; during its transfer: $transfer ms"
    check "longest TARGETS answer while $target is made within 100 ms" yes "$(in_time 100 "$worst")"
  done
  check "the probe keeps going" yes "$(probe_live)"
}

slow_reader() {  # a reader that pauses longer than 5 s between pieces still gets the whole picture
  whole_cut_out
  check "transfer with a 6.5 s pause completes" 0 \
    "$(timeout 60 "$CLIPBOARD_CLIENT" read image/png "$work/s.png" --pause-ms 6500; echo $?)"
  check "the picture that came" 0 "$(differs_from_ref "$work/s.png" "$cut")"
}

# Starts BMP readers that stall, one after another, each once the one before has stalled, and
# sets grown to what the process serving them grew by meanwhile (kB): stalled_bmp_readers PID COUNT
stalled_bmp_readers() {
  local before i
  before=$(kb "$1" VmRSS)
  for i in $(seq "$2"); do
    timeout 120 "$CLIPBOARD_CLIENT" read image/bmp "$work/stalled$i.bmp" --pause-ms 20000 2>"$work/reader$i" &
    helpers+=($!)
    wait_for 10 grep -q paused "$work/reader$i" || fail "reader $i got no first piece"
  done
  grown=$(( $(kb "$1" VmRSS) - before ))
}

# Readers that stall in the middle of a BMP share one file: twenty of them cost the program
# about one BMP, not one each, and each gets the whole picture once it reads on.
stalled_readers() {
  whole_cut_out
  timeout 60 "$CLIPBOARD_CLIENT" read image/png "$work/first.png" || fail "the PNG did not come"
  local bmp_kb
  stalled_bmp_readers "$prog_pid" 20
  timeout 60 "$CLIPBOARD_CLIENT" read image/bmp "$work/after.bmp" || fail "a reader beside the stalled ones got nothing"
  check "the BMP beside the stalled readers" 0 "$(differs_from_ref "$work/after.bmp" "$cut")"
  bmp_kb=$(( $(stat -c %s "$work/after.bmp") / 1024 ))
  echo "20 stalled BMP readers: the program grew by $grown kB; one BMP is $bmp_kb kB"
  # One BMP each would be twenty; an instrumented build's allocator holds freed blocks a while.
  check "20 stalled readers cost less than five BMPs" yes "$([ "$grown" -lt $((5 * bmp_kb)) ] && echo yes || echo "no: $grown kB")"
  wait "${helpers[@]: -20}" 2>/dev/null || true
  check "each stalled reader got the whole picture in the end" 0 "$(differs_from_ref "$work/stalled20.bmp" "$cut")"
}

# The keeper holds the picture as its PNG and makes the BMP from it when asked, within the
# program's bounds: readers that stall share one BMP there too.
keeper_stalled_readers() {
  whole_cut_out
  timeout 60 "$CLIPBOARD_CLIENT" read image/bmp "$work/program.bmp" || fail "the BMP did not come"
  close_program
  local keeper_pid bmp_kb
  keeper_pid=$(owner_pid)
  check "a keeper serves" yes "$([ "$keeper_pid" != none ] && echo yes || echo no)"
  bmp_kb=$(( $(stat -c %s "$work/program.bmp") / 1024 ))
  stalled_bmp_readers "$keeper_pid" 10
  echo "10 stalled BMP readers: the keeper grew by $grown kB; one BMP is $bmp_kb kB"
  # The BMP and, while it is made, the pixels decoded from the PNG.
  check "10 stalled readers cost the keeper less than three BMPs" yes \
    "$([ "$grown" -lt $((3 * bmp_kb)) ] && echo yes || echo "no: $grown kB")"
  wait "${helpers[@]: -10}" 2>/dev/null || true
  check "each stalled reader got the whole picture in the end" 0 "$(differs_from_ref "$work/stalled10.bmp" "$cut")"
}

# A reader that stalled past the transfer's limit loses that transfer only: its next requests,
# from the same window into the same property, are served.
reader_given_up() {
  whole_cut_out
  check "a read that stalls past the limit fails" 1 \
    "$(timeout 120 "$CLIPBOARD_CLIENT" read image/png "$work/stalled.png" --requestor "$win" --pause-ms 61000; echo $?)"
  check "the next read from that window completes" 0 \
    "$(timeout 60 "$CLIPBOARD_CLIENT" read image/png "$work/next.png" --requestor "$win"; echo $?)"
  check "the picture that came" 0 "$(differs_from_ref "$work/next.png" "$cut")"
  key_at 300 200 F1
  timeout 20 "$CLIPBOARD_CLIENT" read UTF8_STRING "$work/text" --requestor "$win" || true
  check "new text to that window" "#$(hex_at "$work/ref.png" 300 200)" "$(cat "$work/text")"
}

# SIGTERM and SIGINT end the program as closing its window does: the copied value stays. The
# keeper itself still ends on SIGTERM.
close_signals() {
  local sig value keeper_pid
  xsetroot -solid '#123456'
  # A program started behind "&" here would have SIGINT ignored, as a terminal's would not.
  launcher=(env --default-signal=INT)
  for sig in TERM INT; do
    start_program
    key_at 300 200 F3
    value=$(clip)
    kill -s "$sig" "$prog_pid"
    check "SIG$sig ends the program" yes "$(gone_within "$prog_pid" 5000)"
    check "the value after SIG$sig" "18,52,86" "$(clip)"
    keeper_pid=$(owner_pid)
    kill -s TERM "$keeper_pid"
    check "the keeper ends on SIGTERM" yes "$(gone_within "$keeper_pid" 2000)"
  done
}

source "$(dirname "$0")/program_test.sh" "$1"
