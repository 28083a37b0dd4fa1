#include "engine/Modulation.h"

namespace tovik {

void prepare(ModulationState& s, double sampleRate) {
    (void)sampleRate;
    reset(s);
}

void reset(ModulationState& s) { (void)s; }

void applyParameters(ModulationState& s, int32_t type, const float* values, bool immediate) {
    (void)s;
    (void)type;
    (void)values;
    (void)immediate;
}

bool process(ModulationState& s, int32_t type, float* left, float* right, int frames) {
    (void)s;
    (void)type;
    (void)left;
    (void)right;
    (void)frames;
    return false;
}

} // namespace tovik
