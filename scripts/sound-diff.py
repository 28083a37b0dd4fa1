#!/usr/bin/env python3
"""The two halves of scripts/sound-diff.sh that are not shell: the bench signal as a WAV file,
and the sample-by-sample comparison of two folders of renders.

  sound-diff.py bench-signal OUT.wav SECONDS
  sound-diff.py compare BASE_DIR HEAD_DIR [--threshold RATIO] [--exact] [--order 'CHARACTER ...']

Renders are paired by their path below the two folders, laid out as SIGNAL-BITS/out-CHARACTER-SEED.wav
by sound-diff.sh. Only the standard library, so it runs wherever the build does.
"""

import argparse
import math
import os
import struct
import sys
from array import array

RATE = 48000
FORMAT_PCM, FORMAT_FLOAT, FORMAT_EXTENSIBLE = 1, 3, 0xFFFE
# The sub-format GUID of an extensible WAV that holds IEEE floats.
FLOAT_GUID_TAIL = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"


def bench_signal(frames, rate=RATE):
    """The benchmarks' tones-plus-noise signal (support/measure/PeerMeasure.h), interleaved stereo,
    computed in double and stored as float as the benchmarks do."""
    out = array("f", bytes(8 * frames))
    s = 0x12345678
    two_pi = 2 * math.pi
    for i in range(frames):
        t = i / rate
        env = 0.75 + 0.25 * math.sin(two_pi * 0.7 * t)
        for ch in (0, 1):
            s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
            noise = ((s >> 8) / 16777216.0) * 2.0 - 1.0
            v = (0.18 * math.sin(two_pi * (110.0 + ch) * t)
                 + 0.12 * math.sin(two_pi * (440.0 * (1 + 0.01 * ch)) * t)
                 + 0.06 * math.sin(two_pi * 3000.0 * t + ch) + 0.08 * noise)
            out[2 * i + ch] = env * v
    return out


def write_float_wav(path, samples, channels, rate=RATE):
    if sys.byteorder != "little":
        samples = array("f", samples)
        samples.byteswap()
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", FORMAT_FLOAT, channels, rate, rate * 4 * channels, 4 * channels, 32)
    fact = struct.pack("<I", len(samples) // channels)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact
            + b"data" + struct.pack("<I", len(data)) + data)
    tmp = path + ".partial"
    with open(tmp, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    os.replace(tmp, path)


def read_float_wav(path):
    """(channels, raw little-endian float32 bytes) of a 32-bit float WAV, as the render tool writes."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, channels, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, _rate, _bps, _align, bits = struct.unpack_from("<HHIIHH", body)
            is_float = tag == FORMAT_FLOAT or (tag == FORMAT_EXTENSIBLE and body[26:40] == FLOAT_GUID_TAIL)
            if not is_float or bits != 32:
                raise ValueError(f"{path}: not 32-bit float samples (format {tag}, {bits} bits)")
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if channels is None or data is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    return channels, data


def samples_of(raw):
    a = array("f")
    a.frombytes(raw)
    if sys.byteorder != "little":
        a.byteswap()
    return a


class Pair:
    """One render from each build: bit-identical, or the largest difference relative to the base
    render's peak (infinite when the two cannot be compared sample by sample)."""

    def __init__(self, rel, base_path, head_path):
        self.rel = rel
        self.identical = False
        self.ratio = 0.0
        self.note = ""
        if not os.path.exists(head_path):
            self.ratio, self.note = math.inf, "missing from the head renders"
            return
        base_ch, base_raw = read_float_wav(base_path)
        head_ch, head_raw = read_float_wav(head_path)
        if base_raw == head_raw and base_ch == head_ch:
            self.identical = True
            return
        if base_ch != head_ch or len(base_raw) != len(head_raw):
            self.ratio = math.inf
            self.note = f"shape differs: {base_ch} ch / {len(base_raw) // 4} samples against " \
                        f"{head_ch} ch / {len(head_raw) // 4}"
            return
        a, b = samples_of(base_raw), samples_of(head_raw)
        # sum() is infinite or NaN exactly when some sample is; max() alone would skip a NaN.
        if not (math.isfinite(sum(a)) and math.isfinite(sum(b))):
            self.ratio, self.note = math.inf, "a sample is not finite"
            return
        peak = max(max(a), -min(a))
        diff = max(map(abs, map(float.__sub__, a, b)))
        self.ratio = diff / peak if peak > 0 else (math.inf if diff > 0 else 0.0)


def db(ratio):
    if ratio == 0:
        return "-inf dB"
    if math.isinf(ratio):
        return "inf"
    return f"{20 * math.log10(ratio):.1f} dB"


def ratio_text(ratio):
    return "0" if ratio == 0 else ("inf" if math.isinf(ratio) else f"{ratio:.2e}")


def describe(rel):
    """'drift, bench 64-bit, seed 1A2B3C4D' for bench-64/out-drift-1A2B3C4D.wav."""
    group, name = os.path.split(rel)
    signal, _, bits = group.rpartition("-")
    stem = os.path.splitext(name)[0].split("-")
    return f"{stem[1]}, {signal} {bits}-bit, seed {stem[2]}" if len(stem) == 3 else rel


def character_of(rel):
    stem = os.path.splitext(os.path.basename(rel))[0].split("-")
    return stem[1] if len(stem) == 3 else "?"


def compare(base_dir, head_dir, threshold, exact, order):
    rels = sorted(os.path.relpath(os.path.join(d, f), base_dir)
                  for d, _, files in os.walk(base_dir) for f in files if f.endswith(".wav"))
    if not rels:
        print(f"sound-diff: no renders in {base_dir}", file=sys.stderr)
        return 2
    extra = sorted(os.path.relpath(os.path.join(d, f), head_dir)
                   for d, _, files in os.walk(head_dir) for f in files if f.endswith(".wav"))
    extra = [r for r in extra if not os.path.exists(os.path.join(base_dir, r))]
    pairs = [Pair(r, os.path.join(base_dir, r), os.path.join(head_dir, r)) for r in rels]

    order = [c for c in order if any(character_of(p.rel) == c for p in pairs)]
    for p in pairs:
        if character_of(p.rel) not in order:
            order.append(character_of(p.rel))
    print(f"{'character':<10} {'renders':>7} {'identical':>9}  {'largest difference / peak':<26} where")
    for ch in order:
        group = [p for p in pairs if character_of(p.rel) == ch]
        worst = max(group, key=lambda p: p.ratio)
        same = sum(p.identical for p in group)
        where = "" if worst.ratio == 0 else describe(worst.rel)
        print(f"{ch:<10} {len(group):>7} {same:>9}  {ratio_text(worst.ratio):>9} {db(worst.ratio):>12}     {where}")

    groups = sorted({os.path.dirname(p.rel) for p in pairs})
    print()
    print(f"{'input, bits':<14} {'renders':>7} {'identical':>9}  largest difference / peak")
    for g in groups:
        group = [p for p in pairs if os.path.dirname(p.rel) == g]
        worst = max(p.ratio for p in group)
        print(f"{g:<14} {len(group):>7} {sum(p.identical for p in group):>9}  {ratio_text(worst):>9} {db(worst):>12}")

    failed = [p for p in pairs if (not p.identical if exact else p.ratio > threshold)]
    for p in pairs:
        if p.note:
            print(f"  {describe(p.rel)}: {p.note}")
    for r in extra:
        print(f"  {r}: only in the head renders")
    worst = max(pairs, key=lambda p: p.ratio)
    same = sum(p.identical for p in pairs)
    print()
    rule = "bit identity" if exact else f"threshold {threshold:g} of peak ({db(threshold)})"
    if failed or extra:
        print(f"FAIL ({rule}): {len(failed) + len(extra)} of {len(pairs)} renders; "
              f"largest {ratio_text(worst.ratio)} ({db(worst.ratio)}) in {describe(worst.rel)}")
        return 1
    print(f"PASS ({rule}): {len(pairs)} renders, {same} bit-identical, largest difference "
          f"{ratio_text(worst.ratio)} of peak ({db(worst.ratio)})")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    sig = sub.add_parser("bench-signal", help="write the bench signal as a 32-bit float stereo WAV")
    sig.add_argument("out")
    sig.add_argument("seconds", type=float)
    cmp = sub.add_parser("compare", help="compare two folders of renders")
    cmp.add_argument("base")
    cmp.add_argument("head")
    cmp.add_argument("--threshold", type=float, default=1e-4, help="largest difference allowed, relative to peak")
    cmp.add_argument("--exact", action="store_true", help="demand bit identity")
    cmp.add_argument("--order", default="", help="the characters in the order to list them")
    args = parser.parse_args()
    if args.command == "bench-signal":
        write_float_wav(args.out, bench_signal(max(1, round(args.seconds * RATE))), 2)
        return 0
    return compare(args.base, args.head, args.threshold, args.exact, args.order.split())


if __name__ == "__main__":
    sys.exit(main())
