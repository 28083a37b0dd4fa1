#pragma once
// A host that misbehaves in every way the VST 3 rules allow, through the built bundle, drawn
// from one seed: bus requests while inactive, new sample rates and sample sizes between setups,
// blocks from 0 to 8192 frames (above the prepared maximum too), parameter storms on every id
// with NaN, infinite and out-of-range points, RANDOM during crossfades, mutes, locks and bypass,
// processor and controller state saved and restored from the main thread while audio runs,
// the chain message through a connection proxy, presets saved and deleted, new instances, and
// (asked for, on an X display) the editor opened, used and closed on the main thread meanwhile.
//
// After every block: the output is finite and within what the plug-in promises (never more than
// the larger of 4 and the block's input peak limited to 32); process allocated nothing and took
// no lock. After every round, with the audio stopped: state round trips are exact and the
// controller's chain equals the processor's after each way of syncing them.

#include "Random.h"

#include "hostlib/Module.h"

#include <cstdint>
#include <string>

namespace tovik::soak {

struct SoakOptions {
    double seconds = 60.0;
    long rounds = 0; // above 0: stop after this many rounds instead of after the time
    uint64_t seed = 0;
    bool editorCycles = false;
};

struct SoakTotals {
    long rounds = 0, blocks = 0, frames = 0, instances = 0;
    long stateRoundTrips = 0, syncs = 0, messages = 0, storms = 0;
    long editorCycles = 0, editorActions = 0, editorEdits = 0, editorMenus = 0;
    int presetsSaved = 0, presetsDeleted = 0;
};

// True when every check held; the first failure is printed with its round.
bool runSoak(const host::Module& module, const SoakOptions& options, SoakTotals& totals);

} // namespace tovik::soak
