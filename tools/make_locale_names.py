#!/usr/bin/env python3
"""Writes framework/core/QNLocaleFormatterNames.h: the day and month names of the
nineteen languages, each in its own code page.

Run at development time only; its output is committed. Names that the formatter's
design fixes are written here as they stand; the others are read from the C library's
locale sources (Debian package "locales", /usr/share/i18n/locales), taking the names
alone, and converted with iconv.

    python3 tools/make_locale_names.py [--locales DIR] [--out FILE]
"""

import argparse
import os
import re
import subprocess
import sys

ENGLISH = {
    "day": ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"],
    "abday": ["Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"],
    "mon": ["January", "February", "March", "April", "May", "June", "July", "August",
            "September", "October", "November", "December"],
    "abmon": ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
              "Dec"],
}

# code: (name, code page, locale source or None)
LANGUAGES = {
    1: ("English", 1252, None),
    2: ("EnglishUK", 1252, None),
    3: ("French", 1252, "fr_FR"),
    4: ("German", 1252, "de_DE"),
    5: ("Italian", 1252, "it_IT"),
    6: ("Spanish", 1252, "es_ES"),
    7: ("Dutch", 1252, "nl_NL"),
    8: ("Danish", 1252, "da_DK"),
    9: ("Swedish", 1252, "sv_SE"),
    10: ("Norwegian", 1252, "nb_NO"),
    11: ("Finnish", 1252, "fi_FI"),
    12: ("Hebrew", 1255, "he_IL"),
    13: ("Russian", 1251, "ru_RU"),
    14: ("Portuguese", 1252, "pt_PT"),
    15: ("Japanese", 932, "ja_JP"),
    16: ("Polish", 1250, "pl_PL"),
    17: ("SimplifiedChinese", 936, "zh_CN"),
    18: ("TraditionalChinese", 950, None),
    19: ("Thai", 874, "th_TH"),
}

# Tables the languages do not have.
NO_TABLE = {
    ("abday", 8), ("abday", 10), ("abday", 12),
    ("mon", 10),
    ("abmon", 8), ("abmon", 10), ("abmon", 11), ("abmon", 12),
}

# Forms fixed by the design, used as they stand (Unicode here, converted below).
FIXED = {
    ("abday", 3): ["lun", "mar", "mer", "jeu", "ven", "sam", "dim"],
    ("abday", 6): ["L", "M", "X", "J", "V", "S", "D"],
    ("abday", 16): ["Pn", "Wt", "\u015ar", "Cz", "Pt", "So", "N"],
    ("abday", 14): ["Seg", "Ter", "Qua", "Qui", "Sex", "Sab", "Dom"],
    ("abmon", 3): ["jan", "f\u00e9v", "mar", "Avr", "mai", "juin", "juil", "ao\u00fbt", "sept",
                   "oct", "nov", "d\u00e9c"],
    ("abmon", 6): ["En", "Feb", "Mar", "Abr", "Mayo", "Jun", "Jul", "Ag", "Sep", "Oct", "Nov",
                   "Dic"],
}

# Tables kept in lower case; every other authored name starts with a capital.
LOWER_CASE = {("day", 8), ("day", 10), ("mon", 3), ("mon", 8), ("abday", 11)}

# Hebrew has a January only; the other months answer this text.
HEBREW_JANUARY = b"\xe9\xea\xf9\xfa"
UNTRANSLATED = b"untranslated"

KEYS = ["day", "abday", "mon", "abmon"]


def parse_lc_time(locales, name, seen=None):
    """The LC_TIME keywords of one locale source, following its copy lines."""
    seen = seen or set()
    if name in seen:
        raise SystemExit("copy loop at " + name)
    seen.add(name)
    path = os.path.join(locales, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    escape = "\\"
    comment = "#"
    for line in text.splitlines():
        m = re.match(r"^\s*escape_char\s+(\S)", line)
        if m:
            escape = m.group(1)
        m = re.match(r"^\s*comment_char\s+(\S)", line)
        if m:
            comment = m.group(1)
    lines = text.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "LC_TIME")
        end = next(i for i, l in enumerate(lines) if l.strip() == "END LC_TIME")
    except StopIteration:
        raise SystemExit(name + ": no LC_TIME section")
    # Join continued lines, drop comments.
    logical = []
    current = ""
    for line in lines[start + 1:end]:
        if line.lstrip().startswith(comment):
            continue
        stripped = line.rstrip()
        if stripped.endswith(escape):
            current += stripped[:-1]
            continue
        logical.append(current + stripped)
        current = ""
    if current:
        logical.append(current)
    values = {}
    for line in logical:
        m = re.match(r"^\s*(\w+)\s*(.*)$", line)
        if not m:
            continue
        key, rest = m.group(1), m.group(2)
        if key == "copy":
            base = re.findall(r'"([^"]*)"', rest)[0]
            inherited = parse_lc_time(locales, base, seen)
            for k, v in inherited.items():
                values.setdefault(k, v)
            continue
        strings = re.findall(r'"((?:[^"])*)"', rest)
        values[key] = [decode(s, escape) for s in strings]
    return values


def decode(s, escape):
    s = re.sub(r"<U([0-9A-Fa-f]{4,8})>", lambda m: chr(int(m.group(1), 16)), s)
    return s.replace(escape + escape, escape)


def monday_first(names):
    """The sources start on Sunday."""
    return names[1:] + names[:1]


def capitalised(s):
    return s[:1].upper() + s[1:]


def tidy(s):
    """Names only: no padding blanks, no closing dots."""
    return s.strip().rstrip(".").strip()


def encode(text, code_page):
    result = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP%d" % code_page],
                            input=text.encode("utf-8"), capture_output=True)
    if result.returncode != 0:
        raise SystemExit("iconv cannot write %r in code page %d" % (text, code_page))
    return result.stdout


def authored(code, key, source, code_page):
    """One table of a language as Unicode texts, or None when it has none."""
    if (key, code) in NO_TABLE:
        return None
    if (key, code) in FIXED:
        return FIXED[(key, code)]
    if code in (1, 2):
        return ENGLISH[key]
    if code == 18:
        names = list(ENGLISH[key])
        if key == "abday":
            names[3] = "Thu"
        return names
    if code in (15, 17) and key in ("mon", "abmon"):
        return ["%d\u6708" % n for n in range(1, 13)]
    data = parse_lc_time(LOCALES, source)
    if key in ("day", "abday"):
        if code == 19:
            # Thai names its days by the short forms.
            names = monday_first(data["abday"])
        elif code == 15 and key == "day":
            # The weekday forms without the closing character for "day".
            names = [n[:-1] if n.endswith("\u65e5") else n for n in monday_first(data["day"])]
        else:
            names = monday_first(data[key])
    elif key == "mon":
        names = data.get("alt_mon", data["mon"])
    else:
        if code == 19:
            names = data["mon"]
        else:
            names = data.get("ab_alt_mon", data["abmon"])
    names = [tidy(n) for n in names]
    if code == 10 and key == "day":
        names[6] = "s\u00f8ntag"
    if code == 11 and key == "mon":
        names = [capitalised(n) for n in names]
        names[0] = "tamikuu"
    elif (key, code) in LOWER_CASE:
        names = [n.lower() for n in names]
    else:
        names = [capitalised(n) for n in names]
    if code == 12:
        # Visual order: the characters of each word reversed.
        names = [" ".join(w[::-1] for w in n.split(" ")) for n in names]
    return names


def c_literal(data):
    out = '"'
    for b in data:
        if b == 0x22 or b == 0x5C:
            out += "\\" + chr(b)
        elif 0x20 <= b < 0x7F:
            out += chr(b)
        else:
            out += "\\x%02X" % b
            out += '" "'
    out += '"'
    return out.replace(' ""', "")


def main():
    global LOCALES
    parser = argparse.ArgumentParser()
    parser.add_argument("--locales", default="/usr/share/i18n/locales")
    parser.add_argument("--out", default=os.path.join(
        os.path.dirname(__file__), "..", "framework", "core", "QNLocaleFormatterNames.h"))
    args = parser.parse_args()
    LOCALES = args.locales

    tables = {}
    for code, (name, code_page, source) in LANGUAGES.items():
        for key in KEYS:
            if code == 12 and key == "mon":
                tables[(code, key)] = [HEBREW_JANUARY] + [UNTRANSLATED] * 11
                continue
            names = authored(code, key, source, code_page)
            if names is None:
                tables[(code, key)] = None
                continue
            expected = 7 if key in ("day", "abday") else 12
            if len(names) != expected:
                raise SystemExit("%s %s: %d names" % (name, key, len(names)))
            encoded = [encode(n, code_page) for n in names]
            if any(not e for e in encoded):
                raise SystemExit("%s %s: an empty name" % (name, key))
            tables[(code, key)] = encoded

    out = []
    out.append("// Day and month names of the nineteen languages, each in its code page.")
    out.append("// Written by tools/make_locale_names.py; edit the script, not this file.")
    out.append("#pragma once")
    out.append("")
    out.append("// clang-format off")
    out.append("namespace qn_names {")
    out.append("")
    out.append("// Monday first for days, January first for months; null: no table.")
    out.append("struct sLanguageNames {")
    out.append("    const char* const* days;")
    out.append("    const char* const* dayAbbreviations;")
    out.append("    const char* const* months;")
    out.append("    const char* const* monthAbbreviations;")
    out.append("};")
    out.append("")
    for code, (name, code_page, source) in LANGUAGES.items():
        for key in KEYS:
            table = tables[(code, key)]
            if table is None:
                continue
            out.append("inline const char* const k%s_%s[] = {" % (name, key))
            for data in table:
                out.append("    %s," % c_literal(data))
            out.append("};")
        out.append("")
    out.append("// Indexed by language code; entry 0 is unused.")
    out.append("inline const sLanguageNames kLanguageNames[20] = {")
    out.append("    {nullptr, nullptr, nullptr, nullptr},")
    for code, (name, code_page, source) in LANGUAGES.items():
        parts = []
        for key in KEYS:
            parts.append("k%s_%s" % (name, key) if tables[(code, key)] is not None
                         else "nullptr")
        out.append("    {%s}," % ", ".join(parts))
    out.append("};")
    out.append("")
    out.append("} // namespace qn_names")
    out.append("// clang-format on")
    with open(args.out, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
