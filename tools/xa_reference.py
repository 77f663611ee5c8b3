#!/usr/bin/env python3
"""An independent decoder of XA sound files, written from the format alone, for checking
the program's reader: a 24-byte header, then blocks of 4-bit codes with a filter and a
shift each (mono 15 bytes, stereo 30 bytes, 28 frames a block).

    xa_reference.py IN.xa OUT.raw     (16-bit little-endian samples)

Each sample is K0[f] * p1 + K1[f] * p2 + code * 2^(12 - s) (no code term for shifts 13
to 15), rounded to the nearest integer with ties to even; the 32-bit result is the next
history and its low 16 bits the output. Filters above 3 predict nothing."""
import struct
import sys

K0 = (0.0, 60 / 64, 115 / 64, 98 / 64)
K1 = (0.0, 0.0, -52 / 64, -55 / 64)


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def decode(data):
    if len(data) < 24 or data[0:2] != b"XA":
        raise ValueError("not an XA file")
    size, tag, channels = struct.unpack_from("<IHH", data, 4)
    if tag != 1 or channels not in (1, 2):
        raise ValueError("not a file of 1 or 2 channels of PCM")
    history = [[0, 0] for _ in range(channels)]
    block = 15 * channels
    body = data[24:]
    out = []

    def sample(ch, header, nibble):
        code = nibble - 16 if nibble & 8 else nibble
        f, s = header >> 4, header & 0xF
        k0, k1 = (K0[f], K1[f]) if f < 4 else (0.0, 0.0)
        d = code * (1 << (12 - s)) if s <= 12 else 0
        p1, p2 = history[ch]
        v = wrap32(round(k0 * p1 + k1 * p2 + d))
        history[ch] = [v, p1]
        return wrap32(v << 16) >> 16  # low 16 bits, signed

    for start in range(0, len(body), block):
        piece = body[start:start + block]
        headers = piece[:channels]
        if len(headers) < channels:
            break
        codes = piece[channels:]
        for i in range(0, len(codes) - channels + 1, channels):
            bytes_ = codes[i:i + channels]
            for half in (4, 0):
                for ch in range(channels):
                    out.append(sample(ch, headers[ch], (bytes_[ch] >> half) & 0xF))
    frame_bytes = 2 * channels
    limit = min(size, len(out) * 2) // frame_bytes * frame_bytes
    return struct.pack("<%dh" % (limit // 2), *out[:limit // 2])


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        pcm = decode(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(pcm)
    return 0


if __name__ == "__main__":
    sys.exit(main())
