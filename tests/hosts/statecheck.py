#!/usr/bin/env python3
"""Reads the Tovik Dicewright state out of an Ardour session file or a JUCE host's state file and
checks it.

usage: statecheck.py FILE [--seed HEX | --not-seed HEX] [--character N]
                          [--morph LO..HI] [--target | --no-target] [--part component|controller]

Ardour keeps a VST3 plug-in's state as a base64 <chunk> holding a .vstpreset-style container;
JUCE's host (juce_vst3_host --save-state) writes its binary XML, the IComponent and
IEditController states in JUCE's own base64. Our state in either starts with the bytes "MARZ":
magic, version, seed, chaos, mix, bypass, slot count, the slots (4 + 32 bytes each), then the
character, lock mask and mute mask; the controller's state goes on with its history ("INSP",
24 bytes and 260 per entry). Extra settings follow as tag, length and payload: "MRPH" holds
MORPH (a float), "MTGT" the morph target (its seed first). Exit 0 when every check holds, 5
when one fails, 1 when the state cannot be found.
"""
import argparse
import base64
import re
import struct
import sys

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """JUCE's MemoryBlock::toBase64Encoding: "SIZE." then 6 bits a character, lowest first."""
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return value.to_bytes((6 * len(chars) + 7) // 8 or 1, "little")[: int(size)]


def states(path):
    """(part, bytes) of every state the file holds, the component's first."""
    data = open(path, "rb").read()
    if data[:4] == b"VC2!":  # JUCE's copyXmlToBinary
        xml = data[8:].decode("utf-8", "replace")
        for part, tag in (("component", "IComponent"), ("controller", "IEditController")):
            m = re.search(rf"<{tag}>([^<]*)</{tag}>", xml)
            if m:
                yield part, juce_base64(m.group(1).strip())
        return
    text = data.decode("utf-8", "replace")
    for chunk in re.findall(r"<chunk>([^<]*)</chunk>", text):
        yield "component", base64.b64decode(chunk.strip())


def extras(blob, at):
    """The extra settings after the sound section (and the history, in a controller's state)."""
    count, = struct.unpack_from("<I", blob, at + 24)
    end = at + 40 + 36 * count
    if blob[end:end + 4] == b"INSP":
        entries, = struct.unpack_from("<I", blob, end + 8)
        end += 24 + 260 * entries
    found = {}
    while end + 8 <= len(blob):
        tag = blob[end:end + 4]
        length, = struct.unpack_from("<I", blob, end + 4)
        if end + 8 + length > len(blob):
            break
        found[tag] = blob[end + 8:end + 8 + length]
        end += 8 + length
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--seed")
    ap.add_argument("--not-seed")
    ap.add_argument("--character", type=int)
    ap.add_argument("--morph", help="LO..HI: MORPH must be within")
    ap.add_argument("--target", action="store_true", help="a morph target must be saved")
    ap.add_argument("--no-target", action="store_true")
    ap.add_argument("--part", choices=("component", "controller"), default=None,
                    help="which state of a JUCE file to read (default: the first holding ours)")
    a = ap.parse_args()

    for part, blob in states(a.file):
        at = blob.find(b"MARZ")
        if at >= 0 and (a.part is None or a.part == part):
            break
    else:
        print(f"FAIL: no {a.part or 'plug-in'} state in {a.file}")
        return 1
    seed, = struct.unpack_from("<I", blob, at + 8)
    count, = struct.unpack_from("<I", blob, at + 24)
    character, = struct.unpack_from("<I", blob, at + 28 + 36 * count)
    settings = extras(blob, at)
    morph = struct.unpack("<f", settings[b"MRPH"])[0] if len(settings.get(b"MRPH", b"")) == 4 else 0.0
    target = struct.unpack_from("<I", settings[b"MTGT"])[0] if len(settings.get(b"MTGT", b"")) >= 4 else None
    print(f"{part} state in {a.file}: seed {seed:08X}, {count} slots, character {character}, "
          f"morph {morph:.4f}, target " + (f"{target:08X}" if target is not None else "none"))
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
    if a.morph is not None:
        lo, _, hi = a.morph.partition("..")
        if not float(lo) <= morph <= float(hi):
            print(f"FAIL: morph {morph:.4f}, expected {a.morph}")
            ok = False
    if a.target and target is None:
        print("FAIL: no morph target saved")
        ok = False
    if a.target and target == seed:
        print("FAIL: the morph target is the sound itself")
        ok = False
    if a.no_target and target is not None:
        print(f"FAIL: a morph target {target:08X} saved")
        ok = False
    return 0 if ok else 5


if __name__ == "__main__":
    sys.exit(main())
