#!/usr/bin/env bash
# The editor on damaged copies of the default pack:
#   check-damaged.sh <program> <build folder>
# Each case copies the program, its libraries and the pack into a folder of its own,
# damages the copy, starts the editor without a screen and ends it with SIGTERM: it must
# quit with 0 (a crash or a sanitizer report fails it) within the time given, and report
# no missing resource twice. The intact copy reports none.
set -euo pipefail
program=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

shared=Res/UI/Shared
# name, then the damage as a shell command run inside the copy.
cases=(
  "intact|true"
  "no-string-table|rm Res/Text/English/VOXStringsMain.IXF"
  "string-table-cut-in-half|f=Res/Text/English/VOXStringsMain.IXF; truncate -s \$((\$(stat -c %s \$f) / 2)) \$f"
  "ten-byte-cursors|truncate -s 10 $shared/Cursors/arrow.cur $shared/Cursors/Eraser.cur $shared/Cursors/arrow.bmp"
  "no-notice-picture|rm $shared/6410B233_Main/00000008_notice.bmp"
  "no-filler|rm $shared/C41602B3_CBUI/00000018_filler.bmp"
  "no-thumbnails|rm $shared/VOXNail.dat"
  "layout-naming-missing-textures|printf '0,12,\"no such paint.tga\"\r\n2,12,\"none either.bmp\"\r\n' >>Res/Paints/Walls/Walls.plt"
)

run_case() { # name, damage
  local name=$1 damage=$2 dir="$tmp/$1" code
  mkdir -p "$dir"
  cp "$program" "$dir/"
  for library in Graven.so VeldUI.so; do # the libraries the editor loads, where built
    [[ ! -f "$build/$library" ]] || cp "$build/$library" "$dir/"
  done
  cp -r "$build/Res" "$build/Sys" "$dir/"
  (cd "$dir" && eval "$damage") || { echo "check-damaged: $name: the damage failed" >&2; return 1; }
  set +e
  timeout --preserve-status -s TERM 4 "$dir/$(basename "$program")" -w >"$dir/out" 2>&1
  code=$?
  set -e
  if [[ $code -ne 0 ]]; then
    echo "check-damaged: $name: the editor ended with $code" >&2
    tail -20 "$dir/out" >&2
    return 1
  fi
  local twice
  twice=$({ grep -i 'missing' "$dir/out" || true; } | sort | uniq -d | head -3)
  if [[ -n "$twice" ]]; then
    echo "check-damaged: $name: reported more than once: $twice" >&2
    return 1
  fi
  if [[ $name == intact ]] && grep -qi 'missing' "$dir/out"; then
    echo "check-damaged: the intact pack misses: $(grep -i missing "$dir/out" | head -3)" >&2
    return 1
  fi
  return 0
}

# The cases run side by side; each is one process that mostly waits.
pids=()
for entry in "${cases[@]}"; do
  run_case "${entry%%|*}" "${entry#*|}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failures=$((failures + 1))
done
[[ $failures -eq 0 ]] || exit 1
echo "check-damaged: ${#cases[@]} damaged packs ok"
