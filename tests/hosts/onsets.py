#!/usr/bin/env python3
"""Gate onsets in a render and how far each lies from a tempo grid.

usage: onsets.py FILES --tempo BPM --quarters Q [--start SAMPLE] [--tol SAMPLES] [--input FILES]

FILES is a WAV file or mono files joined with ','. An onset is the first sample that is not
exactly zero after at least --gap (default 32) samples that are: what a hard gate leaves. --start
is the position of the file's first sample on the host's timeline. Prints every onset's offset
from the nearest grid line (Q quarter notes apart at BPM) and exits 5 when any is beyond --tol.
--input names the signal the render was made from: where it is itself silent at its start (a
recording that began late) the first sound is where the input begins, not a gate opening, and
is not judged.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wavcheck import load  # noqa: E402


def onsets(channel, gap):
    found, zeros = [], 0
    for i, v in enumerate(channel):
        if v == 0.0:
            zeros += 1
            continue
        if zeros >= gap:
            found.append(i)
        zeros = 0
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("files")
    p.add_argument("--tempo", type=float, required=True)
    p.add_argument("--quarters", type=float, default=0.25)
    p.add_argument("--start", type=int, default=0)
    p.add_argument("--gap", type=int, default=32)
    p.add_argument("--tol", type=float, default=0.55)
    p.add_argument("--input")
    a = p.parse_args()
    rate, _, chans = load(a.files)
    step = a.quarters * 60.0 / a.tempo * rate
    found = onsets(chans[0], a.gap)
    if a.input:
        _, _, source = load(a.input)
        first = next((i for i, v in enumerate(source[0]) if v != 0.0), len(source[0]))
        if first > 0:
            print(f"the input is silent for its first {first} samples; an onset there is where it begins")
            found = [i for i in found if i > first]
    if len(found) < 4:
        print(f"FAIL: only {len(found)} onsets")
        return 5
    offsets = []
    for i in found:
        pos = a.start + i
        offsets.append(pos - round(pos / step) * step)
    # The grid the onsets themselves keep: least squares over (step number, onset).
    steps = [round((a.start + i) / step) for i in found]
    n = len(steps)
    mx, my = sum(steps) / n, sum(a.start + i for i in found) / n
    sxx = sum((x - mx) ** 2 for x in steps)
    fitted = sum((x - mx) * (a.start + i - my) for x, i in zip(steps, found)) / sxx if sxx else step
    print(f"onsets keep {fitted:.4f} samples per step: {a.quarters * 60.0 * rate / fitted:.5f} BPM")
    worst = max(abs(o) for o in offsets)
    print(f"{len(found)} onsets, grid {step:.3f} samples ({a.quarters} quarter at {a.tempo} BPM, {rate} Hz)")
    print("offsets (samples): " + " ".join(f"{o:+.2f}" for o in offsets[:24]) + (" ..." if len(offsets) > 24 else ""))
    print(f"largest {worst:.3f}, mean {sum(offsets) / len(offsets):+.3f}")
    if worst > a.tol:
        print(f"FAIL: an onset is {worst:.3f} samples off the grid (tolerance {a.tol})")
        return 5
    return 0


if __name__ == "__main__":
    sys.exit(main())
