#!/usr/bin/env bash
# One check of a real window under a virtual X server of 1280 x 1024 at 24 bits (at 16
# bits for windowed16):
#   xvfb-check.sh windowed|windowed16|surface|fullscreen|program <display_probe> <Voxwright>
#     (program: the editor's shell on the default pack beside <Voxwright>)
#   xvfb-check.sh fonts <font_probe> <Voxwright>
#   xvfb-check.sh windows <window_probe> <Voxwright>
#   xvfb-check.sh contact <pack_contact> <Voxwright>
#   xvfb-check.sh msgbox|tooltip|hotkeys|dialog <controls_probe> <Voxwright>
#   xvfb-check.sh textedit <text_edit_probe> <Voxwright>
#   xvfb-check.sh frameview <frame_view_probe> <Voxwright>
#   xvfb-check.sh edit <frame_view_probe> <Voxwright>
#   xvfb-check.sh panels <frame_view_probe> <Voxwright>
#   xvfb-check.sh filedialog <frame_view_probe> <Voxwright>
#   xvfb-check.sh veldui <veldui_probe> <Voxwright>
#   xvfb-check.sh editor_tour <frame_view_probe> <Voxwright>
# VOX_XVFB_SHOT, when set, names a file that receives the window's screenshot; with
# VOX_XVFB_SHOTS set to a folder every screenshot is kept there.
# Screenshots of the root window show what reached the screen. Nothing here may raise a
# message box: under Xvfb it would wait for a click.
set -euo pipefail
check=$1
probe=$2
program=$3

if [[ -z "${VOX_XVFB_INNER:-}" ]]; then
  export VOX_XVFB_INNER=1
  depth=24
  [[ "$check" == windowed16 ]] && depth=16
  exec xvfb-run -a -s "-screen 0 1280x1024x$depth" "$0" "$@"
fi

# A real screen, not the tests' offscreen driver. The X libraries leave allocations that
# are reported only after SDL has unloaded them, where no suppression can name them.
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
pid=""
holder=""
cleanup() {
  if [[ -n "${VOX_XVFB_SHOTS:-}" ]]; then
    mkdir -p "$VOX_XVFB_SHOTS" && cp "$tmp"/*.png "$VOX_XVFB_SHOTS"/ 2>/dev/null || true
  fi
  if [[ -n "$pid" ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [[ -n "$holder" ]]; then kill "$holder" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "xvfb-check $check: $*" >&2; exit 1; }

# ImageMagick itself, wherever a stand-in of the same name lies earlier on the path.
convert() { if [[ -x /usr/bin/convert ]]; then /usr/bin/convert "$@"; else command convert "$@"; fi; }

shot() { import -window root "$tmp/$1.png"; }

# "r g b" of a pixel of a screenshot, in 8 bits a channel whatever the screen's depth.
pixel() {
  convert "$tmp/$1.png" -depth 8 -format "%[pixel:p{$2,$3}]" info: |
    sed -E 's/^[a-z]+a?\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/; s/^gray\(([0-9]+)\)$/\1 \1 \1/'
}

# Within one step of 5-6-5: 8 for red and blue, 4 for green.
near() {
  local got expected
  read -r -a got <<<"$1"
  read -r -a expected <<<"$2"
  local d
  for i in 0 1 2; do
    d=$((got[i] - expected[i]))
    d=${d#-}
    local step=8
    [[ $i -eq 1 ]] && step=4
    if ((d > step)); then return 1; fi
  done
}

count() { # shot x0 y0 x1 y1 "r g b": pixels of that colour (one 5-6-5 step) in the box
  python3 - "$tmp/$1.png" "$2" "$3" "$4" "$5" $6 <<'PY'
import subprocess, sys
path, x0, y0, x1, y1, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
w, h = x1 - x0, y1 - y0
raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x0}+{y0}", "+repage", "-depth", "8",
                      "rgb:-"], capture_output=True, check=True).stdout
n = 0
for i in range(0, len(raw), 3):
    if abs(raw[i] - r) <= 8 and abs(raw[i + 1] - g) <= 4 and abs(raw[i + 2] - b) <= 8:
        n += 1
print(n)
PY
}

# For the frame view probe fed on descriptor 3: sends a step and answers the probe's first
# line of reply that is not "done" (of the kinds named, or the usual ones).
reply() {
  local n
  n=$(wc -l <"$tmp/out")
  echo "$1" >&3
  wait_for "tail -n +$((n + 1)) \"\$tmp/out\" | grep -q '^done '"
  tail -n +$((n + 1)) "$tmp/out" | grep -E "^(${2:-point|cell|state|texture|saved|verify|at|info|dialog}) " | head -n 1 || true
}
# The root point of a probe's "point" reply.
at() { local p; p=$(reply "$1"); [[ "$p" == point\ * ]] || fail "no point for $1: $p"; echo "$((x + $(cut -d' ' -f2 <<<"$p"))) $((y + $(cut -d' ' -f3 <<<"$p")))"; }

# The geometry "WxH+X+Y" of the top-level window with this title, or nothing.
geometry() {
  xwininfo -root -tree | sed -nE "s/^ +0x[0-9a-f]+ \"$1\": .* ([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+) +.*/\1/p" | head -n 1
}

children() {
  xwininfo -root -children | sed -nE 's/^ +([0-9]+) child(ren)?[.:]?.*/\1/p'
}

start() {
  "$@" >"$tmp/out" 2>&1 &
  pid=$!
}

wait_for() {
  for _ in $(seq 200); do
    if eval "$1"; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then cat "$tmp/out" >&2; fail "the program ended early"; fi
    sleep 0.05
  done
  cat "$tmp/out" >&2
  fail "timed out waiting for: $1"
}

stop() {
  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  pid=""
  [[ $code -eq 0 ]] || { cat "$tmp/out" >&2; fail "exit code $code after SIGTERM"; }
  # The client that holds the server has no window of its own.
  [[ "$(children)" == "0" ]] || fail "a window is left: $(xwininfo -root -children)"
}

# For the probe's "find" steps, in an 800 x 600 window at x, y: waits until the window of
# that id is shown (and enabled, with "enabled") and answers its "at" line; the root point
# of an "at" line's middle; a click there; the pointer out of the way; a wait for the file
# dialog.
shown() {
  local a
  for _ in $(seq 120); do
    a=$(reply "find $1")
    if [[ "$a" != "at none" && ("${2:-}" != enabled || $(cut -d' ' -f7 <<<"$a") == 1) ]]; then
      echo "$a"
      return 0
    fi
    sleep 0.25
  done
  fail "window $1 never showed${2:+ $2}"
}
centre() { local r; read -r -a r <<<"$1"; echo "$((x + (r[2] + r[4]) / 2)) $((y + (r[3] + r[5]) / 2))"; }
press() { xdotool mousemove $(centre "$(shown "$1" enabled)") click 1; }
rest() { xdotool mousemove "$((x + 5))" "$((y + 595))"; }
dialog_up() {
  for _ in $(seq 120); do
    [[ "$(reply dialog)" != "dialog none" ]] && return 0
    sleep 0.25
  done
  fail "no file dialog came up"
}

colour="200 120 40"
# The server resets (and forgets its root's colour) whenever its last client leaves: one
# client stays connected throughout.
xev -root >/dev/null 2>&1 &
holder=$!
# A root of its own colour, so that black is something a window drew.
background="30 90 160"
convert -size 64x64 "xc:rgb(30,90,160)" "$tmp/background.png"
display -window root "$tmp/background.png" >/dev/null 2>&1 || true
shot before
near "$(pixel before 5 5)" "$background" || fail "the root shows $(pixel before 5 5)"

# A window of 800 x 600 that shows the colour, and the road its frames take.
windowed() {
  start "$probe" 800 600 "$1" 1 $colour
  wait_for 'grep -q "^ready window" "$tmp/out"'
  grep -q "^ready window: .*$2" "$tmp/out" || fail "the frames take another road: $(head -n 1 "$tmp/out")"
  wait_for '[[ -n "$(geometry display_probe)" ]]'
  sleep 0.3
  geo=$(geometry display_probe)
  [[ "$geo" == 800x600+* ]] || fail "client is $geo, not 800 x 600"
  IFS='+' read -r _ x y <<<"$geo"
  shot window
  got=$(pixel window $((x + 400)) $((y + 300)))
  near "$got" "$colour" || fail "the client's centre shows $got, not $colour"
  near "$(pixel window $((x - 5)) $((y + 300)))" "$background" || fail "the frame spills out"
  stop
}

case "$check" in
windowed)
  windowed 32 "XRGB8888, converted"
  ;;
windowed16)
  # The server's own 16 bits are the frame's: rows are copied as they are.
  windowed 16 "RGB565, plain copy"
  ;;
surface)
  # Without an accelerated renderer the window shows its own surface.
  export SDL_RENDER_DRIVER=software
  windowed 32 "window surface, XRGB8888, converted"
  ;;
fullscreen)
  start "$probe" 1280 1024 16 0 $colour
  wait_for 'grep -q "^ready full screen" "$tmp/out"'
  sleep 0.5
  shot screen
  for at in "0 0" "1279 0" "0 1023" "1279 1023" "640 512"; do
    got=$(pixel screen $at)
    near "$got" "$colour" || fail "the screen at $at shows $got, not $colour"
  done
  stop
  shot after
  [[ "$(compare -metric AE "$tmp/before.png" "$tmp/after.png" null: 2>&1)" == "0" ]] ||
    fail "the screen is not as it was"
  ;;
program)
  # The editor on the default pack beside the program: the window takes the title of string
  # 0x33B, shows the menu screen (its title picture at (20, 28) with the title text under
  # it) once the start-up notice has gone, draws the frame's cursor at the pointer and
  # misses nothing; the same with German asked for, and in Japanese on a copy of the pack.
  # Over the menu screen the pointer is the arrow.
  data=$(dirname "$program")
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")
  [[ -n "$title" ]] || fail "the English string table has no string 0x33B"
  editor_window() { # program, further options
    start "$1" -w -r800x600 -cursor:bmp "${@:2}"
    wait_for '[[ -n "$(xdotool search --name "^$title\$" 2>/dev/null)" ]]'
    sleep 1.5
    xwininfo -name "$title" >"$tmp/xwininfo" 2>&1 || fail "xwininfo finds no window \"$title\": $(cat "$tmp/xwininfo")"
    geo=$(geometry "$title")
    [[ "$geo" == 800x600+* ]] || fail "client is $geo, not 800 x 600"
    IFS='+' read -r _ x y <<<"$geo"
  }
  convert "$data/Res/UI/Shared/6410B233_Main/00000007_title.bmp" "$tmp/notice.ppm"
  # The twin ends in its hotspot record, which the converter reports and passes over.
  convert -quiet "$data/Res/UI/Shared/Cursors/arrow.bmp" "$tmp/cursor.ppm" 2>/dev/null || true
  notice_shown() { # name of the screenshot
    xdotool mousemove $((x + 600)) $((y + 450))
    sleep 0.7
    shot "$1"
    convert "$tmp/$1.png" "$tmp/$1.ppm"
    python3 "$(dirname "$0")/editor-shot.py" "$tmp/$1.ppm" "$x" "$y" "$tmp/notice.ppm" \
      "$tmp/cursor.ppm" $((x + 600)) $((y + 450)) 20 28 || fail "$1 does not show the menu screen"
    if grep -qi 'missing' "$tmp/out"; then fail "$1 misses: $(grep -i missing "$tmp/out" | head -3)"; fi
    stop
  }
  editor_window "$program"
  notice_shown window
  # The pack offers English alone: German, asked for, gives the same English window.
  editor_window "$program" -lGerman
  notice_shown german
  # A copy of the pack with the English table also in "Japanese\" draws the notice in the
  # code-page fonts.
  japanese="$tmp/japanese"
  mkdir "$japanese"
  cp "$program" "$japanese/"
  for library in Graven.so VeldUI.so; do
    [[ ! -f "$data/$library" ]] || cp "$data/$library" "$japanese/"
  done
  cp -r "$data/Res" "$data/Sys" "$japanese/"
  cp "$japanese/Res/Text/English/VOXStringsMain.IXF" "$japanese/Res/Text/Japanese/"
  editor_window "$japanese/$(basename "$program")" -lJapanese
  notice_shown japanese
  rm -rf "$japanese"
  # A copy of the program without its two libraries starts and quits the same way.
  bare=$(mktemp -d)
  cp "$program" "$bare/"
  ln -s "$data/Res" "$bare/Res"
  ln -s "$data/Sys" "$bare/Sys"
  editor_window "$bare/$(basename "$program")"
  stop
  rm -rf "$bare"
  shot after
  [[ "$(compare -metric AE "$tmp/before.png" "$tmp/after.png" null: 2>&1)" == "0" ]] ||
    fail "the screen is not as it was"
  ;;
fonts)
  start "$probe" "$tmp/dump.ppm"
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry font_probe)" ]]'
  sleep 0.3
  geo=$(geometry font_probe)
  [[ "$geo" == 800x600+* ]] || fail "client is $geo, not 800 x 600"
  IFS='+' read -r _ x y <<<"$geo"
  read -r _ rx ry rw rh < <(grep "^ready" "$tmp/out")
  shot window
  if [[ -n "${VOX_XVFB_SHOT:-}" ]]; then cp "$tmp/window.png" "$VOX_XVFB_SHOT"; fi
  convert "$tmp/window.png" -crop "${rw}x${rh}+$((x + rx))+$((y + ry))" +repage -depth 8 \
    "$tmp/shot.ppm"
  "$probe" compare "$tmp/shot.ppm" "$tmp/dump.ppm" || fail "the paragraph differs from the buffer"
  stop
  ;;
contact)
  # The pack's contact sheet: each page is a 1024 x 768 client full of pictures and
  # lines of text; the pages are joined into contact.png.
  for page in 0 1 2 3 4; do
    start "$probe" "$page"
    wait_for 'grep -q "^ready" "$tmp/out"'
    wait_for '[[ -n "$(geometry pack_contact)" ]]'
    sleep 0.3
    geo=$(geometry pack_contact)
    [[ "$geo" == 1024x768+* ]] || fail "page $page: client is $geo, not 1024 x 768"
    IFS='+' read -r _ x y <<<"$geo"
    shot "root-$page"
    convert "$tmp/root-$page.png" -crop "1024x768+$x+$y" +repage "$tmp/page-$page.png"
    colours=$(convert "$tmp/page-$page.png" -format %k info:)
    ((colours > 40)) || fail "page $page shows only $colours colours"
    rm "$tmp/root-$page.png"
    stop
  done
  montage "$tmp"/page-[0-4].png -tile 2x -geometry +6+6 -background '#6c71b9' "$tmp/contact.png"
  ;;
windows)
  # Two windows side by side: a click turns the right one green, a key then red; the
  # left one stays grey, and Alt+F4 closes nothing.
  grey="99 101 99"
  blue="0 0 206"
  green="0 202 0"
  red="206 0 0"
  start "$probe"
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry window_probe)" ]]'
  sleep 0.3
  geo=$(geometry window_probe)
  [[ "$geo" == 800x600+* ]] || fail "client is $geo, not 800 x 600"
  IFS='+' read -r _ x y <<<"$geo"
  leftAt="$((x + 200)) $((y + 300))"
  rightAt="$((x + 600)) $((y + 300))"
  shot first
  near "$(pixel first $leftAt)" "$grey" || fail "the left window shows $(pixel first $leftAt)"
  near "$(pixel first $rightAt)" "$blue" || fail "the right window shows $(pixel first $rightAt)"
  xdotool mousemove $((x + 600)) $((y + 300)) click 1
  sleep 0.5
  shot clicked
  near "$(pixel clicked $rightAt)" "$green" || fail "after the click the right window shows $(pixel clicked $rightAt)"
  near "$(pixel clicked $leftAt)" "$grey" || fail "after the click the left window shows $(pixel clicked $leftAt)"
  xdotool key a
  sleep 0.5
  shot keyed
  near "$(pixel keyed $rightAt)" "$red" || fail "after the key the right window shows $(pixel keyed $rightAt)"
  near "$(pixel keyed $leftAt)" "$grey" || fail "after the key the left window shows $(pixel keyed $leftAt)"
  xdotool key alt+F4
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "Alt+F4 ended the program"
  [[ -n "$(geometry window_probe)" ]] || fail "Alt+F4 closed the window"
  shot after-alt-f4
  stop
  ;;
msgbox)
  # A box of style 1 with a caption: its face, its frame lines and the faces of its two
  # buttons at the rects the probe logged; a click on Cancel answers Cancel.
  start "$probe" msgbox
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry controls_probe)" ]]'
  sleep 0.5
  IFS='+' read -r _ x y <<<"$(geometry controls_probe)"
  read -r _ bl bt br bb <<<"$(grep '^box ' "$tmp/out")"
  read -r _ ol ot or ob <<<"$(grep '^ok ' "$tmp/out")"
  read -r _ cl ct cr cb <<<"$(grep '^cancel ' "$tmp/out")"
  shot box
  near "$(pixel box $((x + bl + 4)) $((y + bt + 4)))" "124 144 255" || fail "the box's face shows $(pixel box $((x + bl + 4)) $((y + bt + 4)))"
  near "$(pixel box $((x + bl)) $((y + (bt + bb) / 2)))" "255 255 255" || fail "the box's left line is not white"
  near "$(pixel box $((x + br - 1)) $((y + (bt + bb) / 2)))" "128 128 128" || fail "the box's right line is not grey"
  near "$(pixel box $((x + ol + 6)) $((y + (ot + ob) / 2)))" "0 192 0" || fail "OK shows $(pixel box $((x + ol + 6)) $((y + (ot + ob) / 2)))"
  near "$(pixel box $((x + cl + 6)) $((y + (ct + cb) / 2)))" "192 0 0" || fail "Cancel shows $(pixel box $((x + cl + 6)) $((y + (ct + cb) / 2)))"
  xdotool mousemove $((x + (cl + cr) / 2)) $((y + (ct + cb) / 2)) click 1
  wait_for 'grep -q "^result 0x53018147" "$tmp/out"'
  sleep 0.3
  shot answered
  near "$(pixel answered $((x + bl + 4)) $((y + bt + 4)))" "30 60 30" || fail "the box is still shown"
  stop
  ;;
tooltip)
  # A button whose tip comes after its delay, centred below it, and goes on its own.
  start "$probe" tooltip
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry controls_probe)" ]]'
  sleep 0.3
  IFS='+' read -r _ x y <<<"$(geometry controls_probe)"
  read -r _ bl bt br bb <<<"$(grep '^button ' "$tmp/out")"
  xdotool mousemove $((x + (bl + br) / 2)) $((y + (bt + bb) / 2))
  wait_for 'grep -q "^shown" "$tmp/out"'
  sleep 0.3
  read -r _ tl tt tr tb <<<"$(grep '^tip ' "$tmp/out")"
  ((tt == bb + 2)) || fail "the tip's top is $tt, the button's bottom $bb"
  d=$(((tl + tr) - (bl + br)))
  ((${d#-} <= 1)) || fail "the tip ($tl..$tr) is not centred on the button ($bl..$br)"
  shot tip
  near "$(pixel tip $((x + tl + 1)) $((y + (tt + tb) / 2)))" "255 255 224" || fail "the tip's face shows $(pixel tip $((x + tl + 1)) $((y + (tt + tb) / 2)))"
  wait_for 'grep -q "^gone" "$tmp/out"'
  sleep 0.3
  shot gone
  near "$(pixel gone $((x + tl + 1)) $((y + (tt + tb) / 2)))" "30 60 30" || fail "after it went the tip's place shows $(pixel gone $((x + tl + 1)) $((y + (tt + tb) / 2)))"
  stop
  ;;
hotkeys)
  # Three bindings of the default hotkey file deliver their commands once each; Ctrl alone
  # delivers nothing.
  start "$probe" hotkeys
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry controls_probe)" ]]'
  sleep 0.3
  IFS='+' read -r _ x y <<<"$(geometry controls_probe)"
  xdotool mousemove $((x + 400)) $((y + 300)) click 1
  sleep 0.2
  xdotool key ctrl+z
  xdotool key ctrl+s
  xdotool key Left
  wait_for '[[ $(grep -c "^command" "$tmp/out") -ge 3 ]]'
  sleep 0.3
  [[ "$(grep "^command" "$tmp/out" | tr '\n' ' ')" == "command 52 command 72 command 31 " ]] || fail "the keys delivered: $(grep "^command" "$tmp/out" | tr '\n' ' ')"
  xdotool key ctrl
  sleep 0.5
  [[ $(grep -c "^command" "$tmp/out") -eq 3 ]] || fail "Ctrl alone delivered $(tail -n 1 "$tmp/out")"
  stop
  ;;
textedit)
  # Typing into a focused text edit, then a choice from the combo box's drop-down list.
  start "$probe" "$tmp/dump.ppm"
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry text_edit_probe)" ]]'
  sleep 0.3
  wid=$(xdotool search --name '^text_edit_probe$' | head -n 1)
  xdotool windowfocus --sync "$wid"
  IFS='+' read -r _ x y <<<"$(geometry text_edit_probe)"
  read -r _ _ el et er eb _ cl ct cr cb <<<"$(grep '^ready' "$tmp/out")"
  xdotool mousemove $((x + el + 20)) $((y + (et + eb) / 2)) click 1
  sleep 0.2
  # A key outside the keymap is bound to a spare keycode only while xdotool sends it; on a
  # loaded machine the program can read the event after the binding is gone and see no
  # character at all. A layout that has the key of its own avoids that; where none can be
  # set, a lost key is pressed again (a key that arrived is not).
  setxkbmap fr 2>/dev/null || true
  xdotool type --delay 30 "Halle 7"
  for _ in 1 2 3; do
    xdotool key eacute
    for _ in $(seq 40); do
      grep -q "^text 48 61 6C 6C 65 20 37 E9$" "$tmp/out" && break 2
      sleep 0.05
    done
  done
  wait_for 'grep -q "^text 48 61 6C 6C 65 20 37 E9$" "$tmp/out"'
  sleep 0.3
  shot typed
  kill -USR1 "$pid"
  wait_for 'grep -q "^dumped" "$tmp/out"'
  convert "$tmp/typed.png" -crop "$((er - el))x$((eb - et))+$((x + el))+$((y + et))" +repage \
    -depth 8 "$tmp/edit.ppm"
  "$probe" compare "$tmp/edit.ppm" "$tmp/dump.ppm" || fail "the edit differs from the buffer"
  # The button opens the list right below the combo box: rows of 8 pixels in its colour.
  list="224 224 248"
  panel="40 80 40"
  xdotool mousemove $((x + cr - 8)) $((y + (ct + cb) / 2)) click 1
  sleep 0.5
  xdotool mousemove $((x + cl + 200)) $((y + cb + 2 * 8 + 4))
  sleep 0.5
  shot open
  near "$(pixel open $((x + cl + 250)) $((y + cb + 4)))" "$list" || fail "the first row shows $(pixel open $((x + cl + 250)) $((y + cb + 4)))"
  near "$(pixel open $((x + cl + 250)) $((y + cb + 2 * 8 + 4)))" "248 200 0" || fail "the third row is not highlighted: $(pixel open $((x + cl + 250)) $((y + cb + 2 * 8 + 4)))"
  near "$(pixel open $((x + cl + 250)) $((y + cb + 4 * 8 + 4)))" "$list" || fail "the fifth row shows $(pixel open $((x + cl + 250)) $((y + cb + 4 * 8 + 4)))"
  near "$(pixel open $((x + cl + 250)) $((y + cb + 5 * 8 + 6)))" "$panel" || fail "the list reaches below its rows"
  xdotool click 1
  wait_for 'grep -q "^selection 2 Blue$" "$tmp/out"'
  sleep 0.3
  [[ "$(grep "^notify 1[15]" "$tmp/out" | tr '\n' ' ')" == "notify 15 notify 11 " ]] || fail "the choice notified: $(grep "^notify 1[15]" "$tmp/out" | tr '\n' ' ')"
  shot chosen
  near "$(pixel chosen $((x + cl + 250)) $((y + cb + 2 * 8 + 4)))" "$panel" || fail "the list is still shown"
  stop
  ;;
dialog)
  # A movable framed dialog run modally: dragged by its title bar by (120, 80), its frame's
  # corners move by exactly that and the ground shows where it was; the log gives the new
  # rect. A click on its closing button ends the run with 0.
  red="255 0 0"
  blue="0 0 255"
  ground="30 60 30"
  start "$probe" dialog
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry controls_probe)" ]]'
  sleep 0.5
  IFS='+' read -r _ x y <<<"$(geometry controls_probe)"
  read -r _ dl dt dr db <<<"$(grep '^dialog ' "$tmp/out")"
  shot before
  near "$(pixel before $((x + dl)) $((y + dt)))" "$red" || fail "the top left corner shows $(pixel before $((x + dl)) $((y + dt)))"
  near "$(pixel before $((x + dr - 1)) $((y + db - 1)))" "$blue" || fail "the bottom right corner shows $(pixel before $((x + dr - 1)) $((y + db - 1)))"
  gx=$((x + dl + 60))
  gy=$((y + dt + 10))
  xdotool mousemove $gx $gy
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove $((gx + 40)) $((gy + 30))
  sleep 0.2
  xdotool mousemove $((gx + 120)) $((gy + 80))
  sleep 0.2
  xdotool mouseup 1
  wait_for 'grep -q "^moved" "$tmp/out"'
  read -r _ ml mt mr mb <<<"$(grep '^moved ' "$tmp/out" | tail -1)"
  [[ "$ml $mt $mr $mb" == "$((dl + 120)) $((dt + 80)) $((dr + 120)) $((db + 80))" ]] ||
    fail "the dialog moved to $ml $mt $mr $mb from $dl $dt $dr $db"
  sleep 0.5
  shot moved
  near "$(pixel moved $((x + ml)) $((y + mt)))" "$red" || fail "after the drag the top left corner shows $(pixel moved $((x + ml)) $((y + mt)))"
  near "$(pixel moved $((x + mr - 1)) $((y + mb - 1)))" "$blue" || fail "after the drag the bottom right corner shows $(pixel moved $((x + mr - 1)) $((y + mb - 1)))"
  near "$(pixel moved $((x + dl)) $((y + dt)))" "$ground" || fail "where the dialog was shows $(pixel moved $((x + dl)) $((y + dt)))"
  read -r _ bl bt br bb <<<"$(grep '^button ' "$tmp/out" | tail -1)"
  xdotool mousemove $((x + (bl + br) / 2)) $((y + (bt + bb) / 2)) click 1
  wait_for 'grep -q "^result 0$" "$tmp/out"'
  stop
  ;;
frameview)
  # The buttons of the box on screen, logged by the probe's "boxes" step: rect becomes the
  # rectangle of the answer's button, "left top right bottom", or nothing.
  boxes=0
  button() {
    boxes=$((boxes + 1))
    echo boxes >&3
    wait_for "[[ \$(grep -c '^done boxes\$' \"\$tmp/out\") -ge $boxes ]]"
    rect=$(awk -v id="$1" -v n="$boxes" '/^done boxes$/ { seen++ } $1 == "button" && $2 == id && seen == n - 1 { r = $3 " " $4 " " $5 " " $6 } END { print r }' "$tmp/out")
  }
  click() { # answer id, what it is
    button "$1"
    [[ -n "$rect" ]] || fail "the box shows no $2 button: $(grep -E "^(button|done boxes)" "$tmp/out" | tr "\n" ";")"
    read -r l t r b <<<"$rect"
    xdotool mousemove $((x + (l + r) / 2)) $((y + (t + b) / 2)) click 1
    sleep 0.5
  }
  # Quitting with unsaved work: the save question, No, then the quit confirmation; Cancel
  # keeps the editor running. Again No, then OK ends the run with exit code 0.
  quit_flow() {
    echo quit >&3
    wait_for "grep -q '^done quit\$' \"\$tmp/out\""
    sleep 0.5
    shot save-question
    button 5301814C
    [[ -n "$rect" ]] || fail "the save question has no Yes"
    click 53018149 No
    shot quit-question
    click 53018147 Cancel
    kill -0 "$pid" 2>/dev/null || fail "Cancel ended the editor"
    button 53018147
    [[ -z "$rect" ]] || fail "the quit question is still open after Cancel"
    echo quit >&3
    sleep 0.8
    click 53018149 No
    click 5301814A OK
    local code=0
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    wait "$pid" || code=$?
    pid=""
    exec 3>&-
    [[ $code -eq 0 ]] || { cat "$tmp/out" >&2; fail "OK ended the run with exit code $code"; }
  }
  # The editor's main frame and construction view, in both windowed screen sizes: each step
  # of the probe is shot and checked at points computed from the geometry it logs, and each
  # step changes the picture.
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")
  # The probe's building has lot size 2.
  convert "$(dirname "$probe")/Res/UI/Shared/C41602B3_CBUI/000000c2_lot2.bmp" "$tmp/plate.ppm"
  for size in 1024x768 800x600; do
    fifo="$tmp/steps"
    rm -f "$fifo"
    mkfifo "$fifo"
    "$probe" -w "-r$size" <"$fifo" >"$tmp/out" 2>&1 &
    pid=$!
    exec 3>"$fifo"
    wait_for 'grep -q "^ready" "$tmp/out"'
    wait_for '[[ -n "$(geometry "$title")" ]]'
    geo=$(geometry "$title")
    [[ "$geo" == ${size}+* ]] || fail "client is $geo, not $size"
    IFS='+' read -r _ x y <<<"$geo"
    previous=""
    for step in new hover zoom scroll rotate paint spin; do
      echo "$step" >&3
      wait_for "grep -q '^done $step\$' "\$tmp/out""
      sleep 0.4
      shot "$size-$step"
      convert "$tmp/$size-$step.png" "$tmp/$size-$step.ppm"
      python3 "$(dirname "$0")/frame-view-shot.py" "$tmp/$size-$step.ppm" "$x" "$y" "$tmp/out" \
        "$step" "${previous:--}" "$tmp/plate.ppm" ||
        fail "$size, step $step: the picture is not as the geometry says"
      previous="$tmp/$size-$step.ppm"
      # The whole client against its expected picture; the spin's angle depends on the
      # frames' timing, so that step has none.
      if [[ "$step" != spin ]]; then
        expected="$(dirname "$0")/expected/frameview-$size-$step.png"
        convert "$tmp/$size-$step.png" -crop "${size}+$x+$y" +repage "$tmp/client.png"
        if [[ -n "${VOX_XVFB_UPDATE_PICTURES:-}" ]]; then
          mkdir -p "$(dirname "$expected")"
          convert "$tmp/client.png" -strip "$expected"
        else
          [[ -f "$expected" ]] || fail "no expected picture $expected (scripts/update-pictures)"
          convert "$tmp/client.png" "$tmp/client.ppm"
          convert "$expected" "$tmp/expected.ppm"
          python3 "$(dirname "$0")/picture-diff.py" "$tmp/client.ppm" "$tmp/expected.ppm" ||
            fail "$size, step $step: the picture differs from $expected"
        fi
      fi
    done
    if [[ "$size" == 1024x768 ]]; then
      quit_flow
    else
      exec 3>&-
      stop
    fi
  done
  ;;
edit)
  # Editing with the mouse and the keys through xdotool, in a 1024 x 768 window: each step
  # changes the building and the picture at the probe's points, Ctrl+Z takes exactly that
  # step back and Ctrl+Y puts it again; the saved file reads back as the building shown.
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")
  fifo="$tmp/steps"
  mkfifo "$fifo"
  "$probe" -w -r1024x768 <"$fifo" >"$tmp/out" 2>&1 &
  pid=$!
  exec 3>"$fifo"
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry "$title")" ]]'
  IFS='+' read -r _ x y <<<"$(geometry "$title")"
  rest() { xdotool mousemove "$x" "$((y + 760))"; sleep 0.3; }
  key() { xdotool mousemove "$((x + 5))" "$((y + 760))" key "$1"; sleep 0.3; }
  click() { xdotool mousemove $1 click "${2:-1}"; sleep 0.2; rest; }
  drag() { xdotool mousemove $1 mousedown "$3"; sleep 0.1; xdotool mousemove $2; sleep 0.1; xdotool mousemove $2 mouseup "$3"; sleep 0.2; rest; }
  look() { shot "$1"; pixel "$1" $2; }
  red() { local c; read -r -a c <<<"$1"; ((c[0] > c[1] + 40 && c[0] > c[2] + 40)); }
  # Takes a step back and forth: the points show the earlier picture, then the new one.
  undo_redo() {
    local name=$1 point=$2 before=$3 after=$4
    key ctrl+z
    near "$(look "$name-undone" "$point")" "$before" || fail "$name: Ctrl+Z left $(look "$name-undone" "$point"), not $before"
    key ctrl+y
    near "$(look "$name-redone" "$point")" "$after" || fail "$name: Ctrl+Y shows $(look "$name-redone" "$point"), not $after"
  }
  undo_count() { reply state | sed -E 's/.* undo (-?[0-9]+)$/\1/'; }

  reply blank >/dev/null
  reply "mode 0" >/dev/null
  rest
  # 1. The flat plane up a notch, a block on it (T: the block tool).
  xdotool mousemove $(at "where bottom 3 3") click 4
  sleep 0.3
  key t
  [[ $(reply state) == "state tool 5 "* ]] || fail "T did not give the block tool: $(reply state)"
  plane=$(at "where bottom 3 3")
  before=$(look block-before "$(at 'where bottom 3 3')")
  click "$plane"
  [[ $(reply "cell 3 3 1") == "cell 0 0 "* ]] || fail "no block at 3 3 1: $(reply 'cell 3 3 1')"
  top=$(at "where face 3 3 1")
  after=$(look block "$top")
  key ctrl+z
  [[ $(reply "cell 3 3 1") == "cell none" ]] || fail "Ctrl+Z left the block"
  undone=$(look block-undone "$top")
  ! near "$undone" "$after" || fail "the block's top still shows after Ctrl+Z: $undone"
  key ctrl+y
  [[ $(reply "cell 3 3 1") == "cell 0 0 "* ]] || fail "Ctrl+Y did not bring the block back"
  near "$(look block-redone "$top")" "$after" || fail "Ctrl+Y shows $(look block-redone "$top"), not $after"

  # 2. A line and a box (T: line, T: box).
  key t
  drag "$(at 'where bottom 6 2')" "$(at 'where bottom 6 9')" 1
  for c in 2 5 9; do
    [[ $(reply "cell 6 $c 1") == "cell 0 0 "* ]] || fail "the line has no cell at 6 $c 1"
  done
  key t
  drag "$(at 'where bottom 10 10')" "$(at 'where bottom 12 13')" 1
  for c in "10 10" "12 13" "11 12"; do
    [[ $(reply "cell $c 1") == "cell 0 0 "* ]] || fail "the box has no cell at $c 1"
  done
  key ctrl+z
  [[ $(reply "cell 11 12 1") == "cell none" ]] || fail "Ctrl+Z left the box"
  [[ $(reply "cell 6 5 1") == "cell 0 0 "* ]] || fail "Ctrl+Z took the line too"
  key ctrl+y
  [[ $(reply "cell 11 12 1") == "cell 0 0 "* ]] || fail "Ctrl+Y did not bring the box back"

  # 3. Paint mode in red: the brush on a face, the bucket on the line's wall.
  reply "mode 1" >/dev/null
  red_id=$(reply "texture color 255,0,0" | cut -d' ' -f2)
  [[ "$red_id" != 0 ]] || fail "no red texture"
  key t
  [[ $(reply state) == "state tool 8 "* ]] || fail "T did not give the brush: $(reply state)"
  face=$(at "where face 3 3 1")
  before=$(look brush-before "$face")
  click "$face"
  [[ $(reply "cell 3 3 1") == *" $red_id:"* ]] || fail "the brush painted nothing: $(reply 'cell 3 3 1')"
  after=$(look brush "$face")
  red "$after" || fail "the brushed face is $after, not red"
  undo_redo brush "$face" "$before" "$after"
  key t
  wall=$(at "where face 6 5 1")
  click "$wall"
  painted=0
  for c in 2 3 4 6 7 8 9; do
    [[ $(reply "cell 6 $c 1") == *" $red_id:"* ]] && painted=$((painted + 1))
  done
  ((painted >= 6)) || fail "the bucket painted $painted of the wall's other cells"

  # 4. Decal mode: the pack's 32 x 48 window on the line (T: the decal tool).
  reply "mode 2" >/dev/null
  decal_id=$(reply "texture window 04.tga" | cut -d' ' -f2)
  [[ "$decal_id" != 0 ]] || fail "no decal texture"
  key t
  [[ $(reply state) == "state tool 10 "* ]] || fail "T did not give the decal tool: $(reply state)"
  click "$(at 'where face 6 5 1')"
  [[ $(reply "cell 6 5 1") =~ \ [0-9]+:[0-9]+:$decal_id: ]] || fail "no decal on 6 5 1: $(reply 'cell 6 5 1')"
  [[ $(reply "cell 6 6 1") =~ \ [0-9]+:[0-9]+:$decal_id: ]] || fail "the decal does not reach 6 6 1"
  key ctrl+z
  [[ ! $(reply "cell 6 5 1") =~ :$decal_id: ]] || fail "Ctrl+Z left the decal"
  key ctrl+y
  [[ $(reply "cell 6 5 1") =~ :$decal_id: ]] || fail "Ctrl+Y did not bring the decal back"

  # 5. Erasing: a right drag with the block tool, and the eraser (E) on a plane cell.
  reply "mode 0" >/dev/null
  reply "tool 5" >/dev/null
  drag "$(at 'where bottom 6 2')" "$(at 'where bottom 6 4')" 3
  for c in 2 3 4; do
    [[ $(reply "cell 6 $c 1") == "cell none" ]] || fail "the right drag left 6 $c 1"
  done
  [[ $(reply "cell 6 6 1") != "cell none" ]] || fail "the right drag went too far"
  key e
  click "$(at 'where bottom 6 7')"
  [[ $(reply "cell 6 7 1") == "cell none" ]] || fail "the eraser left 6 7 1"
  key ctrl+z
  [[ $(reply "cell 6 7 1") != "cell none" ]] || fail "Ctrl+Z did not restore 6 7 1"
  key ctrl+y

  # 6. The eyedropper (I) takes the red back in paint mode.
  reply "mode 1" >/dev/null
  reply "texture color 96,150,92" >/dev/null
  key i
  click "$(at 'where face 3 3 1')"
  grep -q "^picked 1 $red_id 0" "$tmp/out" || fail "the eyedropper posted nothing"
  [[ $(reply state) == *" paint $red_id "* ]] || fail "the eyedropper left $(reply state)"

  # Bad input: a click outside the lot, a drag released outside the window, unbound keys.
  reply "mode 0" >/dev/null
  reply "tool 5" >/dev/null
  count=$(undo_count)
  click "$((x + 20)) $((y + 20))"
  [[ $(undo_count) == "$count" ]] || fail "a click outside the lot changed the log"
  xdotool mousemove $(at 'where bottom 2 12') mousedown 1
  sleep 0.1
  xdotool mousemove "$((x - 40))" "$((y + 300))" mouseup 1
  sleep 0.3
  click "$(at 'where bottom 1 12')"
  [[ $(reply "cell 1 12 1") != "cell none" ]] || fail "no press works after a release outside"
  count=$(undo_count)
  key F11
  key ctrl+j
  [[ $(undo_count) == "$count" ]] || fail "an unbound key changed the log"
  [[ $(reply state) == "state tool 5 "* ]] || fail "an unbound key changed the tool"

  # The file reads back as the building shown.
  [[ $(reply "save $tmp/edited.bld") == "saved 1" ]] || fail "the save failed"
  verdict=$(reply "verify $tmp/edited.bld")
  [[ "$verdict" == "verify ok "* ]] || { cat "$tmp/out" | tail -n 40 >&2; fail "$verdict"; }
  exec 3>&-
  stop
  ;;
panels)
  # The tool bar on the editor screen of a new lot-1 building, reached from the start
  # screen's New and the prompt's lot 1: its bands, headers, idle picture and overview; the
  # blocks palette, a shape placed by a click and a line by a drag; the colours page, a
  # swatch painted on a face in its lit colour; the decal layouts; a glide of a long page;
  # zoom and rotate; the eyedropper; preview; and the save through the file dialog, read
  # back. Clicks go to the rectangles the probe reports; each screenshot is measured.
  strings="$(dirname "$0")/../../resources/strings/English.tsv"
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$strings")
  build=$(cd "$(dirname "$probe")" && pwd)
  pictures="$build/Res/UI/Shared/C41602B3_CBUI"
  data="$tmp/data"
  mkdir -p "$data/Buildings"
  cp "$probe" "$data/frame_view_probe"
  cp -r "$build/Res" "$build/Sys" "$data/"
  for part in VeldUI.so Graven.so; do ln -s "$build/$part" "$data/$part"; done
  fifo="$tmp/steps"
  mkfifo "$fifo"
  "$data/frame_view_probe" -w -r800x600 <"$fifo" >"$tmp/out" 2>&1 &
  pid=$!
  exec 3>"$fifo"
  wait_for 'grep -q "^ready" "$tmp/out"'
  wait_for '[[ -n "$(geometry "$title")" ]]'
  IFS='+' read -r _ x y <<<"$(geometry "$title")"
  measure() { python3 "$(dirname "$0")/panels-shot.py" "$@"; }
  snap() { shot "$1"; convert "$tmp/$1.png" "$tmp/$1.ppm"; }
  # Every line the probe printed for a step, up to its "done".
  lines() {
    local n
    n=$(wc -l <"$tmp/out")
    echo "$1" >&3
    wait_for "tail -n +$((n + 1)) \"\$tmp/out\" | grep -q '^done '"
    tail -n +$((n + 1)) "$tmp/out" | sed '/^done /,$d'
  }
  # The panels report, kept; field NAME answers the words of its first line of that name,
  # the window rectangles in root coordinates.
  report() { lines panels >"$tmp/panels"; }
  field() { grep "^$1 " "$tmp/panels" | head -n 1 | cut -d' ' -f2-; }
  rect() { # name or "item ID": "l t r b" in root coordinates
    local r
    if [[ "$1" == item\ * ]]; then
      read -r -a r <<<"$(grep "^item $2 " "$tmp/panels" | cut -d' ' -f3-)"
    else
      read -r -a r <<<"$(field "$1")"
    fi
    [[ ${#r[@]} -ge 4 ]] || fail "no $* in the report: $(tr '\n' ';' <"$tmp/panels")"
    echo "$((x + r[0])) $((y + r[1])) $((x + r[2])) $((y + r[3]))"
  }
  centre_of() { local r; read -r -a r <<<"$1"; echo "$(((r[0] + r[2]) / 2)) $(((r[1] + r[3]) / 2))"; }
  # Polls a step until its reply matches.
  until_reply() { # step pattern what
    for _ in $(seq 80); do
      [[ $(reply "$1") == $2 ]] && return 0
      sleep 0.1
    done
    fail "$3: $(reply "$1")"
  }
  # Opens the paints palette's combo box, moves through it with the keys and waits until
  # the page report matches.
  choose_page() { # keys page-pattern what
    local cl ct cr cb
    read -r cl ct cr cb <<<"$(rect combo)"
    xdotool mousemove $((cr - 6)) $(((ct + cb) / 2)) click 1
    sleep 0.5
    # shellcheck disable=SC2086
    xdotool key $1 Return
    for _ in $(seq 40); do
      report
      # shellcheck disable=SC2053
      [[ $(field page) == $2 ]] && return 0
      sleep 0.25
    done
    fail "$3 $(field page)"
  }

  # 1. The start screen's New, lot 1 and OK.
  press A3CCA1C0
  shown A2FBB0B4 enabled >/dev/null
  press A3CCA1C7
  sleep 0.3
  press A2FBB0B4
  shown E4161B03 >/dev/null
  rest
  sleep 1
  report
  snap start
  read -r tl tt _ <<<"$(rect toolbar)"
  view_box="$x $y $tl $((y + 600))"
  near "$(pixel start $((tl + 174)) $((tt + 300)))" "193 194 250" || fail "no lavender band"
  near "$(pixel start $((tl + 129)) $((tt + 300)))" "144 152 240" || fail "no blue band"
  (($(count start $((tl + 149)) $((tt + 3)) $((tl + 221)) $((tt + 195)) "218 220 255") > 500)) ||
    fail "the four headers do not show"
  for h in E4161B03 E4161B04 E4161B05 E4161B06; do shown $h >/dev/null; done
  convert "$pictures/00000005_idle.bmp" "$tmp/idle.ppm"
  convert "$pictures/000000b0_overview.bmp" "$tmp/overview.ppm"
  [[ $(field idle) == *" 1" ]] || fail "the idle picture is hidden at the start"
  read -r il it _ <<<"$(rect idle)"
  read -r alike all <<<"$(measure picture "$tmp/start.ppm" "$il" "$it" "$tmp/idle.ppm")"
  ((all > 1000 && alike == all)) || fail "the idle picture shows $alike of its $all pixels"
  read -r nl nt nr nb <<<"$(rect nav)"
  # The overview: its background picture where the lot is not, the ground layer drawn over
  # its lower middle, the yellow view box.
  read -r alike all <<<"$(measure picture "$tmp/start.ppm" "$nl" "$nt" "$tmp/overview.ppm")"
  ((alike * 10 > all * 5 && alike * 10 < all * 9)) ||
    fail "the overview shows $alike of its background's $all pixels"
  (($(count start "$nl" "$nt" "$nr" "$nb" "191 191 0") > 20)) || fail "the overview shows no yellow view box"
  (($(measure unlike "$tmp/start.ppm" $((nl + 40)) $((nt + 100)) $((nr - 40)) $((nb - 30)) 112 151 80) < 2000)) ||
    fail "the overview shows no ground layer"

  # 2. Construct: the blocks palette, four columns of previews (rotations 3 to 0) in rows of
  # 37 pixels, each on its blue-grey ground.
  press E4161B03
  rest
  sleep 0.5
  report
  snap construct
  read -r index grid gl gt gr gb _ <<<"$(field page)"
  [[ "$index $grid" == "0 644BB2B1" ]] || fail "construct shows page $(field page)"
  read -r bl bt br bb _ arrow <<<"$(field bar)"
  previews=()
  boxes=()
  while read -r _ id l t r b shown _; do
    rotation=$((16#${id:4:2}))
    shape=$((16#${id:6:2}))
    ((l == gl + 5 + 37 * (3 - rotation) && t == gt + 5 + 37 * shape && r == l + 32 && b == t + 32)) ||
      fail "block $id lies at $l $t $r $b in the page at $gl $gt"
    if ((b <= gb)); then
      previews+=("$id")
      boxes+=($((x + l + 3)) $((y + t + 3)) $((x + l + 29)) $((y + t + 29)))
    fi
  done < <(grep '^item EAEA' "$tmp/panels")
  ((${#previews[@]} >= 12)) || fail "only ${#previews[@]} block previews show"
  mapfile -t grounds < <(measure counts "$tmp/construct.ppm" 95 95 127 "${boxes[@]}")
  for i in "${!previews[@]}"; do
    ((grounds[i] > 60 && grounds[i] < 26 * 26)) ||
      fail "block ${previews[i]} shows ${grounds[i]} pixels of its ground"
  done

  # 3. A click on the page's scroll bar below its thumb glides the items: frames a fiftieth
  # of a second apart change from the page as it was to the page at its target, where they
  # stay.
  mkdir "$tmp/glide"
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -framerate 50 -video_size "$((gr - gl))x$((gb - gt))" \
    -i "$DISPLAY+$((x + gl)),$((y + gt))" -frames:v 100 "$tmp/glide/%03d.ppm" &
  recorder=$!
  wait_for '[[ -f "$tmp/glide/005.ppm" ]]'
  xdotool mousemove $((x + (bl + br) / 2)) $((y + bb - arrow - 3)) click 1
  wait "$recorder"
  report
  read -r _ _ _ _ _ _ scrolled animating target <<<"$(field page)"
  ((animating == 0 && scrolled == target && scrolled > 100)) || fail "the glide ended at $(field page)"
  mapfile -t frames < <(for f in "$tmp"/glide/*.ppm; do md5sum <"$f" | cut -c1-32; done)
  first=${frames[0]}
  final=${frames[-1]}
  [[ "$first" != "$final" ]] || fail "the page did not move"
  between=0
  reached=0
  previous=$first
  for f in "${frames[@]}"; do
    if ((reached)); then
      [[ "$f" == "$final" ]] || fail "the page moved on after its target"
    elif [[ "$f" == "$final" ]]; then
      reached=1
    elif [[ "$f" != "$first" && "$f" != "$previous" ]]; then
      between=$((between + 1))
    fi
    previous=$f
  done
  ((between >= 2)) || fail "the glide showed $between frames between start and target"
  echo "glide: $between frames between, ends at $scrolled"
  snap glided
  last_frame=$(ls "$tmp"/glide/*.ppm | tail -n 1)
  convert "$tmp/glided.png" -crop "$((gr - gl))x$((gb - gt))+$((x + gl))+$((y + gt))" +repage "$tmp/glided-page.ppm"
  (($(measure differ "$tmp/glided-page.ppm" "$last_frame" 0 0 $((gr - gl)) $((gb - gt))) == 0)) ||
    fail "the last frame of the glide is not the page shown"

  # 4. Shape 5 of the rotation-2 column, now in view, shows checked and is the view's shape;
  # a click on the raised plane places it there, in the view and in the overview.
  read -r _ _ l t r b shown _ <<<"$(grep '^item EAEA0205 ' "$tmp/panels")"
  ((shown == 1 && t == gt + 5 + 37 * 5 - scrolled && b <= gb)) || fail "block 0205 is at $l $t $r $b"
  xdotool mousemove $((x + (l + r) / 2)) $((y + (t + b) / 2)) click 1
  until_reply state "state tool 5 * shape 5 2 *" "the shape's click gave"
  rest
  sleep 0.5
  report
  [[ $(grep '^item EAEA0205 ' "$tmp/panels") == *" 1 1 -" ]] || fail "block 0205 is not checked"
  snap picked
  (($(count picked $((x + l)) $((y + t)) $((x + r)) $((y + b)) "191 191 0") >= 40)) ||
    fail "block 0205 shows no checked frame"
  xdotool mousemove $(at "where bottom 3 3") click 4
  sleep 0.3
  spot=$(at "where bottom 3 3")
  rest
  sleep 0.5
  snap unplaced
  xdotool mousemove $spot click 1
  until_reply "cell 3 3 1" "cell 5 2 *" "the click on the lot placed"
  rest
  sleep 0.5
  snap placed
  read -r px py <<<"$spot"
  (($(measure differ "$tmp/unplaced.ppm" "$tmp/placed.ppm" $((px - 12)) $((py - 24)) $((px + 12)) $((py + 4))) > 100)) ||
    fail "the view does not show the placed block"
  (($(measure differ "$tmp/unplaced.ppm" "$tmp/placed.ppm" "$nl" "$nt" "$nr" "$nb") > 5)) ||
    fail "the overview does not show the placed block"

  # 5. The line tool: a drag along the raised plane places a line of the shape (the lot is
  # 8 x 8 cells).
  press E4161B08
  until_reply state "state tool 6 *" "the line button gave"
  xdotool mousemove $(at "where bottom 6 1") mousedown 1
  sleep 0.2
  xdotool mousemove $(at "where bottom 6 6")
  sleep 0.2
  xdotool mousemove $(at "where bottom 6 6") mouseup 1
  for c in 1 4 6; do until_reply "cell 6 $c 1" "cell 5 2 *" "the line at 6 $c 1"; done
  [[ $(reply "cell 6 7 1") == "cell none" ]] || fail "the line runs past its end"
  rest
  sleep 0.5
  snap line
  (($(measure differ "$tmp/placed.ppm" "$tmp/line.ppm" $view_box) > 500)) ||
    fail "the view does not show the line"

  # 6. Paint: the combo box over the pages; its button, then Down three times in its list
  # and Enter give the colours,
  # 14-pixel swatches in the generated colours without gaps.
  press E4161B04
  rest
  sleep 0.5
  report
  snap paint
  read -r cl ct cr cb <<<"$(rect combo)"
  [[ $(field combo) == *" 1 0" ]] || fail "the paints palette's combo box: $(field combo)"
  (($(count paint "$cl" "$ct" "$cr" "$cb" "255 255 255") > 300)) || fail "the combo box does not show"
  choose_page "Down Down Down" "3 644BB2B5 *" "the combo box gave page"
  rest
  sleep 0.5
  report
  snap colours
  swatches=()
  points=()
  previous=""
  while read -r _ id l t r b shown checked name; do
    [[ "$name" == color\ * ]] || continue
    ((r - l == 14 && b - t == 14)) || fail "swatch $name is $((r - l)) x $((b - t))"
    if [[ -n "$previous" ]]; then
      read -r pl pt pr <<<"$previous"
      ((t != pt || l == pr)) || fail "a gap before $name: $l after $pr"
      ((t == pt || l == gl + 5)) || fail "$name starts a row at $l"
    fi
    previous="$l $t $r"
    if ((shown && b <= gb && t >= gt)); then
      swatches+=("$id $l $t $r $b ${name#color }")
      points+=($((x + l + 7)) $((y + t + 7)))
    fi
  done < <(grep '^item ' "$tmp/panels")
  ((${#swatches[@]} >= 20)) || fail "only ${#swatches[@]} swatches show"
  mapfile -t shown_colours < <(measure pixels "$tmp/colours.ppm" "${points[@]}")
  for i in "${!swatches[@]}"; do
    read -r _ _ _ _ _ rgb <<<"${swatches[i]}"
    near "${shown_colours[i]}" "${rgb//,/ }" || fail "swatch ${swatches[i]} shows ${shown_colours[i]}"
  done
  swatch=${swatches[12]}

  # 7. A swatch, then a click on the block's top: the face takes that texture, drawn in its
  # lit colour (the texture plus the top's light, darkened near the ground, less 127); the
  # overview follows.
  read -r sid sl st sr sb rgb <<<"$swatch"
  xdotool mousemove $((x + (sl + sr) / 2)) $((y + (st + sb) / 2)) click 1
  for _ in $(seq 40); do
    paint=$(reply state | sed -E 's/.* paint ([0-9]+) .*/\1/')
    (((paint & 0xFFFF) == (16#$sid & 0xFFFF))) && break
    sleep 0.1
  done
  (((paint & 0xFFFF) == (16#$sid & 0xFFFF))) || fail "the swatch gave paint $paint"
  until_reply state "state tool 8 *" "the swatch left the tool"
  top=$(at "where top 3 3 1")
  xdotool mousemove $top click 1
  for _ in $(seq 40); do
    read -r -a painted <<<"$(reply "cell 3 3 1")"
    face=${painted[3]%%:*}
    (((face & 0xFFFF) == (16#$sid & 0xFFFF))) && break
    sleep 0.1
  done
  (((face & 0xFFFF) == (16#$sid & 0xFFFF))) || fail "the brush on the top painted ${painted[*]}, not $sid (paint $paint)"
  rest
  sleep 0.5
  snap painted
  read -r _ lr lg lb <<<"$(reply shade shade)"
  expected=$(python3 -c "
import sys
c = [int(v) for v in '$rgb'.split(',')]
light = [round(v * (1 - 7 * 0.025)) for v in ($lr, $lg, $lb)]
print(*[min(255, max(0, a + b - 127)) for a, b in zip(c, light)])")
  read -r -a want <<<"$expected"
  read -r -a got <<<"$(pixel painted $top)"
  for i in 0 1 2; do
    d=$((got[i] - want[i]))
    ((${d#-} <= 16)) || fail "the painted top shows ${got[*]}, not its lit colour ${want[*]}"
  done
  echo "painted: ${got[*]} for $rgb lit ${want[*]}"
  (($(measure differ "$tmp/line.ppm" "$tmp/painted.ppm" "$nl" "$nt" "$nr" "$nb") > 0)) ||
    fail "the overview does not follow the paint"

  # 8. Decal: the layouts' cells on a 16-pixel grid.
  press E4161B05
  rest
  sleep 0.5
  report
  snap decal
  read -r _ _ gl gt _ <<<"$(field page)"
  layouts=0
  while read -r _ id l t r b shown _; do
    (((l - gl - 5) % 16 == 0)) || fail "decal $id lies at $l, off the layout's grid"
    ((shown)) && layouts=$((layouts + 1))
  done < <(grep '^item ' "$tmp/panels")
  ((layouts >= 3)) || fail "only $layouts layout cells show"
  (($(measure unlike "$tmp/decal.ppm" $((x + gl)) $((y + gt)) $((x + gl + 150)) $((y + gt + 60)) 65 65 65) > 500)) ||
    fail "the layouts show nothing"

  # 9. Zoom in: the building larger, the overview's box smaller; a turn turns both.
  press E4161B03
  rest
  sleep 0.5
  snap unzoomed
  # The line's unpainted tops, in their grey.
  grey=$(pixel unzoomed $(at "where top 6 3 1"))
  drawn=$(count unzoomed $view_box "$grey")
  read -r yl yt yr yb <<<"$(measure box "$tmp/unzoomed.ppm" "$nl" "$nt" "$nr" "$nb" 191 191 0)"
  zoom=$(reply state >/dev/null; grep '^zoom ' "$tmp/out" | tail -n 1)
  press 641CF25B
  for _ in $(seq 40); do
    reply state >/dev/null
    [[ "$(grep '^zoom ' "$tmp/out" | tail -n 1)" != "$zoom" ]] && break
    sleep 0.1
  done
  rest
  sleep 0.5
  snap zoomed
  enlarged=$(count zoomed $view_box "$grey")
  read -r Yl Yt Yr Yb <<<"$(measure box "$tmp/zoomed.ppm" "$nl" "$nt" "$nr" "$nb" 191 191 0)"
  ((drawn > 100 && enlarged * 2 > drawn * 3)) || fail "zoom in drew $enlarged pixels of the line's tops, from $drawn"
  (((Yr - Yl) * (Yb - Yt) < (yr - yl) * (yb - yt))) ||
    fail "zoom in left the overview's box at $Yl $Yt $Yr $Yb, from $yl $yt $yr $yb"
  echo "zoom: $drawn to $enlarged pixels of the line's tops, box $((yr - yl))x$((yb - yt)) to $((Yr - Yl))x$((Yb - Yt))"
  rotation=$(grep '^rotation ' "$tmp/out" | tail -n 1)
  press 641CF25A
  for _ in $(seq 40); do
    reply state >/dev/null
    [[ "$(grep '^rotation ' "$tmp/out" | tail -n 1)" != "$rotation" ]] && break
    sleep 0.1
  done
  [[ "$(grep '^rotation ' "$tmp/out" | tail -n 1)" != "$rotation" ]] || fail "the turn left $rotation"
  rest
  sleep 0.5
  snap turned
  (($(measure differ "$tmp/zoomed.ppm" "$tmp/turned.ppm" $view_box) > 1000)) || fail "the turn left the view"
  (($(measure differ "$tmp/zoomed.ppm" "$tmp/turned.ppm" "$nl" "$nt" "$nr" "$nb") > 100)) ||
    fail "the turn left the overview"

  # Turned back and zoomed out again: the cells where they were, the whole lot in view.
  for button in 641CF259 641CF25C; do
    geometry_now=$(grep -E '^(zoom|rotation) ' "$tmp/out" | tail -n 2)
    press $button
    for _ in $(seq 40); do
      reply state >/dev/null
      [[ "$(grep -E '^(zoom|rotation) ' "$tmp/out" | tail -n 2)" != "$geometry_now" ]] && break
      sleep 0.1
    done
  done
  [[ "$(grep '^rotation ' "$tmp/out" | tail -n 1)" == "$rotation" ]] || fail "the turn back left $(grep '^rotation ' "$tmp/out" | tail -n 1)"

  # 10. The eyedropper on the painted top, with the walls page shown: the colours page comes
  # back with the swatch checked.
  press E4161B04
  report
  choose_page "Up Up Up" "0 *" "the combo box did not go back to the first page:"
  press E4161B19
  until_reply state "state tool 4 *" "the eyedropper button gave"
  xdotool mousemove $(at "where top 3 3 1") click 1
  for _ in $(seq 40); do
    report
    [[ $(field page) == "3 "* ]] && break
    sleep 0.25
  done
  [[ $(field page) == "3 "* ]] || fail "the eyedropper shows page $(field page); $(grep -E "^(picked|state)" "$tmp/out" | tail -n 4 | tr "\n" ";")"
  rest
  sleep 0.5
  report
  read -r _ _ l t r b shown checked _ <<<"$(grep "^item $sid " "$tmp/panels")"
  ((shown && checked)) || fail "the picked swatch is not shown checked: $(grep "^item $sid " "$tmp/panels")"
  snap eyedropper
  (($(count eyedropper $((x + l)) $((y + t)) $((x + r)) $((y + b)) "191 191 0") >= 20)) ||
    fail "the picked swatch shows no checked frame"

  # 11. Preview: no palette, the idle picture again.
  press E4161B06
  rest
  sleep 0.5
  report
  snap preview
  [[ $(field palette) == "none" || $(field palette) == *" 0" ]] || fail "preview shows the palette $(field palette)"
  [[ $(field idle) == *" 1" ]] || fail "preview hides the idle picture"
  read -r alike all <<<"$(measure picture "$tmp/preview.ppm" "$il" "$it" "$tmp/idle.ppm")"
  ((alike == all)) || fail "the idle picture shows $alike of its $all pixels"

  # 12. The tool bar's save asks for a name; "tower" and Enter write the file, whose block
  # at 3 3 1 is shape 5 in rotation 2 with the swatch on its top.
  live=$(reply "cell 3 3 1")
  press E4161B0D
  dialog_up
  snap save-dialog
  name_field=$(reply "find 02DFDD6E")
  xdotool mousemove $(centre "$name_field") click 1
  xdotool key End
  for _ in $(seq 40); do xdotool key BackSpace; done
  xdotool type --delay 20 tower
  sleep 0.3
  xdotool key Return
  wait_for '[[ -f "$data/Buildings/tower.bld" ]]'
  for _ in $(seq 120); do [[ "$(reply "find 02DFDD67")" == "at none" ]] && break; sleep 0.25; done
  read -r -a saved <<<"$(reply "filecell $data/Buildings/tower.bld 3 3 1")"
  [[ "${saved[1]} ${saved[2]}" == "5 2" && "${saved[3]}" == "$face:"* ]] ||
    fail "tower.bld holds ${saved[*]} at 3 3 1"
  [[ "${saved[*]}" == "$live" ]] || fail "tower.bld holds ${saved[*]}, the view $live"
  verdict=$(reply "verify $data/Buildings/tower.bld")
  [[ "$verdict" == "verify ok "* ]] || fail "tower.bld reads back otherwise: $verdict"
  exec 3>&-
  stop
  ;;
filedialog)
  # The file dialog in the running editor, on a data folder of its own with an empty
  # "Buildings": save as with typed names, the overwrite question, a restart and an open
  # through the list by keys.
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")
  data="$tmp/data"
  mkdir -p "$data/Buildings"
  cp "$probe" "$data/frame_view_probe"
  build=$(cd "$(dirname "$probe")" && pwd)
  cp -r "$build/Res" "$build/Sys" "$data/"
  for part in VeldUI.so Graven.so; do ln -s "$build/$part" "$data/$part"; done
  fifo="$tmp/steps"
  run_probe() {
    rm -f "$fifo"
    mkfifo "$fifo"
    "$data/frame_view_probe" -w -r1024x768 <"$fifo" >"$tmp/out" 2>&1 &
    pid=$!
    exec 3>"$fifo"
    wait_for 'grep -q "^ready" "$tmp/out"'
    wait_for '[[ -n "$(geometry "$title")" ]]'
    IFS='+' read -r _ x y <<<"$(geometry "$title")"
  }
  # The value of the last "<name> ..." line the probe printed.
  value() { grep "^$1 " "$tmp/out" | tail -n 1 | cut -d' ' -f2-; }
  step() {
    local n
    n=$(grep -c "^done $1\$" "$tmp/out" || true)
    echo "$1" >&3
    wait_for "[[ \$(grep -c '^done $1\$' \"\$tmp/out\" || true) -gt $n ]]"
  }
  # Clicks the middle of a rectangle the probe printed, in root coordinates.
  click_rect() {
    local r
    read -r -a r <<<"$(value "$1")"
    xdotool mousemove $((x + (r[0] + r[2]) / 2)) $((y + (r[1] + r[3]) / 2)) click 1
  }
  # Asks for the dialog's report until the dialog is up (its build renders a thumbnail).
  dialog_up() {
    sleep 2
    for _ in $(seq 60); do
      step dialog
      [[ "$(value dialog)" != "none" ]] && return 0
      sleep 0.25
    done
    grep -vE "^(view|mode|zoom|centre|left|right|bottom|box|plane|handle.|plate|spin|rotation) " "$tmp/out" | grep -v missing | head -n 30 >&2
    fail "no file dialog came up"
  }
  replace_text() {
    click_rect "$1"
    xdotool key End
    for _ in $(seq 40); do xdotool key BackSpace; done
    xdotool type --delay 20 "$2"
  }
  run_probe
  step new
  step saveas
  dialog_up
  [[ "$(value caption)" == "$(awk -F'\t' '$1 == "421" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")" ]] ||
    fail "the save dialog's caption is $(value caption); $(grep -E "^(done|dialog|caption|unknown)" "$tmp/out" | tr "\n" " ")"
  [[ "$(value building)" == "$(awk -F'\t' '$1 == "0x1D1" { print $2 }' "$(dirname "$0")/../../resources/strings/English.tsv")" ]] ||
    fail "the name field shows $(value building)"
  read -r -a d <<<"$(value dialog)"
  read -r -a p <<<"$(value preview)"
  (( p[0] - d[0] == 17 && p[1] - d[1] == 70 )) || fail "the preview is at $(value preview) in $(value dialog)"
  (( d[0] + d[2] == 1024 || d[0] + d[2] == 1023 )) || fail "the dialog is not centred: $(value dialog)"
  shot save-dialog
  replace_text namefield "Tower"
  replace_text buildingfield "My tower"
  sleep 0.5
  shot typed
  click_rect namefield
  xdotool key Return
  wait_for '[[ -f "$data/Buildings/Tower.bld" ]]'
  step files
  [[ "$(value towername)" == "My tower" ]] || fail "Tower.bld holds $(value towername)"
  [[ "$(value modified)" == "0" ]] || fail "the saved building is still marked modified"
  before=$(md5sum "$data/Buildings/Tower.bld")
  # The same name again: No at the question keeps the dialog, Esc ends it.
  step saveas
  dialog_up
  [[ "$(value name)" == "Tower" ]] || fail "the name field shows $(value name)"
  click_rect namefield
  xdotool key Return
  sleep 1
  shot replace-question
  xdotool key Escape
  sleep 0.5
  step dialog
  [[ "$(value caption)" != "" && "$(value name)" == "Tower" ]] || fail "the dialog did not stay open"
  xdotool key Escape
  sleep 0.5
  step dialog
  [[ "$(value dialog)" == "none" ]] || fail "Esc did not end the dialog"
  [[ "$(md5sum "$data/Buildings/Tower.bld")" == "$before" ]] || fail "Tower.bld changed"
  stop
  # Restarted: the open dialog starts in "Buildings" with Tower selected and shown.
  run_probe
  step open
  dialog_up
  [[ "$(value building)" == "My tower" ]] || fail "the open dialog shows $(value building)"
  [[ "$(value preview-same)" == "1" ]] || fail "the preview is not the stored thumbnail"
  shot open-dialog
  # Up to the data folder by the parent entry, into "Buildings" again, and Tower opened.
  # A click on the parent entry's row puts the keys there.
  read -r -a l <<<"$(value list)"
  read -r -a rows <<<"$(value rows)"
  xdotool mousemove $((x + l[0] + 40)) $((y + l[1] + rows[0] / 2)) click 1
  sleep 0.3
  xdotool key Return
  sleep 0.5
  step dialog
  row=$(grep "^entry [0-9]* Buildings$" "$tmp/out" | tail -n 1 | cut -d' ' -f2 || true)
  [[ -n "$row" ]] || fail "no Buildings entry after the parent: $(grep -E '^(entry|rows|name) ' "$tmp/out" | tail -n 8 | tr '\n' ';')"
  xdotool key Home
  for _ in $(seq "$row"); do xdotool key Down; done
  xdotool key Return
  sleep 0.5
  step dialog
  [[ "$(value name)" == "Tower" ]] || fail "in Buildings the name is $(value name)"
  xdotool key Return
  sleep 0.5
  step files
  [[ "$(value path)" == *'\Buildings\Tower.bld' ]] || fail "the current path is $(value path)"
  [[ "$(value current)" == "My tower" ]] || fail "the current building is $(value current)"
  echo "opened cells $(value cells), path $(value path)"
  # A damaged file beside Tower is selected first and shows nothing; opening it is refused
  # and Tower stays current with its path, so a save writes Tower.bld only.
  head -c 300 "$data/Buildings/Tower.bld" >"$data/Buildings/Broken.bld"
  broken=$(md5sum "$data/Buildings/Broken.bld")
  step open
  dialog_up
  [[ "$(value name)" == "Broken" ]] || fail "the open dialog selected $(value name)"
  [[ "$(value building)" == "" && "$(value preview-same)" == "0" ]] ||
    fail "the damaged file shows $(value building)"
  shot damaged
  read -r -a l <<<"$(value list)"
  read -r -a rows <<<"$(value rows)"
  xdotool mousemove $((x + l[0] + 40)) $((y + l[1] + rows[0] + rows[0] / 2)) click 1
  xdotool key Return
  sleep 1
  shot cannot-open
  xdotool key Return
  sleep 0.5
  step dialog
  [[ "$(value dialog)" == "none" ]] || fail "the dialog stayed after the failed open"
  step files
  [[ "$(value path)" == *'\Buildings\Tower.bld' ]] || fail "after the failed open the path is $(value path)"
  step save
  [[ "$(value saved)" == "1" ]] || fail "the save to the current path failed"
  [[ "$(md5sum "$data/Buildings/Broken.bld")" == "$broken" ]] || fail "Broken.bld changed"
  # A full disk: the replace question answered Yes, then the cannot-write box; the file
  # stays and the building stays unsaved.
  before=$(md5sum "$data/Buildings/Tower.bld")
  step edit
  step files
  [[ "$(value modified)" == "1" ]] || fail "the edit left the building unmodified"
  step diskfull
  step saveas
  dialog_up
  click_rect namefield
  xdotool key Return
  sleep 1
  xdotool key Return
  sleep 1.5
  shot save-failed
  xdotool key Return
  sleep 0.5
  step dialog
  [[ "$(value dialog)" == "none" ]] || fail "the dialog stayed after the failed save"
  step files
  [[ "$(value modified)" == "1" ]] || fail "the building counts as saved after a failed save"
  [[ "$(md5sum "$data/Buildings/Tower.bld")" == "$before" ]] || fail "Tower.bld changed"
  exec 3>&-
  stop
  ;;
veldui)
  # The editor's start-up with the library's boxes (style 1 | 0x20000) and progress popup:
  # the box's face by part, a click on Cancel, a drag of the second box by its caption and
  # Enter on it; the popup's bar at 0, 80 and 160, with clicks and keys sent meanwhile
  # reaching nobody. Then a copy of the probe without the library, started in a folder that
  # holds it and lies on the library path, shows the toolkit's boxes with the same answers.
  data=$(cd "$(dirname "$probe")" && pwd)
  sys="$data/Res/UI/Shared/Sys"
  convert "$sys/e2b14588_frame.bmp" "$tmp/tile.ppm"
  convert "$sys/42e55fd4_boxicons.bmp" "$tmp/icons.ppm"
  export VELDUI_PROBE_STEPS="$tmp/steps"
  mkdir -p "$VELDUI_PROBE_STEPS"
  part() { grep "^part $1 " "$tmp/out" | tail -n 1 | cut -d' ' -f3-; }
  # The n-th box: its class and rect.
  box() {
    wait_for "[[ \$(grep -c '^ready' \"\$tmp/out\") -ge $1 ]]"
    read -r _ class bl bt br bb <<<"$(grep '^box ' "$tmp/out" | sed -n "$1p")"
  }
  centre() {
    local l t r b
    read -r l t r b <<<"$(part "$1")"
    echo "$((x + (l + r) / 2)) $((y + (t + b) / 2))"
  }
  probe_window() {
    start "$@" -w -r800x600
    wait_for '[[ -n "$(geometry veldui_probe)" ]]'
    box 1
    sleep 0.5
    geo=$(geometry veldui_probe)
    [[ "$geo" == 800x600+* ]] || fail "client is $geo, not 800 x 600"
    IFS='+' read -r _ x y <<<"$geo"
  }
  # Both runs answer alike: Cancel by a click, OK by Enter.
  answer_both() {
    xdotool mousemove $(centre cancel) click 1
    wait_for 'grep -q "^result 0x53018147$" "$tmp/out"'
    box 2
    sleep 0.3
  }

  probe_window "$probe"
  grep -q "^library VeldUI.so$" "$tmp/out" || fail "the probe runs without the library"
  [[ "$class" == 0xA2A79FD0 ]] || fail "the box is of class $class"
  shot box
  convert "$tmp/box.png" "$tmp/box.ppm"
  python3 "$(dirname "$0")/veldui-shot.py" "$tmp/box.ppm" "$tmp/tile.ppm" "$tmp/icons.ppm" 2 \
    "$x" "$y" "$bl $bt $br $bb" "$(part caption)" "$(part text)" "$(part bar)" "$(part icon)" \
    "$(part ok)" "$(part cancel)" || fail "the box does not show its parts"
  answer_both
  # The drag moves the box by exactly the drag, and the ground shows where it was.
  read -r cl ct cr cb <<<"$(part caption)"
  gx=$((x + cl + 30))
  gy=$((y + (ct + cb) / 2))
  xdotool mousemove $gx $gy
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove $((gx + 30)) $((gy + 20))
  sleep 0.2
  xdotool mousemove $((gx + 70)) $((gy - 50))
  sleep 0.2
  xdotool mouseup 1
  wait_for "grep -q '^moved $((bl + 70)) $((bt - 50)) $((br + 70)) $((bb - 50))$' \"\$tmp/out\""
  sleep 0.5
  shot moved
  near "$(pixel moved $((x + bl + 70)) $((y + bt - 50 + 20)))" "255 255 255" || fail "the moved box has no left line"
  near "$(pixel moved $((x + br + 70 - 1)) $((y + bb - 50 - 10)))" "0 0 0" || fail "the moved box has no right line"
  near "$(pixel moved $((x + bl + 2)) $((y + bb - 2)))" "30 60 30" || fail "where the box was shows $(pixel moved $((x + bl + 2)) $((y + bb - 2)))"
  xdotool key Return
  wait_for 'grep -q "^result 0x5301814A$" "$tmp/out"'

  # The popup over 0..160, centred: its bar ends at popup x 31, 133 and 236.
  wait_for 'grep -q "^value 0$" "$tmp/out"'
  [[ "$(grep '^popup ' "$tmp/out")" == "popup at 272 223 528 377" ]] || fail "$(grep '^popup ' "$tmp/out")"
  grep -q "^capture popup$" "$tmp/out" || fail "the popup does not hold the capture"
  fill="237 101 74"
  empty="218 221 255"
  bar() {
    local at=$((y + 223 + 76))
    shot "bar-$1"
    if (($2 > 31)); then
      near "$(pixel "bar-$1" $((x + 272 + $2 - 1)) $at)" "$fill" || fail "at $1 the bar's fill ends before $2"
      near "$(pixel "bar-$1" $((x + 272 + 33)) $at)" "$fill" || fail "at $1 the bar's start is not filled"
    fi
    near "$(pixel "bar-$1" $((x + 272 + $2 + 1)) $at)" "$empty" || fail "at $1 the bar's fill goes past $2: $(pixel "bar-$1" $((x + 272 + $2 + 1)) $at)"
  }
  # Input meanwhile: on the popup, on the window behind, and keys.
  poke() {
    xdotool mousemove $((x + 400)) $((y + 300)) click 1
    xdotool mousemove $((x + 100)) $((y + 100)) click 1
    xdotool key a Return Escape
    # A round trip of another client: the server has made the events above and sent them
    # to the probe, so the popup's close finds them queued, however loaded the machine.
    xwininfo -root >/dev/null
    sleep 0.5
  }
  bar 0 31
  poke
  shot poked
  [[ "$(compare -metric AE "$tmp/bar-0.png" "$tmp/poked.png" null: 2>&1)" == "0" ]] ||
    fail "the input changed the screen"
  touch "$VELDUI_PROBE_STEPS/step-1"
  wait_for 'grep -q "^value 80$" "$tmp/out"'
  bar 80 133
  poke
  touch "$VELDUI_PROBE_STEPS/step-2"
  wait_for 'grep -q "^value 160$" "$tmp/out"'
  bar 160 236
  poke
  touch "$VELDUI_PROBE_STEPS/step-3"
  wait_for 'grep -q "^closed$" "$tmp/out"'
  sleep 1
  # The release of the Enter that answered the box may come only once the popup is up; its
  # press was made before the popup, so that release alone stays.
  inputs=$(grep "^input" "$tmp/out" || true)
  [[ -z "$inputs" || "$inputs" == "input keyup 13" ]] ||
    fail "input of the popup's time reached the window behind: $inputs"
  shot closed
  near "$(pixel closed $((x + 400)) $((y + 300)))" "30 60 30" || fail "the popup is still shown"
  # The window behind takes what comes now.
  xdotool mousemove $((x + 100)) $((y + 100)) click 1
  xdotool key b
  wait_for 'grep -q "^input key 66$" "$tmp/out"'
  grep -q "^input down 100 100$" "$tmp/out" || fail "the click after the popup went elsewhere"
  stop

  # Without the library: a copy of the probe in a folder of its own, started where a real
  # library lies, with that folder on the library path, loads none.
  bare=$(mktemp -d)
  decoy=$(mktemp -d)
  cp "$probe" "$bare/"
  ln -s "$data/Res" "$bare/Res"
  ln -s "$data/Sys" "$bare/Sys"
  cp "$data/VeldUI.so" "$decoy/"
  : >"$tmp/out"
  probe_window env -C "$decoy" LD_LIBRARY_PATH="$decoy" "$bare/$(basename "$probe")"
  grep -q "^library none$" "$tmp/out" || fail "the copy loaded $(grep '^library' "$tmp/out")"
  [[ "$class" == 0x00000593 ]] || fail "without the library the box is of class $class"
  shot toolkit
  answer_both
  [[ "$class" == 0x00000593 ]] || fail "without the library the second box is of class $class"
  xdotool key Return
  wait_for 'grep -q "^result 0x5301814A$" "$tmp/out"'
  wait_for 'grep -q "^popup none$" "$tmp/out"'
  ! grep -q "VeldUI" "/proc/$pid/maps" || fail "the copy mapped a library"
  stop
  rm -rf "$bare" "$decoy"
  ;;
editor_tour)
  # The editor end to end on a data folder of its own with empty "Buildings" and
  # "BuildingSets": the start and art screens, the menu's New and the prompt's lot 1,
  # blocks and a painted face, the tool bar's save through the file dialog, the browser
  # with a building assigned and compared, the set saved, emptied and opened again, a
  # damaged set refused, the export, and the quit button. Then two runs without the key
  # buildings' settings and without their pictures. Clicks go to the rectangles the probe
  # reports for the windows' ids; every wait is on a logged state or a file.
  strings="$(dirname "$0")/../../resources/strings/English.tsv"
  title=$(awk -F'\t' '$1 == "0x33B" { print $2 }' "$strings")
  build=$(cd "$(dirname "$probe")" && pwd)
  fifo="$tmp/steps"
  # A fresh data folder without the files named, and the probe started in it.
  tour_start() {
    data="$tmp/data$1"
    shift
    mkdir -p "$data/Buildings" "$data/BuildingSets"
    cp "$probe" "$data/frame_view_probe"
    cp -r "$build/Res" "$build/Sys" "$data/"
    for part in VeldUI.so Graven.so; do ln -s "$build/$part" "$data/$part"; done
    for gone in "$@"; do rm -f "$data/$gone"; done
    rm -f "$fifo"
    mkfifo "$fifo"
    "$data/frame_view_probe" -w -r800x600 <"$fifo" >"$tmp/out" 2>&1 &
    pid=$!
    exec 3>"$fifo"
    wait_for 'grep -q "^ready" "$tmp/out"'
    wait_for '[[ -n "$(geometry "$title")" ]]'
    IFS='+' read -r _ x y <<<"$(geometry "$title")"
  }
  # Polls a probe step until its reply matches the pattern; answers the reply.
  until_reply() { # step kinds pattern
    local a
    for _ in $(seq 120); do
      a=$(reply "$1" "$2")
      # shellcheck disable=SC2053
      if [[ "$a" == $3 ]]; then echo "$a"; return 0; fi
      sleep 0.25
    done
    fail "$1 never gave $3: $a"
  }
  gone() {
    for _ in $(seq 120); do
      [[ "$(reply "find $1")" == "at none" ]] && return 0
      sleep 0.25
    done
    fail "window $1 stayed"
  }
  field() { cut -d' ' -f"$2" <<<"$1"; }
  # Presses a button of a column or tool bar, opening its header first when it is hidden.
  press_in() { # header button
    [[ "$(reply "find $2")" != "at none" ]] || press "$1"
    press "$2"
  }
  replace_text() { # at-line, text
    xdotool mousemove $(centre "$1") click 1
    xdotool key End
    for _ in $(seq 40); do xdotool key BackSpace; done
    xdotool type --delay 20 "$2"
  }
  # The file dialog's name field set to the name, then Enter; waits for the dialog to go.
  dialog_enter() {
    replace_text "$(reply "find 02DFDD6E")" "$1"
    until_reply dialog name "name $1" >/dev/null
    xdotool key Return
    gone 02DFDD67
  }
  no_temporaries() {
    [[ -z "$(find "$data" "$data/BuildingSets" "${TMPDIR:-/tmp}" -maxdepth 1 -newer "$fifo" \
      \( -name 'KX_*' -o -name '*.bs_' \) 2>/dev/null)" ]] || fail "a backup or temporary file is left"
  }
  # Yellow pixels of the box, and those of them with the black shadow 2 right and 1 down.
  shadowed() { # shot x0 y0 x1 y1
    python3 - "$tmp/$1.png" "$2" "$3" "$4" "$5" <<'PY'
import subprocess, sys
path, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:])
w, h = x1 - x0 + 2, y1 - y0 + 1
raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x0}+{y0}", "+repage", "-depth", "8",
                      "rgb:-"], capture_output=True, check=True).stdout
def at(i, j):
    k = 3 * (j * w + i)
    return raw[k], raw[k + 1], raw[k + 2]
def near(c, e):
    return abs(c[0] - e[0]) <= 8 and abs(c[1] - e[1]) <= 4 and abs(c[2] - e[2]) <= 8
yellow = shadow = 0
for j in range(h - 1):
    for i in range(w - 2):
        if near(at(i, j), (255, 215, 127)):
            yellow += 1
            if near(at(i + 2, j + 1), (0, 0, 0)):
                shadow += 1
print(yellow, shadow)
PY
  }
  # Distinct colours in a box of a screenshot.
  colours() { convert "$tmp/$1.png" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -unique-colors -format '%w' info:; }
  # Answers the confirmation of quit with Enter and waits for the end: 0 and no window.
  quit_ok() {
    local answered=""
    for _ in $(seq 120); do
      answered=$(reply boxes "button" | head -n 1)
      [[ -n "$answered" ]] && break
      sleep 0.25
    done
    [[ -n "$answered" ]] || fail "quit asked nothing"
    rest
    shot "quit-question$1"
    xdotool key Return
    local code=0
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    wait "$pid" || code=$?
    pid=""
    [[ $code -eq 0 ]] || { tail -n 20 "$tmp/out" >&2; fail "the editor ended with $code"; }
    exec 3>&-
    [[ "$(children)" == "0" ]] || fail "a window is left: $(xwininfo -root -children)"
    grep -qiE 'AddressSanitizer|runtime error' "$tmp/out" && { cat "$tmp/out" >&2; fail "the sanitizers spoke"; }
    return 0
  }

  boxes=()
  tour_start ""
  # 1. The start screen: the menu's five picture buttons where the menu's layout puts
  # them, on the menu at the window's origin; the title text in its yellow over its black
  # shadow.
  for b in "A3CCA1C1 289 250" "A3CCA1C0 71 217" "E2FBA4B4 509 159" "A2FBB0B3 588 397" "63FA2883 121 434"; do
    read -r id bx by <<<"$b"
    a=$(shown "$id" enabled)
    [[ "$(field "$a" 3) $(field "$a" 4)" == "$bx $by" ]] || fail "button $id lies at $a"
    boxes+=("$((x + bx)) $((y + by)) $((x + $(field "$a" 5))) $((y + $(field "$a" 6)))")
  done
  rest
  sleep 0.5
  shot start
  for box in "${boxes[@]}"; do
    (($(colours start $box) > 8)) || fail "no picture in $box"
  done
  read -r yellow shadow <<<"$(shadowed start "$x" "$y" $((x + 400)) $((y + 200)))"
  ((yellow > 100 && shadow > 20)) || fail "the title shows $yellow yellow pixels, $shadow over a shadow"

  # The art button opens the art screen: seven entry pictures, each 5 left of its title,
  # beside the title picture; a left click closes it.
  press 63FA2883
  until_reply modal modal "modal [0-9A-F]*" >/dev/null
  for _ in $(seq 40); do
    [[ $(reply pictures child | wc -l) -gt 0 ]] && break
    sleep 0.25
  done
  n=$(wc -l <"$tmp/out")
  echo pictures >&3
  wait_for "tail -n +$((n + 1)) \"\$tmp/out\" | grep -q '^done pictures'"
  tail -n +$((n + 1)) "$tmp/out" | grep '^child ' >"$tmp/art"
  entries=0
  while read -r _ kind l t r _; do
    [[ $kind == bitmap ]] || continue
    grep -qE "^child label $((r + 5)) $t " "$tmp/art" && entries=$((entries + 1))
  done <"$tmp/art"
  ((entries == 7)) || { cat "$tmp/art" >&2; fail "the art screen shows $entries entries"; }
  rest
  sleep 0.5
  shot art
  xdotool mousemove "$((x + 400))" "$((y + 580))" click 1
  until_reply modal modal "modal none" >/dev/null

  # 2. New building: the prompt centred, option 2 checked; lot 1 and OK give the editor
  # screen with the tool bar, the editor button disabled, the browser button enabled, the
  # mode bar's two lines and a ground of 8 x 8.
  press A3CCA1C0
  shown A2FBB0B4 enabled >/dev/null
  prompt=$(until_reply modal modal "modal [0-9A-F]*")
  [[ "$prompt" == "modal 63CC678E 255 185 545 415" ]] || fail "the prompt is $prompt"
  [[ "$(reply modal checked)" == "checked A3CCA1C8" ]] || fail "the prompt has $(reply modal checked) checked"
  rest
  sleep 0.5
  shot prompt
  press A3CCA1C7
  until_reply modal checked "checked A3CCA1C7" >/dev/null
  press A2FBB0B4
  shown E4161B03 >/dev/null
  browser_at=$(shown 241F41E0 enabled)
  editor_at=$(shown 241F41DF)
  [[ $(field "$editor_at" 7) == 0 ]] || fail "the editor button is enabled in editor mode"
  for c in "0 0" "7 7" "0 7" "7 0"; do
    [[ $(reply "cell $c 0") != "cell none" ]] || fail "no ground at $c"
  done
  for c in "8 0" "0 8"; do
    [[ $(reply "cell $c 0") == "cell none" ]] || fail "ground beyond the lot at $c"
  done
  rest
  sleep 0.5
  shot editor
  bar=$((y + $(field "$editor_at" 4)))
  (($(count editor "$x" "$bar" $((x + 800)) $((bar + 1)) "111 114 163") > 200)) || fail "no upper line"
  (($(count editor "$x" $((bar + 1)) $((x + 800)) $((bar + 2)) "49 54 124") > 200)) || fail "no lower line"

  # 3. Editing: the tool bar's block tool, two blocks on the raised plane; its brush and red
  # paint on a face.
  press_in E4161B03 E4161B07
  until_reply state state "state tool 5 *" >/dev/null
  xdotool mousemove $(at "where bottom 3 3") click 4
  sleep 0.3
  for c in "3 3" "4 3"; do
    xdotool mousemove $(at "where bottom $c") click 1
    until_reply "cell $c 1" cell "cell 0 0 *" >/dev/null
  done
  press_in E4161B04 E4161B0B
  until_reply state state "state tool 8 *" >/dev/null
  # The first swatch the paint palette shows, clicked, becomes the brush's paint.
  swatch=$(until_reply swatch at "at [0-9A-F]*")
  xdotool mousemove $(centre "$swatch") click 1
  low=$((0x$(field "$swatch" 2) & 0xFFFF))
  paint=$(until_reply state state "state tool 8 8 paint *")
  (($(field "$paint" 6) == low)) || fail "the swatch $swatch gave $paint"
  xdotool mousemove $(at "where face 3 3 1") click 1
  painted=""
  for _ in $(seq 40); do
    for face in $(reply "cell 3 3 1" | cut -d' ' -f4-); do
      t=${face%%:*}
      ((t != 0 && (t & 0xFFFF) == low)) && painted=$t
    done
    [[ -n "$painted" ]] && break
    sleep 0.25
  done
  [[ -n "$painted" ]] || fail "the swatch's paint is not on the face: $(reply "cell 3 3 1")"
  # Then red, as the probe sends it, on the face of the other block.
  red_id=$(reply "texture color 255,0,0" | cut -d' ' -f2)
  [[ "$red_id" != 0 ]] || fail "no red texture"
  xdotool mousemove $(at "where face 4 3 1") click 1
  until_reply "cell 4 3 1" cell "* $red_id:*" >/dev/null
  rest
  sleep 0.5
  shot edited

  # 4. Saving: the tool bar's save asks for a name; "house" and Enter write the file, which
  # reads back as the building shown, lot 1, with a 200 x 200 thumbnail.
  press_in E4161B06 E4161B0D
  dialog_up
  shot save-dialog
  dialog_enter house
  [[ -f "$data/Buildings/house.bld" ]] || fail "no house.bld"
  verdict=$(reply "verify $data/Buildings/house.bld")
  [[ "$verdict" == "verify ok "* ]] || fail "house.bld reads back otherwise: $verdict"
  [[ $(reply "info $data/Buildings/house.bld") == "info 1 1 200 200" ]] ||
    fail "house.bld holds $(reply "info $data/Buildings/house.bld")"
  cells=$(reply files cells | cut -d' ' -f2)

  # 5. Browsing: the browser button shows the browser; the editor button is enabled there
  # and the browser button not, and the mode bar's lines are gone. "house" in the file list
  # previews its thumbnail and "1 x 1"; a lot-4 slot refuses it, a lot-1 slot takes it, and
  # its picture shows with the compare button, which shows the key picture while held.
  press 241F41E0
  shown 23FA5291 >/dev/null
  shown 241F41DF enabled >/dev/null
  [[ $(shown 241F41E0 | cut -d' ' -f7) == 0 ]] || fail "the browser button is enabled in browser mode"
  until_reply browser browser "browser 0 4097 1 0 0 *" >/dev/null
  rest
  sleep 0.5
  shot browser
  (($(count browser "$x" "$bar" $((x + 800)) $((bar + 1)) "111 114 163") < 50)) || fail "the upper line stays"
  row=$(until_reply "row C3FCB73C house" point "point *")
  xdotool mousemove $((x + $(field "$row" 2))) $((y + $(field "$row" 3))) click 1
  until_reply browser browser "browser 0 4097 1 0 0 1 1 *" >/dev/null
  [[ $(field "$(shown C4063B08)" 8-) == "1 x 1" ]] || fail "the preview's size reads $(shown C4063B08)"
  rest
  sleep 0.5
  shot preview
  read -r _ _ pl pt pr pb _ <<<"$(shown 04063828)"
  (($(count preview $((x + pl)) $((y + pt)) $((x + pr)) $((y + pb)) "223 223 224") < 100)) ||
    fail "the preview shows no thumbnail"
  (($(colours preview $((x + pl)) $((y + pt)) $((x + pr)) $((y + pb))) > 20)) ||
    fail "the preview shows no thumbnail"
  press C3F11A2E
  until_reply browser browser "browser 11 4108 4 0 0 1 0 *" >/dev/null
  press 63F11A35
  until_reply browser browser "browser 0 4097 1 0 0 1 1 *" >/dev/null
  press 63F11A35
  slot=$(until_reply browser browser "browser 1 4098 1 0 0 1 1 0 key *")
  c=$(field "$slot" 11)
  press 23FA5291
  until_reply browser browser "browser 1 4098 1 1 0 1 1 1 assigned *" >/dev/null
  rest
  sleep 0.5
  shot assigned
  picture=$(shown "$(printf '%08X' $((0x63EFB575 + c)))")
  read -r _ _ sl st sr sb _ <<<"$picture"
  # The picture below its compare button.
  crop="$((sr - sl))x$((sb - st - 30))+$((x + sl))+$((y + st + 30))"
  xdotool mousemove $(centre "$(shown "$(printf '%08X' $((0xC410DE74 + c)))" enabled)") mousedown 1
  until_reply browser browser "browser 1 4098 1 1 0 1 1 1 key *" >/dev/null
  sleep 0.5
  shot compare
  xdotool mouseup 1
  until_reply browser browser "browser 1 4098 1 1 0 1 1 1 assigned *" >/dev/null
  rest
  sleep 0.5
  shot released
  # Whether the slot's picture differs between two screenshots.
  differs() {
    convert "$tmp/$1.png" -crop "$crop" +repage "$tmp/crop-a.miff"
    convert "$tmp/$2.png" -crop "$crop" +repage "$tmp/crop-b.miff"
    local d
    d=$(compare -metric AE "$tmp/crop-a.miff" "$tmp/crop-b.miff" null: 2>&1 || true)
    [[ "$d" =~ ^[0-9]+$ ]] || fail "compare says $d"
    ((d > 0))
  }
  differs assigned compare || fail "holding compare leaves the slot's picture"
  differs compare released && ! differs assigned released || fail "the release does not bring the building back"

  # 6. Saving the set through the set buttons: the dialog proposes a name; "myset" and
  # Enter write the set file with the one building under the slot's instance, read back
  # whole, and leave no backup or temporary file.
  press_in A3CCA1C3 23FA5295
  dialog_up
  [[ "$(reply dialog name)" == "name New set" ]] || fail "the set dialog proposes $(reply dialog name)"
  shot set-dialog
  dialog_enter myset
  [[ -f "$data/BuildingSets/myset.bst" ]] || fail "no myset.bst"
  no_temporaries
  [[ "$(reply "set $data/BuildingSets/myset.bst" set)" == "set 1 1" ]] ||
    fail "myset.bst holds $(reply "set $data/BuildingSets/myset.bst" set)"
  model=$(reply "set $data/BuildingSets/myset.bst" model)
  [[ "$model" == "model 4098 1 $cells 1 "* ]] || fail "myset.bst holds $model, not $cells cells"
  [[ "$(reply browser setname)" == "setname myset" ]] || fail "the set is called $(reply browser setname)"

  # 7. New set empties the slot; opening "myset" fills it again from the file and shows
  # the set's name, and the building's on its slot.
  press_in A3CCA1C3 23FA5297
  until_reply browser assigned "assigned 0" >/dev/null
  [[ "$(reply browser setname)" == "setname " ]] || fail "a new set is called $(reply browser setname)"
  press_in A3CCA1C3 23FA5296
  dialog_up
  dialog_enter myset
  until_reply browser assigned "assigned 1 4098" >/dev/null
  [[ "$(reply browser setname)" == "setname myset" ]] || fail "the opened set is called $(reply browser setname)"
  press 63F11A35
  until_reply browser browser "browser 1 4098 1 1 1 *" >/dev/null
  [[ "$(reply browser slotname)" == "slotname $(reply browser previewname | cut -d' ' -f2-)" ]] ||
    fail "the slot shows $(reply browser slotname)"
  rest
  sleep 0.5
  shot reopened

  # A damaged set, cut inside its index: the dialog goes without a word, and the set and
  # its slots stay.
  head -c 50 "$data/BuildingSets/myset.bst" >"$data/BuildingSets/bad.bst"
  press_in A3CCA1C3 23FA5296
  dialog_up
  dialog_enter bad
  [[ -z "$(reply boxes button)" ]] || fail "the damaged set raised a box"
  [[ "$(reply browser setname)" == "setname myset" ]] || fail "the damaged set left $(reply browser setname)"
  [[ "$(reply browser assigned)" == "assigned 1 4098" ]] || fail "the damaged set left $(reply browser assigned)"
  [[ "$(reply browser browser)" == "browser 1 4098 1 1 1 "* ]] || fail "the damaged set left $(reply browser browser)"

  # 8. Export: the sprite file dialog proposes the set's name; Enter writes "myset.vsk"
  # with the building's sixteen frames and its description under the slot's instance.
  press A3CCA1C4
  dialog_up
  shot export-dialog
  [[ "$(reply dialog name)" == "name myset" ]] || { reply dialog caption >&2; fail "the sprite dialog proposes $(reply dialog name)"; }
  replace_text "$(reply "find 02DFDD6E")" myset
  until_reply dialog name "name myset" >/dev/null
  n=0
  xdotool key Return
  # The progress popup, when it stays long enough to be caught.
  while [[ -z "$(find "$data" -name myset.vsk)" ]] && ((n < 300)); do
    ((n < 6)) && shot "export-$n"
    n=$((n + 1))
    sleep 0.1
  done
  gone 02DFDD67
  sprites=$(find "$data" -name myset.vsk)
  [[ -n "$sprites" ]] || fail "no myset.vsk"
  [[ "$(reply "sprites $sprites 4098" sprites)" == "sprites 1 16 6300 "* ]] ||
    fail "myset.vsk holds $(reply "sprites $sprites 4098" sprites)"
  no_temporaries

  # 9. Quit: the editor button brings back house, its quit button and the confirmation's
  # OK end the program with 0 and no window left.
  press 241F41DF
  shown E4161B03 >/dev/null
  [[ "$(reply files path)" == "path "*'\Buildings\house.bld' ]] || fail "the editor shows $(reply files path)"
  press_in E4161B06 E4161B11
  quit_ok ""

  # Without the key buildings' settings, and again without their pictures: the browser
  # from the menu shows an empty strip, a set saves with no building and the export writes
  # nothing.
  for missing in Sys/BuildingKeys.INI Res/UI/Shared/VOXNail.dat; do
    tag=$(basename "$missing" | cut -d. -f1)
    tour_start "-$tag" "$missing"
    press E2FBA4B4
    shown 23FA5291 >/dev/null
    [[ "$(reply browser browser)" == "browser none" ]] || fail "without $missing: $(reply browser browser)"
    rest
    sleep 0.5
    shot "browser-$tag"
    press_in A3CCA1C3 23FA5295
    dialog_up
    dialog_enter empty
    [[ "$(reply "set $data/BuildingSets/empty.bst" set)" == "set 1 0" ]] ||
      fail "without $missing the set holds $(reply "set $data/BuildingSets/empty.bst" set)"
    press A3CCA1C4
    dialog_up
    dialog_enter empty
    [[ -z "$(find "$data" -name '*.vsk')" ]] || fail "without $missing the export wrote $(find "$data" -name '*.vsk')"
    no_temporaries
    press_in A3CCA1C3 23FA5298
    quit_ok "-$tag"
  done
  ;;
*)
  fail "no such check"
  ;;
esac
echo "xvfb-check $check: ok"
