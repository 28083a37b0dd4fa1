"""Times our modules and chains beside their closest open-source LV2 peers, interleaved in
rounds on the same signal, and prints one markdown table (stdout; progress on stderr).

Environment: SLOTRUN, PEERRUN (the two runners), ROUNDS (7), SECS (5, timed seconds per run),
SEEDS (10, typical chains per character), QUIET_LOAD (0.3: a round during which other
processes kept more cores than this busy is dropped, while 3 clean rounds remain),
BEFORE_SLOTRUN (optional: the slot runner of an earlier build, timed in the same rounds and
shown in a column of its own).
"""
import os
import resource
import statistics
import subprocess
import sys
import time

SLOTRUN = os.environ["SLOTRUN"]
PEERRUN = os.environ["PEERRUN"]
ROUNDS = int(os.environ.get("ROUNDS", "7"))
SECS = os.environ.get("SECS", "5")
SEEDS = int(os.environ.get("SEEDS", "10"))
QUIET_LOAD = float(os.environ.get("QUIET_LOAD", "0.3"))
BEFORE = os.environ.get("BEFORE_SLOTRUN", "")
TICK = os.sysconf("SC_CLK_TCK")

# The peers: label -> stages (URI[@2 for two mono instances][,symbol=value...]).
COMB_L = "http://plugin.org.uk/swh-plugins/comb_l@2,delay_time=0.005,decay_time=0.5"
PEERS = {
    "MDA Delay": ["http://drobilla.net/plugins/mda/Delay"],
    "MDA ThruZero": ["http://drobilla.net/plugins/mda/ThruZero"],
    "SWH comb_l x2": [COMB_L],
    "MDA Overdrive (drive 0.5)": ["http://drobilla.net/plugins/mda/Overdrive,drive=0.5"],
    "MaBitcrush": ["http://distrho.sf.net/plugins/MaBitcrush"],
    "Cycle Shifter x2": ["http://www.niallmoody.com/ndcplugs/cycleshifter.htm@2"],
    "MDA RePsycho!": ["http://drobilla.net/plugins/mda/RePsycho"],
    "GxReverb-Stereo": ["http://guitarix.sourceforge.net/plugins/gx_reverb_stereo#_reverb_stereo"],
    "ZamGrains x2 (8 grains)": ["urn:zamaudio:ZamGrains@2,grains=8,ps=0.5"],
    "Calf Pulsator (square)": ["http://calf.sourceforge.net/plugins/Pulsator,mode=2"],
    "Calf Pulsator (sine)": ["http://calf.sourceforge.net/plugins/Pulsator"],
    "Invada Stereo Phaser": ["http://invadarecords.com/plugins/lv2/phaser/stereo"],
    "GxChorus-Stereo": ["http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo"],
    "SWH ringmod x2": ["http://plugin.org.uk/swh-plugins/ringmod_1i1o1l@2,depthp=1"],
    "Ping Pong Pan": ["http://distrho.sf.net/plugins/PingPongPan"],
    "SWH Rate Shifter x2 (half speed)": ["http://plugin.org.uk/swh-plugins/rateShifter@2,rate=0.5"],
    "SWH Reverse Delay x2": ["http://plugin.org.uk/swh-plugins/revdelay@2,delay_time=0.5"],
    "MDA Degrade": ["http://drobilla.net/plugins/mda/Degrade"],
    "six lightweight chain": [
        "http://calf.sourceforge.net/plugins/Pulsator,mode=2", COMB_L,
        "http://drobilla.net/plugins/mda/Overdrive,drive=0.5",
        "http://plugin.org.uk/swh-plugins/decimator@2,bits=8,fs=12000",
        "http://drobilla.net/plugins/mda/Delay", "http://distrho.sf.net/plugins/MaFreeverb@2"],
}

# Our rows: label, our case(s), closest peers. A "minus" row is the first case less the second.
MODULE_PEERS = [
    ("delay", ["MDA Delay"]),
    ("flanger", ["MDA ThruZero"]),
    ("comb", ["SWH comb_l x2"]),
    ("distortion", ["MDA Overdrive (drive 0.5)"]),
    ("bitcrush", ["MaBitcrush"]),
    ("glitch", ["Cycle Shifter x2", "MDA RePsycho!"]),
    ("stutter", ["Cycle Shifter x2", "MDA RePsycho!"]),
    ("chop", ["Calf Pulsator (square)"]),
    ("phaser", ["Invada Stereo Phaser"]),
    ("chorus", ["GxChorus-Stereo"]),
    ("ringmod", ["SWH ringmod x2"]),
    ("tremolo", ["Calf Pulsator (sine)"]),
    ("autopan", ["Ping Pong Pan"]),
    ("tapestop", ["SWH Rate Shifter x2 (half speed)"]),
    ("reverse", ["SWH Reverse Delay x2"]),
    ("skew", ["MDA Degrade"]),
]
ROWS = []
for key, peers in MODULE_PEERS:
    ROWS.append((f"{key} defaults", [f"module:{key}:defaults"], peers))
    ROWS.append((f"{key} upper ends", [f"module:{key}:upper"], peers))
    if key == "distortion":
        ROWS.append(("distortion mode 0, drive 60", ["module:distortion:1/0"], peers))
        ROWS.append(("distortion mode 1 (hard clip), drive 60", ["module:distortion:1/0.2"], peers))
        ROWS.append(("distortion mode 5, drive 60", ["module:distortion:1/1"], peers))
    if key == "bitcrush":
        ROWS.append(("bitcrush 48 kHz hold, full jitter", ["module:bitcrush:0.45/1/0.85/1"], peers))
ROWS.append(("reverb, cloud stage off", ["module:reverb:defaults"], ["GxReverb-Stereo"]))
ROWS.append(("reverb cloud + reverse + shimmer stage (full on minus off)",
             ["module:reverb:0.6/0.45/0.8/0.35/0.2/1/1/1", "module:reverb:defaults"], ["ZamGrains x2 (8 grains)"]))
CHARACTERS = ["RHYTHMIC", "SPACE", "DESTROY", "AMBIENT DRIFT", "MICRO"]
# Bars in one-pole floors: the slot runner's floor:onepole, measured in the same rounds (a one-pole
# low-pass over both channels, measure/Floor.h), so that a bar holds on any processor.
CHAIN_BAR = {"AMBIENT DRIFT": 21.0}


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def busy_jiffies():
    with open("/proc/stat") as f:
        v = [int(x) for x in f.readline().split()[1:]]
    return v[0] + v[1] + v[2] + v[5] + v[6]


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(args):
    r = subprocess.run(args, capture_output=True, text=True, timeout=1800)
    if r.returncode != 0:
        sys.exit(f"{os.path.basename(args[0])} failed ({r.returncode}): {r.stderr.strip()[-400:]}")
    return r.stdout


def main():
    our_cases = sorted({c for _, cases, _ in ROWS for c in cases}) + ["floor:copy", "floor:onepole"]
    for ch in range(len(CHARACTERS)):
        our_cases += [f"chain:{ch}:{seed}" for seed in range(1, SEEDS + 1)]
    jobs = ["ours"] + (["before"] if BEFORE else []) + list(PEERS)
    rounds = []  # each: (other cores busy, {case or peer: ns})
    for rnd in range(ROUNDS):
        order = jobs[rnd % len(jobs):] + jobs[:rnd % len(jobs)]
        got = {}
        w0, b0, c0 = time.time(), busy_jiffies(), children_cpu()
        for job in order:
            if job in ("ours", "before"):
                runner = SLOTRUN if job == "ours" else BEFORE
                prefix = "" if job == "ours" else "before "
                # An earlier runner may not know the floor cases; the floor is the machine's anyway.
                cases = our_cases if job == "ours" else [c for c in our_cases if not c.startswith("floor:")]
                for line in run([runner, "-s", SECS] + cases).splitlines():
                    case, ns = line.split()[:2]
                    got[prefix + case] = float(ns)
            else:
                got[job] = float(run([PEERRUN, "-s", SECS] + PEERS[job]).split()[0])
        wall = max(time.time() - w0, 1e-3)
        other = max(0.0, ((busy_jiffies() - b0) / TICK - (children_cpu() - c0)) / wall)
        rounds.append((other, got))
        log(f"round {rnd + 1}/{ROUNDS}: other processes kept {other:.2f} cores busy")

    clean = [g for other, g in rounds if other <= QUIET_LOAD]
    dropped = len(rounds) - len(clean)
    if len(clean) < 3:
        clean, dropped = [g for _, g in rounds], 0
        note = f"fewer than 3 quiet rounds: all {len(rounds)} rounds kept, none dropped"
    else:
        note = f"{dropped} of {len(rounds)} rounds dropped as noisy (other processes above {QUIET_LOAD} cores)"

    def mins(key):
        return min(g[key] for g in clean)

    def meds(key):
        return statistics.median(g[key] for g in clean)

    P = print
    P(f"Ours beside the closest LV2 peers: min (median) ns per stereo frame at 48 kHz, block 512, "
      f"{SECS} s timed after 1 s warm-up, {len(clean)} rounds used; {note}. "
      f"Ratio = ours / peer at the min; at or below 1.00 we are no slower.")
    P("")
    if BEFORE:
        P("| ours | before ns | ns | closest peer | peer ns | ratio before | ratio | |")
        P("|---|---|---|---|---|---|---|---|")
    else:
        P("| ours | ns | closest peer | peer ns | ratio | |")
        P("|---|---|---|---|---|---|")
    def ours_min_med(cases, prefix=""):
        if len(cases) == 1:
            return mins(prefix + cases[0]), meds(prefix + cases[0])
        per_round = [g[prefix + cases[0]] - g[prefix + cases[1]] for g in clean]
        return max(min(per_round), mins(prefix + cases[0]) - mins(prefix + cases[1])), statistics.median(per_round)

    for label, cases, peers in ROWS:
        ours, ours_med = ours_min_med(cases)
        if BEFORE:
            before, before_med = ours_min_med(cases, "before ")
        for i, peer in enumerate(peers):
            ratio = ours / mins(peer)
            name = label if i == 0 else ""
            verdict = "ok" if ratio <= 1.0 else "above"
            if BEFORE:
                P(f"| {name} | {before:.2f} ({before_med:.2f}) | {ours:.2f} ({ours_med:.2f}) | {peer} | "
                  f"{mins(peer):.2f} ({meds(peer):.2f}) | {before / mins(peer):.2f} | {ratio:.2f} | {verdict} |")
            else:
                P(f"| {name} | {ours:.2f} ({ours_med:.2f}) | {peer} | {mins(peer):.2f} ({meds(peer):.2f}) | "
                  f"{ratio:.2f} | {verdict} |")
    floor = mins("floor:onepole")
    lw = mins("six lightweight chain")
    for ch, name in enumerate(CHARACTERS):
        def typical(prefix=""):
            per_chain = sorted(mins(f"{prefix}chain:{ch}:{seed}") for seed in range(1, SEEDS + 1))
            return statistics.median(per_chain), per_chain[-1]
        value, worst = typical()
        bar = CHAIN_BAR.get(name)
        verdict = (f"{value / floor:.1f} one-poles, bar {bar:.0f}: {'ok' if value <= bar * floor else 'above'}"
                   if bar else "")
        label = f"typical {name} chain (median of {SEEDS} seeds, max {worst:.1f})"
        peer = f"six lightweight chain | {lw:.2f} ({meds('six lightweight chain'):.2f})"
        if BEFORE:
            before, _ = typical("before ")
            P(f"| {label} | {before:.2f} | {value:.2f} | {peer} | {before / lw:.2f} | {value / lw:.2f} | {verdict} |")
        else:
            P(f"| {label} | {value:.2f} | {peer} | {value / lw:.2f} | {verdict} |")
    P("")
    P(f"Floor: copy {mins('floor:copy'):.2f} ns, one-pole {floor:.2f} ns per stereo frame "
      f"(bars are multiples of the one-pole).")
    P(f"Rounds dropped as noisy: {dropped} of {len(rounds)}.")


main()
