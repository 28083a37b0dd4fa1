#pragma once
// Time effects: delay, tape stop (on the delay's lines), reverse.

#include "engine/Blocks.h"
#include "engine/Sync.h"

#include <cstdint>
#include <vector>

namespace tovik {

struct DelayState {
    // Also the tape of the tape stop: a delay and a tape stop in one chain share these.
    DelayLine left;
    DelayLine right;
    OnePole toneLeft;
    OnePole toneRight;
    DcBlocker dcLeft;
    DcBlocker dcRight;
    float spread = 1.5f;     // right delay = left delay * spread
    Smoother time;           // ms
    float freeTime = 250.0f; // ms: TIME as the slot sets it; synced, the smoother heads for a note value
    Smoother feedback;
    Smoother mix;
};

struct TapeStopState {
    float phase = 0.0f;
    float distance = 1.0f; // frames the read head lags the write head
    int direction = 0;     // 0 spinning up, 1 slowing down
    bool started = false;
    Smoother rate; // Hz
    Smoother depth;
};

struct ReverseState {
    std::vector<float> left;
    std::vector<float> right;
    int size = 0;
    int segmentLength = 0; // frames
    int recordCount = 0;
    int readIndex = 0;
    bool recording = true;
    Smoother mix;
    Smoother feed; // how much of the previous segment stays under the new one
};

// Running state of every module of this family (one instance per bank).
struct TimeState {
    double sampleRate = 44100.0;
    SyncClock clock; // the block's tempo clock (off: TIME is free)
    DelayState delay;
    TapeStopState tapeStop;
    ReverseState reverse;
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(TimeState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(TimeState& s);
// Loads a slot's eight normalized values for one of this family's types (delay, tape stop, reverse).
void applyParameters(TimeState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(TimeState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
