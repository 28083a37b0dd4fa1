#include "engine/Time.h"

namespace tovik {

void prepare(TimeState& s, double sampleRate) {
    (void)sampleRate;
    reset(s);
}

void reset(TimeState& s) { (void)s; }

void applyParameters(TimeState& s, int32_t type, const float* values, bool immediate) {
    (void)s;
    (void)type;
    (void)values;
    (void)immediate;
}

bool process(TimeState& s, int32_t type, float* left, float* right, int frames) {
    (void)s;
    (void)type;
    (void)left;
    (void)right;
    (void)frames;
    return false;
}

} // namespace tovik
