#include "engine/Reverb.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"
#include "model/Normalized.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

// c ? a : b through a bit mask: a plain conditional between two floats keeps the grain loops
// from being vectorised (the comparison may trap, so the compiler will not turn it into a blend).
inline float pick(bool c, float a, float b) {
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

inline float wrapPhase(float q) {
    return pick(q >= 1.0f, q - 1.0f, q);
}

// cos and sin of one turn times q, for q in [0, 1), within a few 1e-8: the angle is brought
// to [-pi/2, pi/2] as half of the turn's distance to the nearest whole turn, then doubled.
// Branch-free, so that a loop over a pass vectorises.
inline void turnCosSin(float q, float& c, float& s) {
    const float x = (q - pick(q >= 0.5f, 1.0f, 0.0f)) * 3.14159265358979f; // half the angle
    const float x2 = x * x;
    const float sh =
        x * (1.0f + x2 * (-1.6666667e-1f +
                          x2 * (8.3333333e-3f +
                                x2 * (-1.9841270e-4f +
                                      x2 * (2.7557319e-6f + x2 * (-2.5052108e-8f + x2 * 1.6059044e-10f))))));
    const float ch =
        1.0f + x2 * (-0.5f + x2 * (4.1666667e-2f +
                                   x2 * (-1.3888889e-3f +
                                         x2 * (2.4801587e-5f + x2 * (-2.7557319e-7f + x2 * 2.0876757e-9f)))));
    c = ch * ch - sh * sh;
    s = 2.0f * sh * ch;
}

inline Lanes loadLanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeLanes(float* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// Rows become columns: four values of each of four filters become four filters of each of
// four frames, and back.
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Where one grain voice reads over a pass: the index and fraction of the sample d frames behind
// each frame's write position (the frame just stored), with d kept in [2, size - 2]. A loop
// that vectorises. The buffer repeats its first two samples after its end, so a right
// neighbour never wraps and a position that rounds up to size reads sample 0.
struct GrainTaps {
    int index[kReverbPass];
    float frac[kReverbPass];
};

template <typename Distance>
inline void findGrainTaps(const ReverbState& s, int frames, Distance distance, GrainTaps& taps) {
    const int size = s.cloudStage.size;
    const float sizeF = static_cast<float>(size);
    const float far = static_cast<float>(size - 2);
    for (int n = 0; n < frames; ++n) {
        float d = distance(n);
        d = pick(d > 2.0f, d, 2.0f); // NaN gives 2
        d = pick(d < far, d, far);
        float pos = static_cast<float>(s.writeAt[n]) - d;
        pos += pick(pos < 0.0f, sizeF, 0.0f);
        const int i = static_cast<int>(pos);
        taps.index[n] = i;
        taps.frac[n] = pos - static_cast<float>(i);
    }
}

// Adds win(n) * r(n) * weight to acc, r being the linear read at the taps. A read's two
// neighbours come in one 8-byte load; four reads are then sorted into left and right neighbours
// in registers and weighted together.
inline void addGrain(const float* buffer, const GrainTaps& taps, const float* window, float weight,
                     float* acc, int frames) {
    typedef double Pairs __attribute__((vector_size(16)));
    auto pair = [&](int k) {
        double v;
        std::memcpy(&v, buffer + taps.index[k], sizeof v);
        return v;
    };
    const Lanes w = splat(weight);
    int n = 0;
    // Eight reads at a time where the clone has the registers for it; the same lane arithmetic.
    typedef float Wide8 __attribute__((vector_size(32)));
    typedef double Pairs4 __attribute__((vector_size(32)));
    const Wide8 w8 = {weight, weight, weight, weight, weight, weight, weight, weight};
    for (; n + 8 <= frames; n += 8) {
        const Wide8 p03 = reinterpret_cast<Wide8>(Pairs4{pair(n), pair(n + 1), pair(n + 2), pair(n + 3)});
        const Wide8 p47 = reinterpret_cast<Wide8>(Pairs4{pair(n + 4), pair(n + 5), pair(n + 6), pair(n + 7)});
        const Wide8 a = __builtin_shufflevector(p03, p47, 0, 2, 4, 6, 8, 10, 12, 14);
        const Wide8 b = __builtin_shufflevector(p03, p47, 1, 3, 5, 7, 9, 11, 13, 15);
        Wide8 frac, win, sum;
        std::memcpy(&frac, taps.frac + n, sizeof frac);
        std::memcpy(&win, window + n, sizeof win);
        std::memcpy(&sum, acc + n, sizeof sum);
        const Wide8 r = a + (b - a) * frac;
        sum = sum + win * r * w8;
        std::memcpy(acc + n, &sum, sizeof sum);
    }
    for (; n + 4 <= frames; n += 4) {
        const Lanes p01 = reinterpret_cast<Lanes>(Pairs{pair(n), pair(n + 1)});
        const Lanes p23 = reinterpret_cast<Lanes>(Pairs{pair(n + 2), pair(n + 3)});
        const Lanes a = __builtin_shufflevector(p01, p23, 0, 2, 4, 6);
        const Lanes b = __builtin_shufflevector(p01, p23, 1, 3, 5, 7);
        const Lanes r = a + (b - a) * loadLanes(taps.frac + n);
        storeLanes(acc + n, loadLanes(acc + n) + loadLanes(window + n) * r * w);
    }
    for (; n < frames; ++n) {
        const float a = buffer[taps.index[n]];
        const float r = a + (buffer[taps.index[n] + 1] - a) * taps.frac[n];
        acc[n] += window[n] * r * weight;
    }
}

// The cloud stage's grains over one pass, for frames whose amounts, phases and write
// positions the frame loop has recorded. Reads only need samples stored at least two frames
// earlier, all of which are in the buffer before this runs.
TOVIK_WIDE void runCloud(ReverbState& s, int frames) {
    CloudStage& cs = s.cloudStage;
    const float sr = static_cast<float>(s.sampleRate);
    // The four grains sit a quarter turn apart, the two reverse and two shimmer grains half a
    // turn, so one cosine and sine per phase give every window 0.5 - 0.5 cos(2 pi q). The
    // windows are the same for both channels.
    float grainWindow[4][kReverbPass];
    float reverseWindow[2][kReverbPass];
    float shimmerWindow[2][kReverbPass];
    for (int n = 0; n < frames; ++n) {
        float cosA, sinA, cosB, cosC, unused;
        turnCosSin(s.phaseA[n], cosA, sinA);
        turnCosSin(s.phaseB[n], cosB, unused);
        turnCosSin(s.phaseC[n], cosC, unused);
        grainWindow[0][n] = 0.5f - 0.5f * cosA;
        grainWindow[1][n] = 0.5f + 0.5f * sinA;
        grainWindow[2][n] = 0.5f + 0.5f * cosA;
        grainWindow[3][n] = 0.5f - 0.5f * sinA;
        reverseWindow[0][n] = 0.5f + -0.5f * cosB;
        reverseWindow[1][n] = 0.5f + 0.5f * cosB;
        shimmerWindow[0][n] = 0.5f + -0.5f * cosC;
        shimmerWindow[1][n] = 0.5f + 0.5f * cosC;
    }
    const float* buffers[2] = {cs.left.data(), cs.right.data()};
    float* grainSum[2] = {s.cloudLeft, s.cloudRight};
    float reverseSum[2][kReverbPass];
    float shimmerSum[2][kReverbPass];
    for (int c = 0; c < 2; ++c) {
        std::fill(grainSum[c], grainSum[c] + frames, 0.0f);
        std::fill(reverseSum[c], reverseSum[c] + frames, 0.0f);
        std::fill(shimmerSum[c], shimmerSum[c] + frames, 0.0f);
    }
    GrainTaps taps;
    // A read position is a large number of frames, so its rounding matters: the distances
    // keep their exact order of operations. Grains 0..2 drift slightly sharp or flat
    // (opposite ways per channel), grain 3 plays an octave down; its distance, like the
    // shimmer grains', is the same in both channels, so their taps serve both.
    for (int j = 0; j < 4; ++j) {
        const float fj = static_cast<float>(j);
        const float base = (0.075f + 0.048f * fj) * sr;
        const float offset = 0.25f * fj;
        const float* phase = s.phaseA;
        const float weight = j == 3 ? 0.22f : 0.45f;
        for (int c = 0; c < 2; ++c) {
            const float slope = j == 3 ? 0.5f : (c == 0 ? 0.004f : -0.004f) * (fj + 1.0f);
            if (j < 3 || c == 0)
                findGrainTaps(
                    s, frames,
                    [=](int n) { return sr * wrapPhase(phase[n] + offset) * 0.24f * slope + base; }, taps);
            addGrain(buffers[c], taps, grainWindow[j], weight, grainSum[c], frames);
        }
    }
    // Reverse grains read backwards at normal speed, shimmer grains at double speed.
    for (int k = 0; k < 2; ++k) {
        const float offset = 0.5f * static_cast<float>(k);
        const float* phaseB = s.phaseB;
        const float* phaseC = s.phaseC;
        for (int c = 0; c < 2; ++c) {
            const float reverseBase = (0.022f + 0.013f * static_cast<float>(c)) * sr;
            findGrainTaps(
                s, frames,
                [=](int n) { return 2.0f * wrapPhase(phaseB[n] + offset) * sr * 0.32f + reverseBase; }, taps);
            addGrain(buffers[c], taps, reverseWindow[k], 1.0f, reverseSum[c], frames);
        }
        const float shimmerBase = 0.018f * sr;
        findGrainTaps(
            s, frames,
            [=](int n) { return (1.0f - wrapPhase(phaseC[n] + offset)) * sr * 0.085f + shimmerBase; }, taps);
        for (int c = 0; c < 2; ++c)
            addGrain(buffers[c], taps, shimmerWindow[k], 1.0f, shimmerSum[c], frames);
    }
    // The filters only run on frames where the stage is active; both channels side by side.
    Lanes shimmerLow = lanes(cs.shimmerLow[0].state, cs.shimmerLow[1].state);
    const Lanes shimmerCoefficient = lanes(cs.shimmerLow[0].coefficient, cs.shimmerLow[1].coefficient);
    Lanes outputLow = lanes(cs.outputLow[0].state, cs.outputLow[1].state);
    const Lanes outputCoefficient = lanes(cs.outputLow[0].coefficient, cs.outputLow[1].coefficient);
    for (int n = 0; n < frames; ++n) {
        const float cloud = s.cloudAmount[n];
        const float reverse = s.reverseAmount[n];
        const float shimmer = s.shimmerAmount[n];
        if (!(cloud > kAmountOff || reverse > kAmountOff || shimmer > kAmountOff)) {
            s.cloudLeft[n] = 0.0f;
            s.cloudRight[n] = 0.0f;
            continue;
        }
        const Lanes sh = lanes(shimmerSum[0][n], shimmerSum[1][n]);
        shimmerLow += (sh - shimmerLow) * shimmerCoefficient;
        const Lanes hp = sh - shimmerLow;
        const Lanes x = splat(cloud * 0.72f) * lanes(s.cloudLeft[n], s.cloudRight[n]) +
                        splat(reverse * 0.62f) * lanes(reverseSum[0][n], reverseSum[1][n]) +
                        splat(shimmer * 0.48f) * hp;
        outputLow += (x - outputLow) * outputCoefficient;
        s.cloudLeft[n] = outputLow[0];
        s.cloudRight[n] = outputLow[1];
    }
    cs.shimmerLow[0].state = shimmerLow[0];
    cs.shimmerLow[1].state = shimmerLow[1];
    cs.outputLow[0].state = outputLow[0];
    cs.outputLow[1].state = outputLow[1];
}

// The sixteen parallel combs over one pass, all fed with in; the left eight summed into outL,
// the right eight into outR. The pass is no longer than any comb, so every read returns a
// sample written before the pass began. Four combs share a register: their stores advance
// frame by frame side by side, while the buffers are read and written four frames at a time
// and turned around in registers.
TOVIK_WIDE void runCombs(ReverbState& s, const float* in, float* outL, float* outR, int frames) {
    ReverbComb* combs = s.combs;
    alignas(16) float store[16];
    for (int k = 0; k < 16; ++k)
        store[k] = combs[k].store;
    int n = 0;
    while (n < frames) {
        int run = frames - n;
        for (int k = 0; k < 16; ++k)
            run = std::min(run, combs[k].size - combs[k].pos);
        float* b[16];
        for (int k = 0; k < 16; ++k)
            b[k] = combs[k].buffer.data() + combs[k].pos;
        int i = 0;
        {
            const Lanes feedback = splat(s.feedback);
            const Lanes damp1 = splat(s.damp1);
            const Lanes damp2 = splat(s.damp2);
            Lanes st[4];
            for (int g = 0; g < 4; ++g)
                st[g] = loadLanes(store + 4 * g);
            for (; i + 4 <= run; i += 4) {
                const float* y = in + n + i;
                Lanes sum = splat(0.0f);
                for (int g = 0; g < 4; ++g) {
                    float* const* bg = b + 4 * g;
                    Lanes f0 = loadLanes(bg[0] + i);
                    Lanes f1 = loadLanes(bg[1] + i);
                    Lanes f2 = loadLanes(bg[2] + i);
                    Lanes f3 = loadLanes(bg[3] + i);
                    // Summed comb by comb, in the same order as one frame at a time.
                    if (g == 2) sum = splat(0.0f);
                    sum = (((sum + f0) + f1) + f2) + f3;
                    if (g == 1) storeLanes(outL + n + i, sum);
                    if (g == 3) storeLanes(outR + n + i, sum);
                    transpose(f0, f1, f2, f3);
                    Lanes x = st[g];
                    x = f0 * damp2 + x * damp1;
                    f0 = splat(y[0]) + x * feedback;
                    x = f1 * damp2 + x * damp1;
                    f1 = splat(y[1]) + x * feedback;
                    x = f2 * damp2 + x * damp1;
                    f2 = splat(y[2]) + x * feedback;
                    x = f3 * damp2 + x * damp1;
                    f3 = splat(y[3]) + x * feedback;
                    st[g] = x;
                    transpose(f0, f1, f2, f3);
                    storeLanes(bg[0] + i, f0);
                    storeLanes(bg[1] + i, f1);
                    storeLanes(bg[2] + i, f2);
                    storeLanes(bg[3] + i, f3);
                }
            }
            for (int g = 0; g < 4; ++g)
                storeLanes(store + 4 * g, st[g]);
        }
        const float feedback = s.feedback;
        const float damp1 = s.damp1;
        const float damp2 = s.damp2;
        for (; i < run; ++i) {
            const float y = in[n + i];
            for (int side = 0; side < 2; ++side) {
                float sum = 0.0f;
                for (int k = 8 * side; k < 8 * side + 8; ++k) {
                    const float o = b[k][i];
                    store[k] = o * damp2 + store[k] * damp1;
                    b[k][i] = y + store[k] * feedback;
                    sum += o;
                }
                (side == 0 ? outL : outR)[n + i] = sum;
            }
        }
        for (int k = 0; k < 16; ++k) {
            combs[k].pos += run;
            if (combs[k].pos >= combs[k].size) combs[k].pos = 0;
        }
        n += run;
    }
    for (int k = 0; k < 16; ++k)
        combs[k].store = store[k];
}

// One allpass over one pass, in place. No read within the pass sees a write of the same
// pass, so the frames are independent of each other.
TOVIK_WIDE void runAllpass(ReverbAllpass& ap, float* io, int frames) {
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
    for (float x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Called after a pass in which the combs got no input. Every comb value written during a
// round of the longest comb is the feedback times a lowpass store, which itself follows
// values of the previous round, so each round shrinks the largest magnitude by at least
// feedback + damp1^shortest.
void trackCombDecay(ReverbState& s, int frames) {
    if (s.combBound < 0.0f) {
        float m = 0.0f;
        for (const ReverbComb& c : s.combs)
            m = std::max({m, largestMagnitude(c.buffer), std::fabs(c.store)});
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

TOVIK_WIDE void runPass(ReverbState& s, float* left, float* right, int frames) {
    CloudStage& cs = s.cloudStage;
    const float sr = static_cast<float>(s.sampleRate);
    const float gain = s.inputGain;

    // Predelay; the predelayed input goes to cloudLeft/Right, the room's input until the cloud
    // is added below.
    {
        float* lineL = s.predelayLeft.data();
        float* lineR = s.predelayRight.data();
        const int len = s.predelayLength;
        const int predelay = s.predelay;
        int w = s.predelayPos;
        // In stretches that wrap neither position and are no longer than the predelay, no read
        // reaches a sample written in the same stretch, so each stretch is two plain copies.
        for (int n = 0; n < frames;) {
            int idx = w - predelay;
            if (idx < 0) idx += len;
            int run = std::min(frames - n, len - w);
            if (predelay > 0) run = std::min({run, predelay, len - idx});
            if (predelay > 0) {
                std::copy(lineL + idx, lineL + idx + run, s.cloudLeft + n);
                std::copy(lineR + idx, lineR + idx + run, s.cloudRight + n);
            } else {
                std::copy(left + n, left + n + run, s.cloudLeft + n);
                std::copy(right + n, right + n + run, s.cloudRight + n);
            }
            std::copy(left + n, left + n + run, lineL + w);
            std::copy(right + n, right + n + run, lineR + w);
            w = w + run >= len ? 0 : w + run;
            n += run;
        }
        s.predelayPos = w;
    }

    // Cloud bookkeeping: amounts glide before use, the buffers take the predelayed input, the
    // phases move on whether or not the stage is active.
    bool limiterWanted = s.limiterGain < 0.99999f;
    bool cloudActive = false;
    {
        float cloud = cs.cloud.current;
        float reverse = cs.reverse.current;
        float shimmer = cs.shimmer.current;
        const float cloudTarget = cs.cloud.target;
        const float reverseTarget = cs.reverse.target;
        const float shimmerTarget = cs.shimmer.target;
        const float cloudCoefficient = cs.cloud.coefficient;
        const float reverseCoefficient = cs.reverse.coefficient;
        const float shimmerCoefficient = cs.shimmer.coefficient;
        // Amounts that one more step leaves where they are stay there for the whole pass: the
        // same step from the same values. Their frames are filled without the recursion.
        const bool stationary = cloud + (cloudTarget - cloud) * cloudCoefficient == cloud &&
                                reverse + (reverseTarget - reverse) * reverseCoefficient == reverse &&
                                shimmer + (shimmerTarget - shimmer) * shimmerCoefficient == shimmer;
        if (stationary) {
            const float sum = cloud + reverse + shimmer;
            for (int n = 0; n < frames; ++n) {
                s.cloudAmount[n] = cloud;
                s.reverseAmount[n] = reverse;
                s.shimmerAmount[n] = shimmer;
                s.amountSum[n] = sum;
            }
            if (frames > 0) {
                limiterWanted |= sum > kAmountOff;
                cloudActive |= (cloud > kAmountOff) | (reverse > kAmountOff) | (shimmer > kAmountOff);
            }
        } else {
            for (int n = 0; n < frames; ++n) {
                cloud += (cloudTarget - cloud) * cloudCoefficient;
                reverse += (reverseTarget - reverse) * reverseCoefficient;
                shimmer += (shimmerTarget - shimmer) * shimmerCoefficient;
                s.cloudAmount[n] = cloud;
                s.reverseAmount[n] = reverse;
                s.shimmerAmount[n] = shimmer;
                const float sum = cloud + reverse + shimmer;
                s.amountSum[n] = sum;
                limiterWanted |= sum > kAmountOff;
                cloudActive |= (cloud > kAmountOff) | (reverse > kAmountOff) | (shimmer > kAmountOff);
            }
        }
        cs.cloud.current = cloud;
        cs.reverse.current = reverse;
        cs.shimmer.current = shimmer;
    }
    {
        const float incA = 1.0f / (sr * 0.24f);
        const float incB = 1.0f / (sr * 0.32f);
        const float incC = 1.0f / (sr * 0.085f);
        float* bufferL = cs.left.data();
        float* bufferR = cs.right.data();
        const int size = cs.size;
        int cw = cs.writePos;
        float qA = cs.phaseA;
        float qB = cs.phaseB;
        float qC = cs.phaseC;
        if (cloudActive) {
            for (int n = 0; n < frames; ++n) {
                bufferL[cw] = s.cloudLeft[n];
                bufferR[cw] = s.cloudRight[n];
                s.writeAt[n] = cw;
                s.phaseA[n] = qA;
                s.phaseB[n] = qB;
                s.phaseC[n] = qC;
                cw = cw + 1 >= size ? 0 : cw + 1;
                // Branches rather than selects: the wraps are rare and well predicted, and the
                // phases' recursion is then one addition per frame.
                qA += incA;
                if (qA >= 1.0f) qA -= 1.0f;
                qB += incB;
                if (qB >= 1.0f) qB -= 1.0f;
                qC += incC;
                if (qC >= 1.0f) qC -= 1.0f;
            }
        } else {
            // Nothing reads the per-frame positions and phases: the buffers take the input as
            // copies, and the phases move on beside the room's input filter below, whose chain of
            // dependent steps is longer than theirs.
            for (int n = 0; n < frames;) {
                const int run = std::min(frames - n, size - cw);
                std::copy(s.cloudLeft + n, s.cloudLeft + n + run, bufferL + cw);
                std::copy(s.cloudRight + n, s.cloudRight + n + run, bufferR + cw);
                cw = cw + run >= size ? 0 : cw + run;
                n += run;
            }
            for (int n = 0; n < frames; ++n) {
                s.combInput[n] = (s.cloudLeft[n] + s.cloudRight[n] + 0.0f + 0.0f) * gain;
                s.cloudLeft[n] = 0.0f;
                s.cloudRight[n] = 0.0f;
            }
            DcBlocker dc = s.inputDc;
            for (int n = 0; n < frames; ++n) {
                s.combInput[n] = dc.tick(s.combInput[n]);
                qA += incA;
                if (qA >= 1.0f) qA -= 1.0f;
                qB += incB;
                if (qB >= 1.0f) qB -= 1.0f;
                qC += incC;
                if (qC >= 1.0f) qC -= 1.0f;
            }
            s.inputDc = dc;
        }
        // The two frames past the end mirror the first two.
        bufferL[size] = bufferL[0];
        bufferL[size + 1] = bufferL[1];
        bufferR[size] = bufferR[0];
        bufferR[size + 1] = bufferR[1];
        cs.writePos = cw;
        cs.phaseA = qA;
        cs.phaseB = qB;
        cs.phaseC = qC;
    }

    if (cloudActive) {
        // runCloud overwrites cloudLeft/Right; keep the predelayed input in combInput meanwhile.
        for (int n = 0; n < frames; ++n)
            s.combInput[n] = s.cloudLeft[n] + s.cloudRight[n];
        runCloud(s, frames);
        for (int n = 0; n < frames; ++n)
            s.combInput[n] = (s.combInput[n] + s.cloudLeft[n] + s.cloudRight[n]) * gain;
        DcBlocker dc = s.inputDc;
        for (int n = 0; n < frames; ++n)
            s.combInput[n] = dc.tick(s.combInput[n]);
        s.inputDc = dc;
    }

    bool combInput = false;
    for (int n = 0; n < frames; ++n)
        combInput |= s.combInput[n] != 0.0f;
    if (combInput) {
        s.combsQuiet = false;
        s.allpassesQuiet = false;
        s.combBound = -1.0f;
    }
    if (s.combsQuiet) {
        std::fill(s.wetLeft, s.wetLeft + frames, 0.0f);
        std::fill(s.wetRight, s.wetRight + frames, 0.0f);
    } else {
        runCombs(s, s.combInput, s.wetLeft, s.wetRight, frames);
        if (!combInput) trackCombDecay(s, frames);
    }
    if (!s.allpassesQuiet) {
        for (int k = 0; k < 4; ++k)
            runAllpass(s.allpasses[k], s.wetLeft, frames);
        for (int k = 4; k < 8; ++k)
            runAllpass(s.allpasses[k], s.wetRight, frames);
        if (s.combsQuiet) {
            // Fed only zeros now, each allpass halves its contents every round.
            float m = 0.0f;
            for (const ReverbAllpass& a : s.allpasses)
                m = std::max(m, largestMagnitude(a.buffer));
            if (m < kTiny) {
                for (ReverbAllpass& a : s.allpasses)
                    std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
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
    mapRoom(s, clampNormalized(values[0]), clampNormalized(values[1]), clampNormalized(values[2]),
            clampNormalized(values[3]));
    s.predelay =
        predelayFrames(s, 120.0 * static_cast<double>(clampNormalized(values[4])) * s.sampleRate * 0.001);
    CloudStage& cs = s.cloudStage;
    cs.cloud.set(clampNormalized(values[5]), immediate);
    cs.reverse.set(clampNormalized(values[6]), immediate);
    cs.shimmer.set(clampNormalized(values[7]), immediate);
}

bool process(ReverbState& s, int32_t type, float* left, float* right, int frames) {
    if (type != kModuleReverb || left == nullptr || right == nullptr || frames <= 0) return false;
    if (s.predelayLength < 4) return false;
    for (int n = 0; n < frames;) {
        const int pass = std::min(frames - n, s.passLength);
        runPass(s, left + n, right + n, pass);
        n += pass;
    }
    for (ReverbComb& c : s.combs)
        flushTiny(c.store);
    flushTiny(s.inputDc.x1);
    flushTiny(s.inputDc.y1);
    for (int c = 0; c < 2; ++c) {
        flushTiny(s.cloudStage.shimmerLow[c].state);
        flushTiny(s.cloudStage.outputLow[c].state);
    }
    return true;
}

} // namespace tovik
