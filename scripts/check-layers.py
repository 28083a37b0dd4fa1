#!/usr/bin/env python3
"""Fails when a quoted #include runs from a lower layer to a higher one.

The layers and what each may include are written down in docs/design.md; the table below is the
same rule in code. A file's layer comes from its folder; an include's layer from the file it
names, found the way the compiler finds it (the including file's folder, then the include roots).
System headers (<...>) are not ours and are not checked.

Usage: check-layers.py [SOURCE_ROOT] [--stamp FILE]
"""

import os
import re
import sys

SOURCE_DIRS = ["src", "support", "tools", "bench", "tests", "fuzz"]
# Folders the build puts on the include path, in the order a quoted include is looked up there.
INCLUDE_ROOTS = ["src", "support", "tools", "tests", "bench"]

SRC = {"model", "engine", "presets", "session", "runtime", "processing", "controller", "shell", "editor",
       "editor-platform", "editor-view", "plugin"}

# layer -> layers it may include besides itself.
ALLOWED = {
    "model": set(),
    "runtime": set(),
    "engine": {"model"},
    "presets": {"model"},
    "session": {"model", "presets"},
    # The sound an instance plays, below every plug-in format's shell: no plug-in format type.
    "processing": {"model", "engine", "presets", "session", "runtime"},
    # The VST 3 interfaces and our header-only adapters to them (src/vst3).
    "vst3": {"model", "presets", "session"},
    "controller": {"model", "presets", "session", "vst3"},
    "shell": {"model", "engine", "presets", "session", "runtime", "processing", "controller", "vst3"},
    # The editor's drawing, input and browser: no window system, no plug-in format.
    "editor": {"model", "engine", "presets", "session", "runtime"},
    # cairo, Xlib and the X11 windows behind the editor's Canvas and menus.
    "editor-platform": {"editor", "model", "presets", "session", "runtime", "vst3"},
    # The plug-in view that puts the editor into a host's window.
    "editor-view": {"editor", "editor-platform", "model", "engine", "presets", "session", "runtime", "vst3"},
    # The composition root: the only place that sees every part.
    "plugin": SRC | {"vst3"},
    "support": SRC | {"vst3"},
    "tools": SRC | {"vst3", "support"},
    "bench": SRC | {"vst3", "support"},
    "fuzz": SRC | {"vst3", "support"},
    "tests": SRC | {"vst3", "support", "tools"},
}

EDITOR_VIEW_FILES = {"EditorView.h", "EditorView.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(rel):
    parts = rel.split("/")
    top = parts[0]
    if top == "src" and len(parts) > 2:
        if parts[1] == "editor":
            if parts[2] == "platform":
                return "editor-platform"
            if parts[2] in EDITOR_VIEW_FILES:
                return "editor-view"
            return "editor"
        return parts[1]
    if top in ("support", "tools", "bench", "tests", "fuzz"):
        return top
    return None


def resolve(root, including_dir, name):
    if name.startswith("pluginterfaces/"):
        return "vst3"
    for base in [including_dir] + [os.path.join(root, r) for r in INCLUDE_ROOTS]:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, root)
    return None  # generated or third-party: not ours to check


def main():
    args = sys.argv[1:]
    stamp = None
    if "--stamp" in args:
        i = args.index("--stamp")
        stamp = args[i + 1]
        del args[i:i + 2]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp", ".inc", ".c")):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root)
                layer = layer_of(rel)
                if layer is None or layer not in ALLOWED:
                    continue
                with open(path, encoding="utf-8", errors="replace") as src:
                    text = src.read()
                for number, line in enumerate(text.splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(root, folder, m.group(1))
                    if target is None:
                        continue
                    other = "vst3" if target == "vst3" else layer_of(target)
                    if other is None or other == layer or other in ALLOWED[layer]:
                        continue
                    faults.append(f"{rel}:{number}: {layer} may not include {other} ({m.group(1)})")
    if faults:
        print("Includes that run against the layers (docs/design.md):", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        return 1
    if stamp:
        with open(stamp, "w") as out:
            out.write("ok\n")
    print("layers: every include runs downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
