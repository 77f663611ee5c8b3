#!/usr/bin/env bash
# The font part of the default pack:
#   check-fonts.sh <vox_pack> <resources folder>
# Two runs give the same seven files, byte for byte, and a recipe whose family is not
# installed fails the run, naming the package to install.
set -euo pipefail
pack=$1
sources=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-fonts: $*" >&2; exit 1; }

grep -P '^font\t' "$sources/manifest.tsv" >"$tmp/fonts.tsv"
[[ $(wc -l <"$tmp/fonts.tsv") -eq 7 ]] || fail "the manifest lists $(wc -l <"$tmp/fonts.tsv") fonts, not 7"
for run in one two; do
  "$pack" --manifest "$tmp/fonts.tsv" --sources "$sources" --out "$tmp/$run" ||
    fail "run $run failed"
done
for file in main10 Serif17 main9 title9 system9 systemloadsave title12; do
  [[ -s "$tmp/one/Res/Text/English/$file.fbf" ]] || fail "$file.fbf is missing"
done
diff -r "$tmp/one" "$tmp/two" >/dev/null || fail "two runs differ"

mkdir -p "$tmp/bad/fonts"
printf 'main10.fbf\tNo Such Family Anywhere\tbook\t10\t0 0 0\t255 255 255\tfonts-nowhere\n' \
  >"$tmp/bad/fonts/recipes.tsv"
printf 'font\tRes/Text/English/main10.fbf\tfonts/recipes.tsv\n' >"$tmp/bad/manifest.tsv"
if "$pack" --manifest "$tmp/bad/manifest.tsv" --sources "$tmp/bad" --out "$tmp/badout" \
  2>"$tmp/err"; then
  fail "a missing family did not fail the run"
fi
grep -q 'fonts-nowhere' "$tmp/err" || fail "the message does not name the package: $(cat "$tmp/err")"
[[ ! -e "$tmp/badout/Res/Text/English/main10.fbf" ]] || fail "a font was written anyway"
echo "check-fonts: ok"
