#!/usr/bin/env python3
"""Outside oracles of the sound readers, each a ctest of its own:

    sound-oracles.py wave-sox VOX_SOUNDGEN      WAVE files written by sox: the samples our
                                                reader delivers are sox's raw output; the
                                                formats it refuses answer error 3
    sound-oracles.py xa-reference VOX_SOUNDGEN REFERENCE
                                                our XA fixtures: our decoder and the
                                                independent reference agree sample for sample
    sound-oracles.py xa-ffmpeg VOX_SOUNDGEN     ffmpeg's XA demuxer on fixtures with the
                                                header "XA\\0\\0": exact for filter 0 with
                                                shifts 0-12; with filters 1-3 the first
                                                difference is 1 at a rounding tie and the RMS
                                                difference stays under 1 LSB

Exits 77 (skipped) when the oracle is not installed."""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True)


def samples(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])


def wave_sox(soundgen, work):
    if not shutil.which("sox"):
        print("skipped: sox is not installed")
        return SKIP
    good = [
        ("8-bit mono 11025", ["-r", "11025", "-b", "8", "-c", "1"]),
        ("8-bit stereo 32000", ["-r", "32000", "-b", "8", "-c", "2"]),
        ("16-bit mono 44100", ["-r", "44100", "-b", "16", "-c", "1"]),
        ("16-bit stereo 22050 with a comment", ["-r", "22050", "-b", "16", "-c", "2",
                                                "--comment", "vox"]),
    ]
    refused = [
        ("MS ADPCM", ["-r", "22050", "-e", "ms-adpcm", "-c", "1"]),
        ("24 bits (extensible)", ["-r", "22050", "-b", "24", "-c", "2"]),
    ]
    failures = 0
    for name, options in good + refused:
        wav = os.path.join(work, "in.wav")
        run("sox", "-n", *options, wav, "synth", "0.37", "sine", "300-900", "vol", "0.7")
        ours = os.path.join(work, "ours.raw")
        result = run(soundgen, "decode", wav, ours, check=False)
        if (name, options) in refused:
            if result.returncode == 0 or b"error 3" not in result.stderr:
                print("FAIL %s: not refused with error 3: %r" % (name, result.stderr))
                failures += 1
            continue
        theirs = os.path.join(work, "sox.raw")
        run("sox", wav, "-t", "raw", theirs)
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            same = a.read() == b.read()
        print("%s %s" % ("ok  " if same else "FAIL", name))
        failures += 0 if same else 1
    return 1 if failures else 0


FIXTURES = [
    # channels, rate, frames, max filter, max shift, amplitude
    (1, 22050, 6000, 0, 12, 12000),
    (2, 22050, 6000, 0, 12, 12000),
    (1, 22050, 4000, 3, 12, 6000),
    (2, 22050, 4000, 3, 12, 6000),
    (2, 22050, 4000, 1, 12, 12000),
    (1, 22050, 5000, 3, 15, 12000),
    (2, 22050, 5000, 3, 15, 30000),
]


def fixture(soundgen, work, index, recipe):
    channels, rate, frames, max_filter, max_shift, amplitude = recipe
    path = os.path.join(work, "f%d.xa" % index)
    run(soundgen, "xa", path, str(channels), str(rate), str(frames), str(max_filter),
        str(max_shift), "XA", str(amplitude))
    ours = path + ".ours"
    run(soundgen, "decode", path, ours)
    return path, ours


def xa_reference(soundgen, reference, work):
    failures = 0
    for index, recipe in enumerate(FIXTURES):
        path, ours = fixture(soundgen, work, index, recipe)
        ref = path + ".ref"
        run(sys.executable, reference, path, ref)
        a, b = samples(ours), samples(ref)
        same = a == b and len(a) > 0
        print("%s fixture %s: %d samples" % ("ok  " if same else "FAIL", recipe, len(a)))
        failures += 0 if same else 1
    for channels, seed in ((1, 1), (2, 2), (2, 3)):
        path = os.path.join(work, "random%d.xa" % seed)
        run(soundgen, "xa-random", path, str(channels), "300", str(seed))
        ours, ref = path + ".ours", path + ".ref"
        run(soundgen, "decode", path, ours)
        run(sys.executable, reference, path, ref)
        same = samples(ours) == samples(ref)
        print("%s random blocks, %d channels, seed %d" % ("ok  " if same else "FAIL", channels, seed))
        failures += 0 if same else 1
    return 1 if failures else 0


def ties(path):
    """The sample indices whose unrounded value lies exactly halfway (the reference's
    arithmetic, written out again for the positions)."""
    with open(path, "rb") as f:
        data = f.read()
    channels = struct.unpack_from("<H", data, 10)[0]
    k0 = (0.0, 60 / 64, 115 / 64, 98 / 64)
    k1 = (0.0, 0.0, -52 / 64, -55 / 64)
    history = [[0, 0] for _ in range(channels)]
    out = set()
    index = 0
    block = 15 * channels
    body = data[24:]
    for start in range(0, len(body) - block + 1, block):
        headers = body[start:start + channels]
        codes = body[start + channels:start + block]
        for i in range(0, len(codes), channels):
            for half in (4, 0):
                for ch in range(channels):
                    nibble = (codes[i + ch] >> half) & 0xF
                    code = nibble - 16 if nibble & 8 else nibble
                    f, s = headers[ch] >> 4, headers[ch] & 0xF
                    value = k0[f] * history[ch][0] + k1[f] * history[ch][1] + code * (1 << (12 - s))
                    if value - math.floor(value) == 0.5:
                        out.add(index)
                    history[ch] = [round(value), history[ch][0]]
                    index += 1
    return out


def xa_ffmpeg(soundgen, work):
    if not shutil.which("ffmpeg"):
        print("skipped: ffmpeg is not installed")
        return SKIP
    formats = run("ffmpeg", "-hide_banner", "-formats", check=False).stdout.decode()
    if not any(line.split()[1:2] == ["xa"] for line in formats.splitlines() if line.startswith(" D")):
        print("skipped: ffmpeg has no XA demuxer")
        return SKIP
    failures = 0
    for index, recipe in enumerate(FIXTURES):
        if recipe[4] > 12:
            continue  # ffmpeg scales shifts 13-15 instead of silencing them
        path, ours = fixture(soundgen, work, index, recipe)
        theirs = path + ".ffmpeg"
        with open(theirs, "wb") as f:
            subprocess.run(["ffmpeg", "-v", "error", "-f", "xa", "-i", path, "-f", "s16le", "-"],
                           check=True, stdout=f)
        a, b = samples(ours), samples(theirs)
        if len(a) != len(b):
            print("FAIL fixture %s: %d samples against ffmpeg's %d" % (recipe, len(a), len(b)))
            failures += 1
            continue
        diff = [x - y for x, y in zip(a, b)]
        if recipe[3] == 0:
            ok = not any(diff)
            print("%s fixture %s: exact" % ("ok  " if ok else "FAIL", recipe))
        else:
            first = next((i for i, d in enumerate(diff) if d), None)
            rms = math.sqrt(sum(d * d for d in diff) / len(diff))
            ok = first is not None and abs(diff[first]) == 1 and first in ties(path) and rms < 1.0
            print("%s fixture %s: first difference %s at %s (a tie: %s), RMS %.3f" %
                  ("ok  " if ok else "FAIL", recipe, diff[first] if first is not None else None,
                   first, first in ties(path), rms))
        failures += 0 if ok else 1
    return 1 if failures else 0


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, soundgen = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        if command == "wave-sox":
            return wave_sox(soundgen, work)
        if command == "xa-reference" and len(sys.argv) == 4:
            return xa_reference(soundgen, sys.argv[3], work)
        if command == "xa-ffmpeg":
            return xa_ffmpeg(soundgen, work)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
