#include "engine/Reverb.h"

namespace tovik {

void prepare(ReverbState& s, double sampleRate) {
    (void)sampleRate;
    reset(s);
}

void reset(ReverbState& s) { (void)s; }

void applyParameters(ReverbState& s, int32_t type, const float* values, bool immediate) {
    (void)s;
    (void)type;
    (void)values;
    (void)immediate;
}

bool process(ReverbState& s, int32_t type, float* left, float* right, int frames) {
    (void)s;
    (void)type;
    (void)left;
    (void)right;
    (void)frames;
    return false;
}

} // namespace tovik
