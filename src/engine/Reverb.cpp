#include "engine/Reverb.h"

#include "model/Catalogue.h"

#include <algorithm>
#include <cmath>

// Nothing here relies on floating-point exceptions; without trapping semantics the compiler
// may turn the per-frame selects into blends and vectorise the grain loops. Results are the same.
#pragma GCC optimize("no-trapping-math")

namespace tovik {

namespace {

// Comb and allpass lengths at 44.1 kHz; the right channel runs 23 frames longer.
constexpr int kCombTuning[16] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617,
                                 1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
constexpr int kAllpassTuning[8] = {556, 441, 341, 225, 579, 464, 364, 248};

// Amounts at or below this count as off.
constexpr float kAmountOff = 0.000001f;
// Recursive states below this are cleared at the end of a block, so that a decaying tail
// reaches exact zero instead of lingering as subnormals when flush-to-zero is not set.
constexpr float kTiny = 1e-30f;

inline void flushTiny(float& x) {
    if (std::fabs(x) < kTiny) x = 0.0f;
}

inline float unit(float v) { return limitTo(v, 0.0f, 1.0f); }

int filterLength(double scale, int tuning) {
    const long long n = 4 + static_cast<long long>(scale * tuning);
    return static_cast<int>(n < 8 ? 8 : n);
}

int predelayFrames(const ReverbState& s, double frames) {
    const int limit = s.predelayLength - 2;
    if (!(frames > 0.0)) return 0;
    if (frames >= static_cast<double>(limit)) return limit > 0 ? limit : 0;
    return static_cast<int>(frames);
}

void mapRoom(ReverbState& s, float size01, float damp01, float width01, float mix01) {
    s.feedback = limitTo(0.7f + 0.28f * size01, 0.0f, 0.988f);
    s.damp1 = limitTo(0.85f * damp01, 0.0f, 0.95f);
    s.damp2 = 1.0f - s.damp1;
    s.wet1 = 0.5f * width01 + 0.5f;
    s.wet2 = 0.5f * (1.0f - width01);
    s.mix = mix01;
    s.inputGain = 0.01f + 0.02f * (1.0f - size01);
}

inline float wrapPhase(float q) { return q >= 1.0f ? q - 1.0f : q; }

// cos and sin of one turn times q, for q in [0, 1), within a few 1e-8: the angle is brought
// to [-pi/2, pi/2] as half of the turn's distance to the nearest whole turn, then doubled.
// Branch-free, so that a loop over a pass vectorises.
inline void turnCosSin(float q, float& c, float& s) {
    const float x = (q - (q >= 0.5f ? 1.0f : 0.0f)) * 3.14159265358979f; // half the angle
    const float x2 = x * x;
    const float sh =
        x * (1.0f + x2 * (-1.6666667e-1f +
                          x2 * (8.3333333e-3f +
                                x2 * (-1.9841270e-4f + x2 * (2.7557319e-6f + x2 * (-2.5052108e-8f + x2 * 1.6059044e-10f))))));
    const float ch =
        1.0f + x2 * (-0.5f + x2 * (4.1666667e-2f +
                                   x2 * (-1.3888889e-3f + x2 * (2.4801587e-5f + x2 * (-2.7557319e-7f + x2 * 2.0876757e-9f)))));
    c = ch * ch - sh * sh;
    s = 2.0f * sh * ch;
}

// One grain voice over a pass: adds win(n) * r(d(n)) * weight to acc, where r is the sample d
// frames behind the write position (the frame just stored), linearly interpolated, with d
// kept in [2, size - 2]. Positions are computed for the whole pass first (a loop that
// vectorises), then the buffer is read. The buffer repeats its first two samples after its
// end, so a right neighbour never wraps and a position that rounds up to size reads sample 0.
template <typename Distance, typename Window>
inline void addGrain(const ReverbState& s, const float* buffer, int frames, Distance distance, Window window,
                     float weight, float* acc) {
    const int size = s.cloudStage.size;
    const float sizeF = static_cast<float>(size);
    const float far = static_cast<float>(size - 2);
    int index[kReverbPass];
    float frac[kReverbPass];
    for (int n = 0; n < frames; ++n) {
        float d = distance(n);
        d = d > 2.0f ? d : 2.0f; // NaN gives 2
        d = d < far ? d : far;
        float pos = static_cast<float>(s.writeAt[n]) - d;
        pos += pos < 0.0f ? sizeF : 0.0f;
        const int i = static_cast<int>(pos);
        index[n] = i;
        frac[n] = pos - static_cast<float>(i);
    }
    for (int n = 0; n < frames; ++n) {
        const float a = buffer[index[n]];
        const float r = a + (buffer[index[n] + 1] - a) * frac[n];
        acc[n] += window(n) * r * weight;
    }
}

// The cloud stage's grains over one pass, for frames whose amounts, phases and write
// positions the frame loop has recorded. Reads only need samples stored at least two frames
// earlier, all of which are in the buffer before this runs.
void runCloud(ReverbState& s, int frames) {
    CloudStage& cs = s.cloudStage;
    const float sr = static_cast<float>(s.sampleRate);
    float* cosA = s.wetLeft; // the wet buffers are free until the combs run
    float* sinA = s.wetRight;
    float cosB[kReverbPass];
    float cosC[kReverbPass];
    for (int n = 0; n < frames; ++n) {
        turnCosSin(s.phaseA[n], cosA[n], sinA[n]);
        float unused;
        turnCosSin(s.phaseB[n], cosB[n], unused);
        turnCosSin(s.phaseC[n], cosC[n], unused);
    }
    // The four grains sit a quarter turn apart, the two reverse and two shimmer grains half a
    // turn, so one cosine and sine per phase give every window 0.5 - 0.5 cos(2 pi q).
    auto grainWindow = [&](int j) {
        return [=](int n) {
            switch (j) {
            case 0:
                return 0.5f - 0.5f * cosA[n];
            case 1:
                return 0.5f + 0.5f * sinA[n];
            case 2:
                return 0.5f + 0.5f * cosA[n];
            default:
                return 0.5f - 0.5f * sinA[n];
            }
        };
    };
    float reverseSum[2][kReverbPass];
    float shimmerSum[2][kReverbPass];
    for (int c = 0; c < 2; ++c) {
        const float* buffer = c == 0 ? cs.left.data() : cs.right.data();
        float* grainSum = c == 0 ? s.cloudLeft : s.cloudRight;
        std::fill(grainSum, grainSum + frames, 0.0f);
        std::fill(reverseSum[c], reverseSum[c] + frames, 0.0f);
        std::fill(shimmerSum[c], shimmerSum[c] + frames, 0.0f);
        // A read position is a large number of frames, so its rounding matters: the distances
        // keep their exact order of operations. Grains 0..2 drift slightly sharp or flat
        // (opposite ways per channel), grain 3 plays an octave down.
        for (int j = 0; j < 4; ++j) {
            const float fj = static_cast<float>(j);
            const float slope = j == 3 ? 0.5f : (c == 0 ? 0.004f : -0.004f) * (fj + 1.0f);
            const float base = (0.075f + 0.048f * fj) * sr;
            const float offset = 0.25f * fj;
            const float* phase = s.phaseA;
            addGrain(
                s, buffer, frames,
                [=](int n) { return sr * wrapPhase(phase[n] + offset) * 0.24f * slope + base; }, grainWindow(j),
                j == 3 ? 0.22f : 0.45f, grainSum);
        }
        // Reverse grains read backwards at normal speed, shimmer grains at double speed.
        const float reverseBase = (0.022f + 0.013f * static_cast<float>(c)) * sr;
        const float shimmerBase = 0.018f * sr;
        for (int k = 0; k < 2; ++k) {
            const float offset = 0.5f * static_cast<float>(k);
            const float sign = k == 0 ? -0.5f : 0.5f;
            const float* phaseB = s.phaseB;
            const float* phaseC = s.phaseC;
            const float* cb = cosB;
            const float* cc = cosC;
            addGrain(
                s, buffer, frames, [=](int n) { return 2.0f * wrapPhase(phaseB[n] + offset) * sr * 0.32f + reverseBase; },
                [=](int n) { return 0.5f + sign * cb[n]; }, 1.0f, reverseSum[c]);
            addGrain(
                s, buffer, frames,
                [=](int n) { return (1.0f - wrapPhase(phaseC[n] + offset)) * sr * 0.085f + shimmerBase; },
                [=](int n) { return 0.5f + sign * cc[n]; }, 1.0f, shimmerSum[c]);
        }
    }
    // The filters only run on frames where the stage is active; both channels side by side.
    for (int n = 0; n < frames; ++n) {
        const float cloud = s.cloudAmount[n];
        const float reverse = s.reverseAmount[n];
        const float shimmer = s.shimmerAmount[n];
        if (!(cloud > kAmountOff || reverse > kAmountOff || shimmer > kAmountOff)) {
            s.cloudLeft[n] = 0.0f;
            s.cloudRight[n] = 0.0f;
            continue;
        }
        float* out[2] = {s.cloudLeft, s.cloudRight};
        for (int c = 0; c < 2; ++c) {
            const float sh = shimmerSum[c][n];
            const float hp = sh - cs.shimmerLow[c].tick(sh);
            out[c][n] = cs.outputLow[c].tick(cloud * 0.72f * out[c][n] + reverse * 0.62f * reverseSum[c][n] +
                                             shimmer * 0.48f * hp);
        }
    }
}

// Eight parallel combs of one channel over one pass, summed into out. The pass is no longer
// than any comb, so every read returns a sample written before the pass began.
void runCombs(ReverbState& s, int first, const float* in, float* out, int frames) {
    const float feedback = s.feedback;
    const float damp1 = s.damp1;
    const float damp2 = s.damp2;
    ReverbComb* combs = s.combs + first;
    int n = 0;
    while (n < frames) {
        int run = frames - n;
        for (int k = 0; k < 8; ++k) run = std::min(run, combs[k].size - combs[k].pos);
        float* b[8];
        float store[8];
        for (int k = 0; k < 8; ++k) {
            b[k] = combs[k].buffer.data() + combs[k].pos;
            store[k] = combs[k].store;
        }
        for (int i = 0; i < run; ++i) {
            const float y = in[n + i];
            float sum = 0.0f;
            for (int k = 0; k < 8; ++k) {
                const float o = b[k][i];
                store[k] = o * damp2 + store[k] * damp1;
                b[k][i] = y + store[k] * feedback;
                sum += o;
            }
            out[n + i] = sum;
        }
        for (int k = 0; k < 8; ++k) {
            combs[k].store = store[k];
            combs[k].pos += run;
            if (combs[k].pos >= combs[k].size) combs[k].pos = 0;
        }
        n += run;
    }
}

// One allpass over one pass, in place. No read within the pass sees a write of the same
// pass, so the frames are independent of each other.
void runAllpass(ReverbAllpass& ap, float* io, int frames) {
    int n = 0;
    while (n < frames) {
        const int run = std::min(frames - n, ap.size - ap.pos);
        float* __restrict b = ap.buffer.data() + ap.pos;
        float* __restrict x = io + n;
        for (int i = 0; i < run; ++i) {
            const float in = x[i];
            const float o = b[i] - 0.5f * in;
            b[i] = in + 0.5f * o;
            x[i] = o;
        }
        ap.pos += run;
        if (ap.pos >= ap.size) ap.pos = 0;
        n += run;
    }
}

float largestMagnitude(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Called after a pass in which the combs got no input. Every comb value written during a
// round of the longest comb is the feedback times a lowpass store, which itself follows
// values of the previous round, so each round shrinks the largest magnitude by at least
// feedback + damp1^shortest.
void trackCombDecay(ReverbState& s, int frames) {
    if (s.combBound < 0.0f) {
        float m = 0.0f;
        for (const ReverbComb& c : s.combs) m = std::max({m, largestMagnitude(c.buffer), std::fabs(c.store)});
        s.combBound = m;
        s.quietFrames = 0;
    } else {
        s.quietFrames += frames;
    }
    const int longest = s.combs[15].size;
    if (s.quietFrames >= longest) {
        const float shrink = std::min(
            1.0f, s.feedback + static_cast<float>(std::pow(static_cast<double>(s.damp1), s.combs[0].size)));
        while (s.quietFrames >= longest) {
            s.combBound *= shrink;
            s.quietFrames -= longest;
        }
    }
    if (s.combBound < kTiny) {
        for (ReverbComb& c : s.combs) {
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            c.store = 0.0f;
        }
        s.combsQuiet = true;
    }
}

void runPass(ReverbState& s, float* left, float* right, int frames) {
    CloudStage& cs = s.cloudStage;
    const float sr = static_cast<float>(s.sampleRate);
    const int len = s.predelayLength;
    const int predelay = s.predelay;
    const float gain = s.inputGain;
    const float incA = 1.0f / (sr * 0.24f);
    const float incB = 1.0f / (sr * 0.32f);
    const float incC = 1.0f / (sr * 0.085f);
    bool limiterWanted = s.limiterGain < 0.99999f;
    bool cloudActive = false;
    for (int n = 0; n < frames; ++n) {
        const float inL = left[n];
        const float inR = right[n];
        const int w = s.predelayPos;
        float pdL = inL;
        float pdR = inR;
        if (predelay > 0) {
            int idx = w - predelay;
            if (idx < 0) idx += len;
            pdL = s.predelayLeft[static_cast<size_t>(idx)];
            pdR = s.predelayRight[static_cast<size_t>(idx)];
        }
        s.predelayLeft[static_cast<size_t>(w)] = inL;
        s.predelayRight[static_cast<size_t>(w)] = inR;
        s.predelayPos = w + 1 >= len ? 0 : w + 1;

        // Cloud bookkeeping: amounts glide before use, the buffers take the predelayed input,
        // the phases move on whether or not the stage is active.
        cs.cloud.tick();
        cs.reverse.tick();
        cs.shimmer.tick();
        const float cloud = cs.cloud.current;
        const float reverse = cs.reverse.current;
        const float shimmer = cs.shimmer.current;
        s.cloudAmount[n] = cloud;
        s.reverseAmount[n] = reverse;
        s.shimmerAmount[n] = shimmer;
        s.amountSum[n] = cloud + reverse + shimmer;
        limiterWanted = limiterWanted || s.amountSum[n] > kAmountOff;
        cloudActive = cloudActive || cloud > kAmountOff || reverse > kAmountOff || shimmer > kAmountOff;
        const int cw = cs.writePos;
        cs.left[static_cast<size_t>(cw)] = pdL;
        cs.right[static_cast<size_t>(cw)] = pdR;
        if (cw < 2) {
            cs.left[static_cast<size_t>(cs.size + cw)] = pdL;
            cs.right[static_cast<size_t>(cs.size + cw)] = pdR;
        }
        s.writeAt[n] = cw;
        s.phaseA[n] = cs.phaseA;
        s.phaseB[n] = cs.phaseB;
        s.phaseC[n] = cs.phaseC;
        cs.writePos = cw + 1 >= cs.size ? 0 : cw + 1;
        cs.phaseA = wrapPhase(cs.phaseA + incA);
        cs.phaseB = wrapPhase(cs.phaseB + incB);
        cs.phaseC = wrapPhase(cs.phaseC + incC);
        s.cloudLeft[n] = pdL; // the room's input until the cloud is added below
        s.cloudRight[n] = pdR;
    }

    if (cloudActive) {
        // runCloud overwrites cloudLeft/Right; keep the predelayed input in combInput meanwhile.
        for (int n = 0; n < frames; ++n) s.combInput[n] = s.cloudLeft[n] + s.cloudRight[n];
        runCloud(s, frames);
        for (int n = 0; n < frames; ++n)
            s.combInput[n] = s.inputDc.tick((s.combInput[n] + s.cloudLeft[n] + s.cloudRight[n]) * gain);
    } else {
        for (int n = 0; n < frames; ++n) {
            s.combInput[n] = s.inputDc.tick((s.cloudLeft[n] + s.cloudRight[n] + 0.0f + 0.0f) * gain);
            s.cloudLeft[n] = 0.0f;
            s.cloudRight[n] = 0.0f;
        }
    }

    bool combInput = false;
    for (int n = 0; n < frames; ++n) combInput |= s.combInput[n] != 0.0f;
    if (combInput) {
        s.combsQuiet = false;
        s.allpassesQuiet = false;
        s.combBound = -1.0f;
    }
    if (s.combsQuiet) {
        std::fill(s.wetLeft, s.wetLeft + frames, 0.0f);
        std::fill(s.wetRight, s.wetRight + frames, 0.0f);
    } else {
        runCombs(s, 0, s.combInput, s.wetLeft, frames);
        runCombs(s, 8, s.combInput, s.wetRight, frames);
        if (!combInput) trackCombDecay(s, frames);
    }
    if (!s.allpassesQuiet) {
        for (int k = 0; k < 4; ++k) runAllpass(s.allpasses[k], s.wetLeft, frames);
        for (int k = 4; k < 8; ++k) runAllpass(s.allpasses[k], s.wetRight, frames);
        if (s.combsQuiet) {
            // Fed only zeros now, each allpass halves its contents every round.
            float m = 0.0f;
            for (const ReverbAllpass& a : s.allpasses) m = std::max(m, largestMagnitude(a.buffer));
            if (m < kTiny) {
                for (ReverbAllpass& a : s.allpasses) std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
                s.allpassesQuiet = true;
            }
        }
    }

    const float wet1 = s.wet1;
    const float wet2 = s.wet2;
    const float mix = s.mix;
    const float dry = 1.0f - mix;
    for (int n = 0; n < frames; ++n) {
        const float aL = s.wetLeft[n];
        const float aR = s.wetRight[n];
        left[n] = (wet1 * aL + wet2 * aR + s.cloudLeft[n]) * mix + dry * left[n];
        right[n] = (wet2 * aL + wet1 * aR + s.cloudRight[n]) * mix + dry * right[n];
    }

    if (!limiterWanted) return;
    float g = s.limiterGain;
    const float release = s.limiterRelease;
    for (int n = 0; n < frames; ++n) {
        if (!(s.amountSum[n] > kAmountOff || g < 0.99999f)) continue;
        const float peak = std::max(std::fabs(left[n]), std::fabs(right[n]));
        const float t = peak > 0.95f ? 0.95f / peak : 1.0f;
        if (g > t)
            g = t;
        else
            g += (t - g) * release;
        left[n] *= g;
        right[n] *= g;
    }
    s.limiterGain = g;
}

} // namespace

void prepare(ReverbState& s, double sampleRate) {
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    s.sampleRate = sr;

    CloudStage& cs = s.cloudStage;
    const long long cloudFrames = 8 + static_cast<long long>(1.5f * static_cast<float>(sr));
    cs.size = static_cast<int>(cloudFrames);
    cs.left.assign(static_cast<size_t>(cs.size) + 2, 0.0f);
    cs.right.assign(static_cast<size_t>(cs.size) + 2, 0.0f);
    cs.cloud.init(sr, 100.0, 0.0f);
    cs.reverse.init(sr, 100.0, 0.0f);
    cs.shimmer.init(sr, 100.0, 0.0f);
    for (int c = 0; c < 2; ++c) {
        cs.shimmerLow[c].setCutoff(480.0f, sr);
        cs.outputLow[c].setCutoff(7600.0f, sr);
    }

    s.limiterRelease = static_cast<float>(1.0 - std::exp(-1.0 / (sr * 0.08)));
    s.inputDc.setSampleRate(sr);

    const double scale = sr / 44100.0;
    int shortest = kReverbPass;
    for (int k = 0; k < 16; ++k) {
        ReverbComb& c = s.combs[k];
        c.size = filterLength(scale, kCombTuning[k]);
        c.buffer.assign(static_cast<size_t>(c.size), 0.0f);
        shortest = std::min(shortest, c.size);
    }
    for (int k = 0; k < 8; ++k) {
        ReverbAllpass& a = s.allpasses[k];
        a.size = filterLength(scale, kAllpassTuning[k]);
        a.buffer.assign(static_cast<size_t>(a.size), 0.0f);
        shortest = std::min(shortest, a.size);
    }
    s.passLength = shortest;
    s.predelayLength = static_cast<int>(8 + static_cast<long long>(0.13 * sr));
    s.predelayLeft.assign(static_cast<size_t>(s.predelayLength), 0.0f);
    s.predelayRight.assign(static_cast<size_t>(s.predelayLength), 0.0f);

    reset(s);
    cs.cloud.target = 0.0f;
    cs.reverse.target = 0.0f;
    cs.shimmer.target = 0.0f;
    mapRoom(s, 0.6f, 0.45f, 0.8f, 0.35f);
    s.predelay = predelayFrames(s, std::trunc(sr * 20.0 * 0.001));
}

void reset(ReverbState& s) {
    for (ReverbComb& c : s.combs) {
        std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
        c.pos = 0;
        c.store = 0.0f;
    }
    for (ReverbAllpass& a : s.allpasses) {
        std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
        a.pos = 0;
    }
    std::fill(s.predelayLeft.begin(), s.predelayLeft.end(), 0.0f);
    std::fill(s.predelayRight.begin(), s.predelayRight.end(), 0.0f);
    s.predelayPos = 0;
    s.inputDc.clear();
    s.limiterGain = 1.0f;
    s.combsQuiet = true;
    s.allpassesQuiet = true;
    s.combBound = 0.0f;
    s.quietFrames = 0;

    CloudStage& cs = s.cloudStage;
    std::fill(cs.left.begin(), cs.left.end(), 0.0f);
    std::fill(cs.right.begin(), cs.right.end(), 0.0f);
    cs.writePos = 0;
    cs.phaseA = 0.0f;
    cs.phaseB = 0.0f;
    cs.phaseC = 0.0f;
    cs.cloud.current = cs.cloud.target;
    cs.reverse.current = cs.reverse.target;
    cs.shimmer.current = cs.shimmer.target;
    for (int c = 0; c < 2; ++c) {
        cs.shimmerLow[c].state = 0.0f;
        cs.outputLow[c].state = 0.0f;
    }
}

void applyParameters(ReverbState& s, int32_t type, const float* values, bool immediate) {
    if (type != kModuleReverb || values == nullptr) return;
    mapRoom(s, unit(values[0]), unit(values[1]), unit(values[2]), unit(values[3]));
    s.predelay = predelayFrames(s, 120.0 * static_cast<double>(unit(values[4])) * s.sampleRate * 0.001);
    CloudStage& cs = s.cloudStage;
    cs.cloud.set(unit(values[5]), immediate);
    cs.reverse.set(unit(values[6]), immediate);
    cs.shimmer.set(unit(values[7]), immediate);
}

bool process(ReverbState& s, int32_t type, float* left, float* right, int frames) {
    if (type != kModuleReverb || left == nullptr || right == nullptr || frames <= 0) return false;
    if (s.predelayLength < 4) return false;
    for (int n = 0; n < frames;) {
        const int pass = std::min(frames - n, s.passLength);
        runPass(s, left + n, right + n, pass);
        n += pass;
    }
    for (ReverbComb& c : s.combs) flushTiny(c.store);
    flushTiny(s.inputDc.x1);
    flushTiny(s.inputDc.y1);
    for (int c = 0; c < 2; ++c) {
        flushTiny(s.cloudStage.shimmerLow[c].state);
        flushTiny(s.cloudStage.outputLow[c].state);
    }
    return true;
}

} // namespace tovik
