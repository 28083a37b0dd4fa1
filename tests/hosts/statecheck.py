#!/usr/bin/env python3
"""Reads the Tovik Dicewright processor state out of an Ardour session file and checks it.

usage: statecheck.py SESSION.ardour [--seed HEX | --not-seed HEX] [--character N]

Ardour keeps a VST3 plug-in's state as a base64 <chunk> holding a .vstpreset-style container;
the processor's own state in it starts with the bytes "MARZ": magic, version, seed, chaos, mix,
bypass, slot count, the slots (4 + 32 bytes each), then the character. Exit 0 when every check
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
    print(f"state in {a.session}: seed {seed:08X}, {count} slots, character {character}")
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
    return 0 if ok else 5


if __name__ == "__main__":
    sys.exit(main())
