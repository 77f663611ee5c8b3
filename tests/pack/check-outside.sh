#!/usr/bin/env bash
# The default pack through readers that are not ours:
#   check-outside.sh <resources folder> <build folder>
# ImageMagick's identify gives every picture, texture and cursor twin the size its table
# gives it, and icoutils' icotool lists every cursor at 32 x 32 with its recipe's hotspot.
set -euo pipefail
sources=$1
build=$2
for tool in identify icotool; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
failures=0
fail() { echo "check-outside: $*" >&2; failures=$((failures + 1)); }

# The size identify reads from the file's first picture, "WxH". A cursor twin carries its
# hotspot behind the picture's end, which identify reads and then warns about.
size_of() { { identify -format '%wx%h\n' "$1" 2>/dev/null || true; } | head -1; }

expect_size() { # file, size
  local got
  got=$(size_of "$1")
  [[ "$got" == "$2" ]] || fail "$1: identify reads ${got:-nothing}, the table says $2"
}

checked=0
while IFS=$'\t' read -r kind output size _; do
  case "$kind" in
    art) expect_size "$build/$output" "$size" ;;
    cursor)
      [[ "$output" == *.bmp ]] || continue
      expect_size "$build/$output" 32x32
      ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
done < <(grep -v '^#' "$sources/manifest.tsv")

while IFS=$'\t' read -r output size _; do
  [[ -n "$output" ]] || continue
  expect_size "$build/$output" "$size"
  checked=$((checked + 1))
done < <(grep -v '^#' "$sources/textures/textures.tsv")

# Each ".cur" against the hotspot of its recipe.
while IFS=$'\t' read -r kind output recipe; do
  [[ "$kind" == cursor && "$output" == *.cur ]] || continue
  hotspot=$(awk '$1 == "hotspot" { print $2 "," $3 }' "$sources/$recipe")
  x=${hotspot%,*}
  y=${hotspot#*,}
  listing=$(icotool -l "$build/$output" 2>&1) || fail "$output: icotool cannot read it"
  [[ $(grep -c -- '--cursor' <<<"$listing") -eq 1 ]] || fail "$output: not one cursor: $listing"
  grep -q -- "--width=32 --height=32 .*--hotspot-x=$x --hotspot-y=$y" <<<"$listing" ||
    fail "$output: icotool lists $listing, the recipe has 32 x 32 at ($x, $y)"
  checked=$((checked + 1))
done < <(grep -v '^#' "$sources/manifest.tsv")

[[ $failures -eq 0 ]] || exit 1
echo "check-outside: $checked files ok"
