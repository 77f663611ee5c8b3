#!/usr/bin/env bash
# The builder of the default pack:
#   check-pack.sh <vox_pack> <resources folder> <build folder>
# A second run gives the build tree's pack byte for byte, an unchanged rebuild runs no
# builder step, and every bad entry fails the run with a message naming its line while
# the pack that was there stays as it was.
set -euo pipefail
pack=$1
sources=$2
build=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-pack: $*" >&2; exit 1; }

# Reproducible: a fresh run equals the pack the build made.
"$pack" --manifest "$sources/manifest.tsv" --sources "$sources" --out "$tmp/again" >/dev/null ||
  fail "a second run failed"
for top in Res Sys; do
  diff -r -x pack-contents.txt "$tmp/again/$top" "$build/$top" >/dev/null ||
    fail "a second run differs from the build's pack in $top"
done
[[ ! -e "$tmp/again/.pack-stage" ]] || fail "the staging folder was left behind"
if cmake --build "$build" --target default_pack 2>&1 | grep -q 'Building the default resource pack'; then
  fail "an unchanged rebuild ran the builder"
fi

# Failures. Each bad manifest follows a good one into the same folder: the good pack stays.
mkdir -p "$tmp/src/fonts" "$tmp/src/keys"
cp -r "$sources/fonts" "$tmp/src/"
cp "$sources/keys/buildings.tsv" "$tmp/src/keys/"
good=$'art\tRes/UI/Shared/Sys/00000001_panel.bmp\t8x8\t1x1\tpanel\tcolour=102030\tthe good one'
printf '%s\n' "$good" >"$tmp/good.tsv"
"$pack" --manifest "$tmp/good.tsv" --sources "$tmp/src" --out "$tmp/out" || fail "the good pack failed"
before=$(cd "$tmp/out" && find . -type f | sort | xargs md5sum)

expect_failure() { # name, expected words, manifest lines...
  local name=$1 words=$2
  shift 2
  {
    printf '%s\n' "${good/colour=102030/colour=405060}"
    printf '%s\n' "$@"
  } >"$tmp/$name.tsv"
  if "$pack" --manifest "$tmp/$name.tsv" --sources "$tmp/src" --out "$tmp/out" 2>"$tmp/err" >/dev/null; then
    fail "$name: the run did not fail"
  fi
  grep -q "$name.tsv:2" "$tmp/err" || fail "$name: the message names no line: $(cat "$tmp/err")"
  grep -q "$words" "$tmp/err" || fail "$name: the message does not say \"$words\": $(cat "$tmp/err")"
  [[ "$(cd "$tmp/out" && find . -type f | sort | xargs md5sum)" == "$before" ]] ||
    fail "$name: the previous pack changed"
}

expect_failure cells 'does not divide' \
  $'art\tRes/UI/Shared/Sys/00000002_face.bmp\t10x8\t4x1\tface\t\ta width of 10 in 4 cells'
expect_failure duplicate 'second picture of the instance' \
  $'art\tRes/UI/Shared/Sys/00000001_other.bmp\t8x8\t1x1\tpanel\t\tthe same instance again'
expect_failure folder 'not one of the art folders' \
  $'art\tRes/UI/Shared/Elsewhere/00000003_x.bmp\t8x8\t1x1\tpanel\t\tno such group'
expect_failure name 'lower-case hex digits' \
  $'art\tRes/UI/Shared/Sys/0000000G_x.bmp\t8x8\t1x1\tpanel\t\tnot an instance'
expect_failure case 'differing only in case' \
  $'art\tRes/UI/Shared/Sys/00000001_PANEL.bmp\t8x8\t1x1\tpanel\t\tthe same file on a folding disk'
expect_failure glyph 'no glyph' \
  $'art\tRes/UI/Shared/Sys/00000004_x.bmp\t32x8\t4x1\tface\tsymbol=E000\ta symbol no font draws'
expect_failure kind 'no generator' $'sound\tRes/Sounds/click.wav\tnone'

printf 'main10.fbf\tNo Such Family Anywhere\tbook\t10\t0 0 0\t255 255 255\tfonts-nowhere\n' \
  >"$tmp/src/fonts/recipes.tsv"
expect_failure family 'fonts-nowhere' $'font\tRes/Text/English/main10.fbf\tfonts/recipes.tsv'
printf 'font12j.fon\t932\tNo Such Family Anywhere\t12\t12\t6\t12\tfonts-nowhere-cjk\n' \
  >"$tmp/src/fonts/codepages.tsv"
expect_failure cjk 'fonts-nowhere-cjk' $'fon\tRes/Text/Japanese/font12j.fon\tfonts/codepages.tsv'

# String tables: an id that means no string, an id given twice, a text outside 1252, and
# placeholders that do not match what the caller gives.
mkdir -p "$tmp/src/strings"
strings_case() { # name, expected words, table rows...
  local name=$1 words=$2
  shift 2
  printf '%s\n' "$@" >"$tmp/src/strings/$name.tsv"
  expect_failure "$name" "$words" \
    "strings"$'\t'"Res/Text/English/VOXStringsMain.IXF"$'\t'"strings/$name.tsv"$'\t'"0x63DE4715"
}
strings_case nostring 'means no string' $'0xFFFFFFFF\tAbort'
strings_case twice 'given twice' $'0x194\tYes' $'0x194\tOui'
strings_case codepage 'code page 1252' $'0x15\t\xe5\xbb\xba\xe7\xaf\x89'
strings_case placeholder 'holds 0 "%s" where its caller gives 1' $'716\tNo name here\t1'
strings_case stray 'not "%s"' $'0x25D\tQuit at 100%?'

# Two textures of one name in different folders.
mkdir -p "$tmp/src/textures"
printf 'Res/Paints/Walls/brick.tga\t16x16\ttga24\tbrick\t884422 aa6644\t1\nRes/Paints/Roofs/Brick.tga\t16x16\ttga24\tbrick\t884422 aa6644\t2\n' \
  >"$tmp/src/textures/textures.tsv"
expect_failure texturename 'a texture of this name' \
  $'texture\tRes/Paints/Walls/brick.tga\ttextures/textures.tsv' \
  $'texture\tRes/Paints/Roofs/Brick.tga\ttextures/textures.tsv'

grep -v '^#' "$sources/keys/buildings.tsv" | head -1 >>"$tmp/src/keys/buildings.tsv"
expect_failure keys 'already a key building' $'keybuildings\tSys/BuildingKeys.INI\tkeys/buildings.tsv'
echo "check-pack: ok"
