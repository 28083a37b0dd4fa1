#pragma once
// Gate effects: chop, stutter, glitch.

#include "engine/Blocks.h"
#include "engine/Sync.h"

#include <cstdint>
#include <vector>

namespace tovik {

struct ChopState {
    float phase = 0.0f; // cycles, 0..1
    PhaseLock lock;
    float division = 0.0f; // DIV, plain 0..5: the note value the gate runs at while synced
    Smoother rate;         // Hz
    Smoother width;        // open fraction of the cycle
    Smoother shape;        // selector 0..3
    Smoother mix;
};

struct StutterState {
    DelayLine left;
    DelayLine right;
    float phase = 0.0f;
    PhaseLock lock;
    // Set per block while synced: the phase increment that keeps the cycle on the grid.
    bool synced = false;
    float syncedIncrement = 0.0f;
    Smoother rate;     // Hz
    Smoother length;   // ms
    Smoother feedback; // decay per repeat
    Smoother mix;
};

struct GlitchVoice {
    bool active = false;
    int start = 0;  // ring index of the segment start, below the half size
    int length = 0; // frames
    int pos = 0;    // frames into the segment
    int step = 1;
    int dir = 1;
    int hold = 0; // frames still to wait before advancing
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};

struct GlitchState {
    // Each ring holds 2 * half frames; every frame is stored twice (at w and at w + half) so
    // that a run of up to half frames starting below half never wraps.
    int half = 0;
    std::vector<float> ringLeft;
    std::vector<float> ringRight;
    int writePos = 0;
    float triggerPhase = 0.0f;
    float gatePhase = 0.0f;
    int holdCounter = 0;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float smearLeft = 0.0f;
    float smearRight = 0.0f;
    uint32_t random = 0x9E3779B9u;
    GlitchVoice voices[3];
    // While synced the trigger phase is a grid phase: every grid step triggers with
    // probability PROB. Set per block.
    PhaseLock lock;
    bool synced = false;
    bool locked = false;
    float syncedIncrement = 0.0f;
    double gridPosition = 0.0; // grid steps at the block's first frame
    double gridStepsPerFrame = 0.0;
    Smoother rate;        // Hz
    Smoother probability; // scales the trigger rate
    Smoother length;      // ms
    Smoother mix;
    // Follow their targets at once (coefficient 1).
    Smoother character;
    Smoother width;
    Smoother tone;
    Smoother layers;
};

// Running state of every module of this family (one instance per bank).
struct GateState {
    double sampleRate = 44100.0;
    SyncClock clock; // the block's tempo clock (off: every rate is free)
    ChopState chop;
    StutterState stutter;
    GlitchState glitch;
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(GateState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(GateState& s);
// Loads a slot's eight normalized values for one of this family's types (chop, stutter, glitch).
void applyParameters(GateState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(GateState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
