#!/usr/bin/env python3
"""Reads the Tovik Dicewright processor state out of an Ardour session file and checks it.

usage: statecheck.py SESSION.ardour [--seed HEX | --not-seed HEX] [--character N]
                     [--morph VALUE] [--target]

Ardour keeps a VST3 plug-in's state as a base64 <chunk> holding a .vstpreset-style container;
the processor's own state in it starts with the bytes "MARZ": magic, version, seed, chaos, mix,
bypass, slot count, the slots (4 + 32 bytes each), then the character, lock and mute masks; extra entries (a tag, a
length, the payload) may follow: "MRPH" holds MORPH, "MTGT" the morph target. Exit 0 when every check
holds, 5 when one fails, 1 when the state cannot be found.
"""
import argparse
import base64
import re
import struct
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("session")
    ap.add_argument("--seed")
    ap.add_argument("--not-seed")
    ap.add_argument("--character", type=int)
    ap.add_argument("--morph", type=float)
    ap.add_argument("--target", action="store_true")
    a = ap.parse_args()

    text = open(a.session, encoding="utf-8").read()
    for chunk in re.findall(r"<chunk>([^<]*)</chunk>", text):
        blob = base64.b64decode(chunk.strip())
        at = blob.find(b"MARZ")
        if at >= 0:
            break
    else:
        print(f"FAIL: no processor state in {a.session}")
        return 1
    seed, = struct.unpack_from("<I", blob, at + 8)
    count, = struct.unpack_from("<I", blob, at + 24)
    character, = struct.unpack_from("<I", blob, at + 28 + 36 * count)
    extras = {}
    pos = at + 40 + 36 * count
    while pos + 8 <= len(blob):
        tag = blob[pos:pos + 4]
        length, = struct.unpack_from("<I", blob, pos + 4)
        if tag not in (b"SYNC", b"LEVL", b"PROG", b"MRPH", b"MTGT") or pos + 8 + length > len(blob):
            break
        extras[tag] = blob[pos + 8:pos + 8 + length]
        pos += 8 + length
    morph = struct.unpack("<f", extras[b"MRPH"])[0] if len(extras.get(b"MRPH", b"")) == 4 else 0.0
    target = struct.unpack_from("<I", extras[b"MTGT"])[0] if len(extras.get(b"MTGT", b"")) >= 16 else None
    print(f"state in {a.session}: seed {seed:08X}, {count} slots, character {character}, morph {morph:g}, "
          f"target {'none' if target is None else f'{target:08X}'}")
    ok = True
    if a.seed is not None and seed != int(a.seed, 16):
        print(f"FAIL: seed {seed:08X}, expected {a.seed}")
        ok = False
    if a.not_seed is not None and seed == int(a.not_seed, 16):
        print(f"FAIL: seed is still {a.not_seed}")
        ok = False
    if a.character is not None and character != a.character:
        print(f"FAIL: character {character}, expected {a.character}")
        ok = False
    if a.morph is not None and abs(morph - a.morph) > 1e-6:
        print(f"FAIL: morph {morph:g}, expected {a.morph:g}")
        ok = False
    if a.target and target is None:
        print("FAIL: no morph target saved")
        ok = False
    return 0 if ok else 5


if __name__ == "__main__":
    sys.exit(main())
