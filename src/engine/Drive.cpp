#include "engine/Drive.h"

namespace tovik {

void prepare(DriveState& s, double sampleRate) {
    (void)sampleRate;
    reset(s);
}

void reset(DriveState& s) { (void)s; }

void applyParameters(DriveState& s, int32_t type, const float* values, bool immediate) {
    (void)s;
    (void)type;
    (void)values;
    (void)immediate;
}

bool process(DriveState& s, int32_t type, float* left, float* right, int frames) {
    (void)s;
    (void)type;
    (void)left;
    (void)right;
    (void)frames;
    return false;
}

} // namespace tovik
