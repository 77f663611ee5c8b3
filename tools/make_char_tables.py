#!/usr/bin/env python3
"""Writes platform/PlatLocaleTables.h: for each code page of the runtime locales, the
class bits and the lower- and upper-case maps of its 256 bytes.

Run at development time only; its output is committed. Each byte is decoded with
iconv; its classes come from the Unicode character properties:
- letters are the Unicode letters; upper and lower case by category (Lu, Ll);
- a case pair exists only when both bytes are in the code page and map onto each other;
- digits are '0' to '9' only;
- printable is assigned and not a control; punctuation is printable and neither
  letter, digit nor space;
- in the double-byte code pages every byte from 0x80 up is in no class and keeps its case.
The "C" table is ASCII only.

    python3 tools/make_char_tables.py [--out FILE]
"""

import argparse
import os
import subprocess
import unicodedata

CODE_PAGES = [0, 1252, 1250, 1251, 874, 932, 936, 950]
DOUBLE_BYTE = {932, 936, 950}

UPPER, LOWER, ALPHA, DIGIT, SPACE, PUNCT, PRINT = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40


def decode_byte(code_page, byte):
    """The character of one byte, or None where the code page defines none."""
    if code_page == 0 or byte < 0x80:
        return chr(byte) if byte < 0x80 else None
    if code_page in DOUBLE_BYTE:
        return None
    result = subprocess.run(["iconv", "-f", "CP%d" % code_page, "-t", "UTF-8"],
                            input=bytes([byte]), capture_output=True)
    if result.returncode != 0 or not result.stdout:
        return None
    text = result.stdout.decode("utf-8")
    return text if len(text) == 1 else None


def is_space(ch):
    return ch in "\t\n\v\f\r" or unicodedata.category(ch) == "Zs"


def table(code_page):
    chars = [decode_byte(code_page, b) for b in range(256)]
    index = {ch: b for b, ch in enumerate(chars) if ch is not None}
    classes = [0] * 256
    lower = list(range(256))
    upper = list(range(256))
    for b, ch in enumerate(chars):
        if ch is None:
            continue
        cat = unicodedata.category(ch)
        bits = 0
        if cat.startswith("L"):
            bits |= ALPHA
            if cat == "Lu":
                bits |= UPPER
            elif cat == "Ll":
                bits |= LOWER
        if "0" <= ch <= "9":
            bits |= DIGIT
        if is_space(ch):
            bits |= SPACE
        if cat not in ("Cc", "Cn"):
            bits |= PRINT
            if not bits & (ALPHA | DIGIT | SPACE):
                bits |= PUNCT
        classes[b] = bits
    for b, ch in enumerate(chars):
        if ch is None or not classes[b] & LOWER:
            continue
        up = ch.upper()
        if len(up) != 1 or up not in index or up.lower() != ch:
            continue
        u = index[up]
        if not classes[u] & UPPER:
            continue
        upper[b] = u
        lower[u] = b
    return classes, lower, upper


def rows(values):
    return ["        " + ", ".join("0x%02X" % v for v in values[i:i + 16]) + ","
            for i in range(0, 256, 16)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(
        os.path.dirname(__file__), "..", "platform", "PlatLocaleTables.h"))
    args = parser.parse_args()

    out = []
    out.append("// Character classes and case maps of the runtime locales' code pages.")
    out.append("// Written by tools/make_char_tables.py; edit the script, not this file.")
    out.append("#pragma once")
    out.append("")
    out.append('#include "PlatTypes.h"')
    out.append("")
    out.append("// clang-format off")
    out.append("namespace plat::chartables {")
    out.append("")
    out.append("enum : u8 {")
    out.append("    kUpper = 0x%02X," % UPPER)
    out.append("    kLower = 0x%02X," % LOWER)
    out.append("    kAlpha = 0x%02X," % ALPHA)
    out.append("    kDigit = 0x%02X," % DIGIT)
    out.append("    kSpace = 0x%02X," % SPACE)
    out.append("    kPunct = 0x%02X," % PUNCT)
    out.append("    kPrint = 0x%02X," % PRINT)
    out.append("};")
    out.append("")
    out.append("struct sCharTable {")
    out.append("    u32 codePage; // 0: \"C\"")
    out.append("    u8 classes[256];")
    out.append("    u8 lower[256];")
    out.append("    u8 upper[256];")
    out.append("};")
    out.append("")
    out.append("inline constexpr sCharTable kCharTables[] = {")
    for cp in CODE_PAGES:
        classes, lower, upper = table(cp)
        out.append("    {%d," % cp)
        for values in (classes, lower, upper):
            out.append("     {")
            out.extend(rows(values))
            out.append("     },")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("} // namespace plat::chartables")
    out.append("// clang-format on")
    with open(args.out, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
