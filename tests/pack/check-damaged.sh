#!/usr/bin/env bash
# The editor on damaged copies of the default pack:
#   check-damaged.sh <program> <build folder>
# Each case copies the program, its libraries and the pack into a folder of its own,
# damages the copy, starts the editor without a screen and ends it with SIGTERM: it must
# quit with 0 (a crash or a sanitizer report fails it) within the time given. Every
# "missing" line it logs must match one of the case's reports, each report must be logged,
# and no line twice: the damage is reported, once, and nothing else is. The intact copy
# reports nothing.
set -euo pipefail
program=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

shared=Res/UI/Shared
strings='\{2026960B, 63DE4715, [0-9A-F]{8}\}'
# name | reports: extended regular expressions, matched without regard to case, joined by
# " && "; "later:" marks one whose reader the program does not have yet, which may be
# absent | the damage, a shell command run inside the copy.
cases=(
  "intact||true"
  "no-string-table|missing string table: .*Res.Text.English.VOXStringsMain\.IXF$|rm Res/Text/English/VOXStringsMain.IXF"
  "string-table-cut-in-half|missing string: $strings$|f=Res/Text/English/VOXStringsMain.IXF; truncate -s \$((\$(stat -c %s \$f) / 2)) \$f"
  "string-table-of-garbage|missing string table: .*VOXStringsMain\.IXF, which is not a string table$|head -c 4096 /dev/zero | tr '\\0' '\\245' >Res/Text/English/VOXStringsMain.IXF"
  "ten-byte-cursors|missing cursor: .*Cursors.arrow\.cur$ && missing cursor: .*Cursors.Eraser\.cur$|truncate -s 10 $shared/Cursors/arrow.cur $shared/Cursors/Eraser.cur $shared/Cursors/arrow.bmp"
  "no-notice-picture|missing image: notice picture \{62B9DA24, 6410B233, 00000008\}|rm $shared/6410B233_Main/00000008_notice.bmp"
  "no-filler|missing image: .*C41602B3, 00000018|rm $shared/C41602B3_CBUI/00000018_filler.bmp"
  "no-panel-pictures|missing image: .*C41602B3, 0000000C && missing image: .*C41602B3, 000000B0 && missing image: .*C41602B3, E460E641|rm $shared/C41602B3_CBUI/0000000c_save.bmp $shared/C41602B3_CBUI/000000b0_overview.bmp $shared/C41602B3_CBUI/e460e641_gridscroll.bmp"
  "no-thumbnails|missing .*VOXNail\.dat|rm $shared/VOXNail.dat"
  "layout-naming-missing-textures|missing texture: \"no such paint\.tga\" of layout \"Walls\" && missing texture: \"none either\.bmp\" of layout \"Walls\"|printf '0,12,\"no such paint.tga\"\r\n2,12,\"none either.bmp\"\r\n' >>Res/Paints/Walls/Walls.plt"
)

run_case() { # name, reports, damage
  local name=$1 reports=$2 damage=$3 dir="$tmp/$1" code
  mkdir -p "$dir"
  cp "$program" "$dir/"
  for library in Graven.so VeldUI.so; do # the libraries the editor loads, where built
    [[ ! -f "$build/$library" ]] || cp "$build/$library" "$dir/"
  done
  cp -r "$build/Res" "$build/Sys" "$dir/"
  (cd "$dir" && eval "$damage") || { echo "check-damaged: $name: the damage failed" >&2; return 1; }
  set +e
  timeout --preserve-status -k 10 -s TERM 4 "$dir/$(basename "$program")" -w >"$dir/out" 2>&1
  code=$?
  set -e
  if [[ $code -ne 0 ]]; then
    echo "check-damaged: $name: the editor ended with $code" >&2
    tail -20 "$dir/out" >&2
    return 1
  fi
  # The debug log goes to standard error too: its lines are the program's own.
  grep -i 'missing' "$dir/out" | grep '^Voxwright: ' | sed 's/^Voxwright: //' >"$dir/missing" || true
  local twice
  twice=$(sort "$dir/missing" | uniq -d | head -3)
  if [[ -n "$twice" ]]; then
    echo "check-damaged: $name: reported more than once: $twice" >&2
    return 1
  fi
  local patterns=() pattern all=()
  if [[ -n "$reports" ]]; then
    local rest=$reports
    while [[ -n "$rest" ]]; do
      if [[ "$rest" == *" && "* ]]; then
        patterns+=("${rest%% && *}")
        rest=${rest#* && }
      else
        patterns+=("$rest")
        rest=""
      fi
    done
  fi
  for pattern in "${patterns[@]}"; do
    local later=0
    if [[ "$pattern" == later:* ]]; then
      later=1
      pattern=${pattern#later:}
    fi
    all+=("$pattern")
    if [[ $later -eq 0 ]] && ! grep -qiE -- "$pattern" "$dir/missing"; then
      echo "check-damaged: $name: not reported: $pattern" >&2
      cat "$dir/missing" >&2
      return 1
    fi
  done
  local line matched
  while IFS= read -r line; do
    matched=0
    for pattern in "${all[@]}"; do
      if grep -qiE -- "$pattern" <<<"$line"; then matched=1; fi
    done
    if [[ $matched -eq 0 ]]; then
      echo "check-damaged: $name: reported what is not damaged: $line" >&2
      return 1
    fi
  done <"$dir/missing"
  return 0
}

# The cases run side by side; each is one process that mostly waits.
pids=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name reports damage <<<"$entry"
  run_case "$name" "$reports" "$damage" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failures=$((failures + 1))
done
[[ $failures -eq 0 ]] || exit 1
echo "check-damaged: ${#cases[@]} damaged packs ok"
