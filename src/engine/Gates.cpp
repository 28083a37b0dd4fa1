#include "engine/Gates.h"

namespace tovik {

void prepare(GateState& s, double sampleRate) {
    (void)sampleRate;
    reset(s);
}

void reset(GateState& s) { (void)s; }

void applyParameters(GateState& s, int32_t type, const float* values, bool immediate) {
    (void)s;
    (void)type;
    (void)values;
    (void)immediate;
}

bool process(GateState& s, int32_t type, float* left, float* right, int frames) {
    (void)s;
    (void)type;
    (void)left;
    (void)right;
    (void)frames;
    return false;
}

} // namespace tovik
