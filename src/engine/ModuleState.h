#pragma once
// The running state of all seventeen module types for one chain bank. There is exactly one
// sub-state per type: two slots holding the same type drive the same buffers, phases and
// smoothers, each loading its own parameter targets just before it runs.

#include "engine/Drive.h"
#include "engine/Gates.h"
#include "engine/Modulation.h"
#include "engine/Reverb.h"
#include "engine/Sync.h"
#include "engine/Time.h"
#include "model/Catalogue.h"

#include <cstdint>

namespace tovik {

struct ModuleState {
    double sampleRate = 44100.0;
    int maxBlock = 512;

    GateState gates;
    TimeState time;
    ModulationState modulation;
    ReverbState reverb;
    DriveState drive;

    // The tempo clock of the blocks run next; the gate, time and modulation families follow it
    // while it is on.
    void setClock(const SyncClock& clock) {
        gates.clock = clock;
        time.clock = clock;
        modulation.clock = clock;
    }

    // Setup only: allocates every buffer for the sample rate (44100 when not positive), sets
    // coefficients and smoother start values, then resets. maxBlock (512 when not positive)
    // only limits what process accepts.
    void prepare(double sampleRate, int maxBlock);
    // Clears running signal state; smoother values and buffer sizes stay.
    void reset();
    // Loads a slot's eight normalized values for module type 1..17; other types do nothing.
    void applyParameters(int32_t type, const float* values, bool immediate);
    // Runs one module over at most maxBlock frames in place, then guards every processed
    // frame with clamp4 (also when the type is unknown or the module declines).
    void process(int32_t type, float* left, float* right, int frames);

    // The values each type last loaded. Loading only sets targets and fields that follow from
    // the values, so loading the same values again changes nothing and is skipped; chains load
    // every slot before every block. Forgotten by prepare and reset.
    float loadedValues[kModuleCount + 1][kMaxModuleParams] = {};
    bool loaded[kModuleCount + 1] = {};
};

} // namespace tovik
