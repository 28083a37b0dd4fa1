#include "engine/Modulation.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovik {

namespace {

// Blocks are worked through in chunks: first the control values of every frame of the chunk
// (smoothers, phases, delay distances, coefficients) go into small arrays, in loops the
// compiler can vectorise, then the audio runs over them. The result is the same as working
// frame by frame, because no control value depends on the audio.
constexpr int kChunk = kTapChunk;

using turns::pick;

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Limits x to [lo, hi]; NaN gives the lower limit.
inline float within(float x, float lo, float hi) {
    return pick(!(x >= lo), lo, pick(x > hi, hi, x));
}

// A delay depth in frames: 0 when not finite or negative, else at most room.
inline float depthFrames(float d, float room) {
    const bool usable = (d >= 0.0f) & (d <= kFloatMax); // bitwise: both comparisons, no branch
    return pick(!usable, 0.0f, pick(room < d, room, d));
}

// Ticks a smoother whose per-frame value this module does not read.
void skipSmoother(Smoother& s, int n) {
    if (s.steady()) return;
    for (int i = 0; i < n; ++i)
        s.tick();
}

// One subtraction per frame keeps the phase below 1 while the increment is below 1, which holds
// for every catalogue rate at 8 kHz and above. At lower rates the phase would climb without
// bound and leave the range of sinTurns, so it is brought back once per chunk.
inline float wrapPhase(float p) {
    return p < 1.0f ? p : p - std::floor(p);
}

// Advances the phase by each frame's increment, wrapping at 1, and records the phase each frame uses.
void runPhase(float& phase, const float* inc, float* out, int n) {
    float p = phase;
    for (int i = 0; i < n; ++i) {
        p += inc[i];
        if (p >= 1.0f) p -= 1.0f;
        out[i] = p;
    }
    phase = wrapPhase(p);
}

// The same with one increment for every frame. The sum is one dependent add per frame, which
// would bound the whole module; but every sum whose result stays within the binade of the phase
// adds the same multiple of that binade's unit (barring an exact tie), so such a stretch is
// written as phase + k * step, which is exact and vectorises: bit for bit the frame loop.
void runPhase(float& phase, float inc, float* out, int n) {
    float p = phase;
    if (!(inc < 1.0f / 1024.0f)) {
        // A fast oscillator (a ring mod's carrier) crosses its binades every few frames, where
        // the jumps would cost more than they save.
        for (int i = 0; i < n; ++i) {
            p += inc;
            if (p >= 1.0f) p -= 1.0f;
            out[i] = p;
        }
        phase = wrapPhase(p);
        return;
    }
    for (int i = 0; i < n;) {
        p += inc;
        if (p >= 1.0f) p -= 1.0f;
        out[i++] = p;
        if (!(p > 0x1p-100f) || !(p < 1.0f) || i == n) continue;
        int e;
        std::frexp(p, &e); // p in [2^(e-1), 2^e): the unit is 2^(e-24), the binade ends below 1
        const double unit = std::ldexp(1.0, e - 24);
        const double scaled = static_cast<double>(inc) / unit;
        const double units = std::nearbyint(scaled);
        if (!(units >= 1.0) || scaled - std::floor(scaled) == 0.5) continue;
        const double room = std::floor((16777215.0 - static_cast<double>(p) / unit) / units);
        const int steps = room < static_cast<double>(n - i) ? static_cast<int>(room) : n - i;
        const float step = static_cast<float>(units * unit);
        const float base = p;
        for (int k = 0; k < steps; ++k)
            out[i + k] = base + static_cast<float>(k + 1) * step;
        if (steps > 0) p = out[i + steps - 1];
        i += steps;
    }
    phase = wrapPhase(p);
}

// Advances the phase by rate / sampleRate per frame; `constant` says all rates are equal.
void runPhase(float& phase, float* rate, bool constant, float sr, float* out, int n) {
    if (constant) {
        runPhase(phase, rate[0] / sr, out, n);
        return;
    }
    for (int i = 0; i < n; ++i)
        rate[i] = rate[i] / sr;
    runPhase(phase, rate, out, n);
}

// Synced, an oscillator runs at the note value nearest its free rate, its phase on the host's
// grid: the phase starts where the grid puts it and the whole block advances by one increment.
// False when free.
bool lockToGrid(float& phase, PhaseLock& lock, const Smoother& rate, const SyncClock& clock, int frames,
                float& increment) {
    if (!clock.on) return false;
    const PhaseRun run =
        lockPhase(phase, lock, divisionForRate(rate.target, clock.tempo).quarters, clock, frames);
    phase = run.start;
    increment = run.increment;
    return true;
}

// 10^x as 2^(x log2 10): the whole power of two from the exponent bits, the rest from a
// degree-7 series on [-0.5, 0.5] (relative error below 1e-7).
inline float pow10(float x) {
    const float y = within(x * 3.32192809f, -120.0f, 120.0f);
    const int32_t n = static_cast<int32_t>(y + (y >= 0.0f ? 0.5f : -0.5f));
    const float f = y - static_cast<float>(n);
    const float frac =
        1.0f +
        f * (0.69314718f +
             f * (0.24022651f +
                  f * (0.055504109f +
                       f * (0.0096181291f + f * (0.0013333558f + f * (1.5403530e-4f + f * 1.5252734e-5f))))));
    return frac * std::bit_cast<float>((n + 127) << 23);
}

// The periodic shape of ring mod, tremolo and auto pan; sel = trunc(SHAPE + 0.5).
inline float lfoShape(float p, int sel) {
    const float tri = std::fabs(2.0f * p - 1.0f);
    const float raised = 0.5f - 0.5f * cosTurns(p);
    const float square = p < 0.5f ? 1.0f : 0.0f;
    return pick(sel == 1, square, pick(sel == 2, 1.0f - tri, pick(sel == 3, tri, raised)));
}

inline int shapeSelector(float shape) {
    return static_cast<int>(within(shape + 0.5f, -1.0f, 4.0f));
}

// ---- delay-line runs
//
// The delay modules read and write their lines a run of frames at a time: first the read
// positions of the whole run, then every read, then every write. That equals reading and
// writing frame by frame as long as no read in the run touches a sample written earlier in
// the same run, which holds while every distance exceeds the frame's place in the run by 3
// (the interpolation reaches two samples past the read position). runLength finds such runs;
// with short distances a run shrinks to the single frame, which is plain frame order.

// Distances as DelayLine::read limits them.
inline float readDistance(float d, float top) {
    return pick(!(d >= 1.0f), 1.0f, pick(d > top, top, d));
}

// How many frames from `first` on can be read before any of them is written.
inline int runLength(const float* shortest, int first, int count) {
    // A chunk whose distances all exceed its length is one run; that check vectorises, the
    // frame-by-frame search below does not.
    if (first == 0) {
        const float need = static_cast<float>(count + 2);
        int shorter = 0;
        for (int k = 0; k < count; ++k)
            shorter |= shortest[k] < need;
        if (shorter == 0) return count;
    }
    int n = 0;
#if defined(__SSE2__)
    // Four frames per step; the first frame that fails ends the run (a NaN fails, as below).
    const __m128 place = _mm_setr_ps(3.0f, 4.0f, 5.0f, 6.0f);
    while (first + n + 4 <= count) {
        const __m128 need = _mm_add_ps(place, _mm_set1_ps(static_cast<float>(n)));
        const int fails = _mm_movemask_ps(_mm_cmpnge_ps(_mm_loadu_ps(shortest + first + n), need));
        if (fails != 0) return std::max(n + __builtin_ctz(static_cast<unsigned>(fails)), 1);
        n += 4;
    }
#endif
    while (first + n < count && shortest[first + n] >= static_cast<float>(n + 3))
        ++n;
    return n > 0 ? n : 1;
}

// runLength cut to whole groups of eight frames where it is longer: the run's loops then have no
// scalar remainder, which costs more than the extra runs.
inline int wholeRun(int n) {
    return n >= 8 ? n & ~7 : n;
}

// The read index and fraction for each frame of a run, exactly as DelayLine::read finds them
// for the write position of that frame.
// The run helpers are always inlined, so that each clone of their callers keeps its own wide
// copy and short runs pay no calls.
__attribute__((always_inline)) inline void findTaps(int size, int writePos, const float* d, int n,
                                                    TapRun& taps) {
    const float fsize = static_cast<float>(size);
    const float top = static_cast<float>(size - 2);
    for (int j = 0; j < n; ++j) {
        const int w = writePos + j >= size ? writePos + j - size : writePos + j;
        float pos = static_cast<float>(w) - readDistance(d[j], top);
        pos = pick(pos < 0.0f, pos + fsize, pos);
        // Also catches pos + size rounding up to size; afterwards 0 <= pos < size, so the
        // index needs none of the read's integer guards.
        pos = pick(pos >= fsize, pos - fsize, pos);
        const int i = static_cast<int>(pos);
        taps.t[j] = pos - static_cast<float>(i);
        taps.index[j] = i;
    }
}

__attribute__((always_inline)) inline void readTaps(const float* s, int size, const TapRun& taps, int n,
                                                    float* out) {
    readTapRun(s, size, taps, n, out);
}

inline float guard(float x) {
    return pick(!(x == x), 0.0f, pick(x > 4.0f, 4.0f, pick(x < -4.0f, -4.0f, x)));
}

// Writes a run of values from the write position on (clamp4 on the way in, as DelayLine::write).
__attribute__((always_inline)) inline void writeRun(DelayLine& line, const float* values, int n) {
    float* s = line.samples.data();
    const int w = line.writePos;
    const int first = line.size - w < n ? line.size - w : n;
    for (int j = 0; j < first; ++j)
        s[w + j] = guard(values[j]);
    for (int j = first; j < n; ++j)
        s[j - first] = guard(values[j]);
    line.writePos = w + n >= line.size ? w + n - line.size : w + n;
}

inline bool linesReady(const DelayLine* lines) {
    return lines[0].size >= 8 && lines[0].size == lines[1].size &&
           static_cast<int>(lines[0].samples.size()) == lines[0].size &&
           static_cast<int>(lines[1].samples.size()) == lines[1].size;
}

// ---- phaser

// The allpass cascade with a fixed stage count, so the stages unroll and stay in registers.
template <int N>
void phaserAudio(PhaserState& ph, const float* coef, const float* fb, const float* mix, float* left,
                 float* right, int n) {
    float sL[N], sR[N];
    for (int k = 0; k < N; ++k) {
        sL[k] = ph.allpass[0][k];
        sR[k] = ph.allpass[1][k];
    }
    float fbL = ph.feedback[0], fbR = ph.feedback[1];
    for (int i = 0; i < n; ++i) {
        const float a = coef[i];
        const float inL = left[i], inR = right[i];
        float xL = inL + fb[i] * fbL;
        float xR = inR + fb[i] * fbR;
        for (int k = 0; k < N; ++k) {
            const float yL = a * xL + sL[k];
            const float yR = a * xR + sR[k];
            sL[k] = xL - a * yL;
            sR[k] = xR - a * yR;
            xL = yL;
            xR = yR;
        }
        fbL = clamp4(xL);
        fbR = clamp4(xR);
        left[i] = xL * mix[i] + (1.0f - mix[i]) * inL;
        right[i] = xR * mix[i] + (1.0f - mix[i]) * inR;
    }
    for (int k = 0; k < N; ++k) {
        ph.allpass[0][k] = sL[k];
        ph.allpass[1][k] = sR[k];
    }
    ph.feedback[0] = fbL;
    ph.feedback[1] = fbR;
}

TOVIK_WIDE void processPhaser(PhaserState& ph, const SyncClock& clock, float sr, float* left, float* right,
                              int frames) {
    using P = PhaserState;
    Smoother* prm = ph.params;
    // Stage count and rate hold for the whole block.
    const float stagesValue = prm[P::kStages].current + 0.5f;
    const int stages = !(stagesValue >= 2.0f) ? 2 : stagesValue >= 8.0f ? 8 : static_cast<int>(stagesValue);
    float rateInc = prm[P::kRate].current / sr;
    lockToGrid(ph.phase, ph.lock, prm[P::kRate], clock, frames, rateInc);

    alignas(32) float depth[kChunk], fb[kChunk], mix[kChunk], phase[kChunk], coef[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        prm[P::kDepth].fillRun(depth, m);
        prm[P::kFeedback].fillRun(fb, m);
        prm[P::kMix].fillRun(mix, m);
        skipSmoother(prm[P::kRate], m);
        skipSmoother(prm[P::kStages], m);
        runPhase(ph.phase, rateInc, phase, m);
        for (int i = 0; i < m; ++i) {
            // Sweep between 200 Hz and 200 * 10^DEPTH Hz.
            const float lfo = 0.5f - 0.5f * cosTurns(phase[i]);
            const float f = 200.0f * pow10(lfo * depth[i]);
            const float w = within(kTwoPi * f / sr, 0.0f, 3.0f);
            coef[i] = (1.0f - w) / (1.0f + w);
            fb[i] = within(fb[i], 0.0f, 0.9f);
        }
        float* l = left + done;
        float* r = right + done;
        switch (stages) {
        case 2:
            phaserAudio<2>(ph, coef, fb, mix, l, r, m);
            break;
        case 3:
            phaserAudio<3>(ph, coef, fb, mix, l, r, m);
            break;
        case 4:
            phaserAudio<4>(ph, coef, fb, mix, l, r, m);
            break;
        case 5:
            phaserAudio<5>(ph, coef, fb, mix, l, r, m);
            break;
        case 6:
            phaserAudio<6>(ph, coef, fb, mix, l, r, m);
            break;
        case 7:
            phaserAudio<7>(ph, coef, fb, mix, l, r, m);
            break;
        default:
            phaserAudio<8>(ph, coef, fb, mix, l, r, m);
            break;
        }
        done += m;
    }
}

// ---- chorus

TOVIK_WIDE bool processChorus(ChorusState& ch, const SyncClock& clock, float sr, float* left, float* right,
                              int frames) {
    using P = ChorusState;
    if (!linesReady(ch.lines)) return false;
    Smoother* prm = ch.params;
    const int size = ch.lines[0].size;
    float rateInc = prm[P::kRate].current / sr;
    lockToGrid(ch.phase, ch.lock, prm[P::kRate], clock, frames, rateInc);
    const float base = 0.012f * sr;
    const float base2 = base * 1.31f;
    const float base3 = base * 1.67f;
    const float maxD = static_cast<float>(size - 4);
    const float* bufL = ch.lines[0].samples.data();
    const float* bufR = ch.lines[1].samples.data();

    alignas(32) float depth[kChunk], mix[kChunk], spread[kChunk], phase[kChunk];
    alignas(32) float dL[kChunk], dR[kChunk], aL[kChunk], bL[kChunk], aR[kChunk], bR[kChunk],
        shortest[kChunk];
    const float top = static_cast<float>(size - 2);
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        prm[P::kDepth].fillRun(depth, m);
        prm[P::kMix].fillRun(mix, m);
        prm[P::kSpread].fillRun(spread, m);
        skipSmoother(prm[P::kRate], m);
        runPhase(ch.phase, rateInc, phase, m);
        for (int i = 0; i < m; ++i) {
            const float dep = depthFrames(depth[i] * 0.008f * sr, maxD - base);
            const float p = phase[i];
            const float sp = spread[i];
            const float pA = p + 0.3333f;
            const float pB = p + 0.6667f;
            // SPREAD moves the right main tap by up to a quarter cycle, its outer taps by up to half.
            dL[i] = within(sinTurns(p) * dep + base, 1.0f, maxD);
            dR[i] = within(sinTurns(p + 0.25f + 0.25f * sp) * dep + base, 1.0f, maxD);
            aL[i] = sinTurns(pA) * dep + base2;
            bL[i] = sinTurns(pB) * dep + base3;
            aR[i] = sinTurns(pA + 0.5f * sp) * dep + base2;
            bR[i] = sinTurns(pB + 0.5f * sp) * dep + base3;
            const float mainShortest = dL[i] < dR[i] ? dL[i] : dR[i];
            const float outerL = aL[i] < bL[i] ? aL[i] : bL[i];
            const float outerR = aR[i] < bR[i] ? aR[i] : bR[i];
            const float outer = readDistance(outerL < outerR ? outerL : outerR, top);
            shortest[i] = mainShortest < outer ? mainShortest : outer;
        }
        float* l = left + done;
        float* r = right + done;
        for (int j0 = 0; j0 < m;) {
            const int n = runLength(shortest, j0, m);
            const int w = ch.lines[0].writePos;
            alignas(32) float yA[kChunk], yM[kChunk], yB[kChunk];
            TapRun taps;
            findTaps(size, w, aL + j0, n, taps);
            readTaps(bufL, size, taps, n, yA);
            findTaps(size, w, dL + j0, n, taps);
            readTaps(bufL, size, taps, n, yM);
            findTaps(size, w, bL + j0, n, taps);
            readTaps(bufL, size, taps, n, yB);
            writeRun(ch.lines[0], l + j0, n);
            for (int j = 0; j < n; ++j) {
                const float wet = 0.25f * yA[j] + 0.5f * yM[j] + 0.25f * yB[j];
                const float in = l[j0 + j];
                const float mx = mix[j0 + j];
                // At full mix the output is half dry, half chorus.
                l[j0 + j] = (0.5f * in + 0.5f * wet) * mx + (1.0f - mx) * in;
            }
            findTaps(size, w, aR + j0, n, taps);
            readTaps(bufR, size, taps, n, yA);
            findTaps(size, w, dR + j0, n, taps);
            readTaps(bufR, size, taps, n, yM);
            findTaps(size, w, bR + j0, n, taps);
            readTaps(bufR, size, taps, n, yB);
            writeRun(ch.lines[1], r + j0, n);
            for (int j = 0; j < n; ++j) {
                const float wet = 0.25f * yA[j] + 0.5f * yM[j] + 0.25f * yB[j];
                const float in = r[j0 + j];
                const float mx = mix[j0 + j];
                r[j0 + j] = (0.5f * in + 0.5f * wet) * mx + (1.0f - mx) * in;
            }
            j0 += n;
        }
        done += m;
    }
    return true;
}

// ---- flanger

TOVIK_WIDE bool processFlanger(FlangerState& fl, const SyncClock& clock, float sr, float* left, float* right,
                               int frames) {
    using P = FlangerState;
    if (!linesReady(fl.lines)) return false;
    Smoother* prm = fl.params;
    const int size = fl.lines[0].size;
    const float maxD = static_cast<float>(size - 4);
    float base = prm[P::kManual].current * 0.001f * sr; // held for the block
    base = (!std::isfinite(base) || base < 1.0f) ? 1.0f : (maxD < base ? maxD : base);
    const float* bufL = fl.lines[0].samples.data();
    const float* bufR = fl.lines[1].samples.data();
    float syncedInc = 0.0f;
    const bool synced = lockToGrid(fl.phase, fl.lock, prm[P::kRate], clock, frames, syncedInc);

    const Lanes dcPole = lanes(fl.dc[0].pole, fl.dc[1].pole);
    Lanes dcIn = lanes(fl.dc[0].x1, fl.dc[1].x1);
    Lanes dcOut = lanes(fl.dc[0].y1, fl.dc[1].y1);
    alignas(32) float rate[kChunk], depth[kChunk], fb[kChunk], mix[kChunk], phase[kChunk], dist[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        const bool fixedRate = prm[P::kRate].fillRun(rate, m);
        prm[P::kDepth].fillRun(depth, m);
        prm[P::kFeedback].fillRun(fb, m);
        prm[P::kMix].fillRun(mix, m);
        skipSmoother(prm[P::kManual], m);
        if (synced)
            runPhase(fl.phase, syncedInc, phase, m);
        else
            runPhase(fl.phase, rate, fixedRate, sr, phase, m);
        for (int i = 0; i < m; ++i) {
            const float dep = depthFrames(depth[i] * 4.0f * 0.001f * sr, maxD - base);
            dist[i] = within((0.5f - 0.5f * cosTurns(phase[i])) * dep + base, 1.0f, maxD);
            fb[i] = within(fb[i], 0.0f, 0.92f);
        }
        float* l = left + done;
        float* r = right + done;
        for (int j0 = 0; j0 < m;) {
            const int n = wholeRun(runLength(dist, j0, m));
            alignas(32) float yL[kChunk], yR[kChunk], feedL[kChunk], feedR[kChunk];
            // Both channels always share one delay.
            TapRun taps;
            findTaps(size, fl.lines[0].writePos, dist + j0, n, taps);
            readTaps(bufL, size, taps, n, yL);
            readTaps(bufR, size, taps, n, yR);
            for (int j = 0; j < n; ++j) {
                feedL[j] = l[j0 + j] + fb[j0 + j] * yL[j];
                feedR[j] = r[j0 + j] + fb[j0 + j] * yR[j];
            }
            writeRun(fl.lines[0], feedL, n);
            writeRun(fl.lines[1], feedR, n);
            // The DC blockers of both channels side by side (the same steps as DcBlocker::tick
            // in each lane), then the mix in a loop that vectorises.
            for (int j = 0; j < n; ++j) {
                const Lanes x = lanes(yL[j], yR[j]);
                const Lanes y = x - dcIn + dcPole * dcOut;
                dcIn = x;
                dcOut = y;
                yL[j] = y[0];
                yR[j] = y[1];
            }
            for (int j = 0; j < n; ++j) {
                const float inL = l[j0 + j], inR = r[j0 + j], mx = mix[j0 + j];
                l[j0 + j] = (yL[j] + inL) * 0.5f * mx + (1.0f - mx) * inL;
                r[j0 + j] = (yR[j] + inR) * 0.5f * mx + (1.0f - mx) * inR;
            }
            j0 += n;
        }
        done += m;
    }
    for (int c = 0; c < 2; ++c) {
        fl.dc[c].x1 = dcIn[c];
        fl.dc[c].y1 = dcOut[c];
    }
    return true;
}

// ---- comb

TOVIK_WIDE bool processComb(CombState& cb, float sr, float* left, float* right, int frames) {
    using P = CombState;
    if (!linesReady(cb.lines)) return false;
    Smoother* prm = cb.params;
    const int size = cb.lines[0].size;
    const float maxD = static_cast<float>(size - 4);
    const float top = 0.45f * sr;
    const float* bufL = cb.lines[0].samples.data();
    const float* bufR = cb.lines[1].samples.data();

    alignas(32) float freq[kChunk], fb[kChunk], mix[kChunk], spread[kChunk], dL[kChunk], dR[kChunk],
        shortest[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        prm[P::kFreq].fillRun(freq, m);
        prm[P::kFeedback].fillRun(fb, m);
        prm[P::kMix].fillRun(mix, m);
        prm[P::kSpread].fillRun(spread, m);
        for (int i = 0; i < m; ++i) {
            const bool usable = (freq[i] >= 20.0f) & (freq[i] <= kFloatMax);
            const float f = pick(!usable, 20.0f, pick(top < freq[i], top, freq[i]));
            dL[i] = within(sr / f, 2.0f, maxD);
            // The right comb is tuned up to 5 % lower.
            dR[i] = within((1.0f + 0.05f * spread[i]) * dL[i], 2.0f, maxD);
            shortest[i] = dL[i] < dR[i] ? dL[i] : dR[i];
            fb[i] = within(fb[i], 0.0f, 0.95f);
        }
        float* l = left + done;
        float* r = right + done;
        for (int j0 = 0; j0 < m;) {
            const int n = wholeRun(runLength(shortest, j0, m));
            const int w = cb.lines[0].writePos;
            alignas(32) float yL[kChunk], yR[kChunk], feed[kChunk];
            TapRun taps;
            findTaps(size, w, dL + j0, n, taps);
            readTaps(bufL, size, taps, n, yL);
            findTaps(size, w, dR + j0, n, taps);
            readTaps(bufR, size, taps, n, yR);
            for (int j = 0; j < n; ++j)
                feed[j] = yL[j] * fb[j0 + j] + l[j0 + j];
            writeRun(cb.lines[0], feed, n);
            for (int j = 0; j < n; ++j)
                feed[j] = yR[j] * fb[j0 + j] + r[j0 + j];
            writeRun(cb.lines[1], feed, n);
            for (int j = 0; j < n; ++j) {
                const float mx = mix[j0 + j];
                l[j0 + j] = (1.0f - mx) * l[j0 + j] + mx * yL[j];
                r[j0 + j] = (1.0f - mx) * r[j0 + j] + mx * yR[j];
            }
            j0 += n;
        }
        done += m;
    }
    return true;
}

// ---- ring mod, tremolo, auto pan
//
// Their per-frame work is small enough that evaluating every shape of lfoShape and choosing
// costs more than the rest; while SHAPE holds still over a chunk, a loop specialised for its
// selector computes only the shape in use. kAnyShape reads the selector per frame.

constexpr int kAnyShape = -1;

// sel 0 for the raised cosine, which every selector but 1, 2 and 3 gives.
inline int shapeLoop(bool constant, const float* shape) {
    if (!constant) return kAnyShape;
    const int sel = shapeSelector(shape[0]);
    return sel == 1 ? 1 : (sel == 2 || sel == 3) ? kAnyShape : 0;
}

template <int kSel> inline float shapeAt(float p, float shape) {
    if constexpr (kSel == 1)
        return p < 0.5f ? 1.0f : 0.0f;
    else if constexpr (kSel == 0)
        return 0.5f - 0.5f * cosTurns(p);
    else
        return lfoShape(p, shapeSelector(shape));
}

template <int kSel>
void ringModAudio(const float* phase, const float* shape, const float* mix, float* l, float* r, int n) {
    for (int i = 0; i < n; ++i) {
        const float p = phase[i];
        float carrier;
        if constexpr (kSel == 0) {
            carrier = sinTurns(p);
        } else if constexpr (kSel == 1) {
            carrier = p < 0.5f ? 1.0f : -1.0f; // 2 * square - 1
        } else {
            const int sel = shapeSelector(shape[i]);
            carrier = pick(sel == 0, sinTurns(p), 2.0f * lfoShape(p, sel) - 1.0f);
        }
        l[i] = l[i] * carrier * mix[i] + (1.0f - mix[i]) * l[i];
        r[i] = r[i] * carrier * mix[i] + (1.0f - mix[i]) * r[i];
    }
}

TOVIK_WIDE void processRingMod(RingModState& rm, float sr, float* left, float* right, int frames) {
    using P = RingModState;
    Smoother* prm = rm.params;
    alignas(32) float freq[kChunk], mix[kChunk], shape[kChunk], phase[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        const bool fixedFreq = prm[P::kFreq].fillRun(freq, m);
        prm[P::kMix].fillRun(mix, m);
        const bool fixedShape = prm[P::kShape].fillRun(shape, m);
        runPhase(rm.phase, freq, fixedFreq, sr, phase, m);
        float* l = left + done;
        float* r = right + done;
        // Only an exact selector 0 is the sine; the raised-cosine selectors take the general loop.
        const int sel = fixedShape ? shapeSelector(shape[0]) : kAnyShape;
        if (sel == 0)
            ringModAudio<0>(phase, shape, mix, l, r, m);
        else if (sel == 1)
            ringModAudio<1>(phase, shape, mix, l, r, m);
        else
            ringModAudio<kAnyShape>(phase, shape, mix, l, r, m);
        done += m;
    }
}

template <int kSel>
void tremoloAudio(const float* phase, const float* shape, const float* depth, const float* mix, float* l,
                  float* r, int n) {
    for (int i = 0; i < n; ++i) {
        const float s = shapeAt<kSel>(phase[i], shape[i]);
        // Dips to 1 - MIX * DEPTH where the shape is 0.
        const float gain = (1.0f - mix[i]) + mix[i] * (1.0f - (1.0f - s) * depth[i]);
        l[i] *= gain;
        r[i] *= gain;
    }
}

TOVIK_WIDE void processTremolo(TremoloState& tr, const SyncClock& clock, float sr, float* left, float* right,
                               int frames) {
    using P = TremoloState;
    Smoother* prm = tr.params;
    float syncedInc = 0.0f;
    const bool synced = lockToGrid(tr.phase, tr.lock, prm[P::kRate], clock, frames, syncedInc);
    alignas(32) float rate[kChunk], depth[kChunk], shape[kChunk], mix[kChunk], phase[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        const bool fixedRate = prm[P::kRate].fillRun(rate, m);
        prm[P::kDepth].fillRun(depth, m);
        const bool fixedShape = prm[P::kShape].fillRun(shape, m);
        prm[P::kMix].fillRun(mix, m);
        if (synced)
            runPhase(tr.phase, syncedInc, phase, m);
        else
            runPhase(tr.phase, rate, fixedRate, sr, phase, m);
        float* l = left + done;
        float* r = right + done;
        switch (shapeLoop(fixedShape, shape)) {
        case 0:
            tremoloAudio<0>(phase, shape, depth, mix, l, r, m);
            break;
        case 1:
            tremoloAudio<1>(phase, shape, depth, mix, l, r, m);
            break;
        default:
            tremoloAudio<kAnyShape>(phase, shape, depth, mix, l, r, m);
            break;
        }
        done += m;
    }
}

template <int kSel>
void autoPanAudio(const float* phase, const float* shape, const float* depth, float* l, float* r, int n) {
    for (int i = 0; i < n; ++i) {
        // Shape 0 is fully right, 1 fully left (at DEPTH 1).
        const float s = shapeAt<kSel>(phase[i], shape[i]);
        l[i] *= 1.0f - (1.0f - s) * depth[i];
        r[i] *= 1.0f - s * depth[i];
    }
}

TOVIK_WIDE void processAutoPan(AutoPanState& ap, const SyncClock& clock, float sr, float* left, float* right,
                               int frames) {
    using P = AutoPanState;
    Smoother* prm = ap.params;
    float syncedInc = 0.0f;
    const bool synced = lockToGrid(ap.phase, ap.lock, prm[P::kRate], clock, frames, syncedInc);
    alignas(32) float rate[kChunk], depth[kChunk], shape[kChunk], phase[kChunk];
    for (int done = 0; done < frames;) {
        const int m = frames - done < kChunk ? frames - done : kChunk;
        const bool fixedRate = prm[P::kRate].fillRun(rate, m);
        prm[P::kDepth].fillRun(depth, m);
        const bool fixedShape = prm[P::kShape].fillRun(shape, m);
        if (synced)
            runPhase(ap.phase, syncedInc, phase, m);
        else
            runPhase(ap.phase, rate, fixedRate, sr, phase, m);
        float* l = left + done;
        float* r = right + done;
        switch (shapeLoop(fixedShape, shape)) {
        case 0:
            autoPanAudio<0>(phase, shape, depth, l, r, m);
            break;
        case 1:
            autoPanAudio<1>(phase, shape, depth, l, r, m);
            break;
        default:
            autoPanAudio<kAnyShape>(phase, shape, depth, l, r, m);
            break;
        }
        done += m;
    }
}

struct ParamSet {
    Smoother* params;
    int count;
};

ParamSet paramsOf(ModulationState& s, int32_t type) {
    switch (type) {
    case kModulePhaser:
        return {s.phaser.params, PhaserState::kParamCount};
    case kModuleChorus:
        return {s.chorus.params, ChorusState::kParamCount};
    case kModuleFlanger:
        return {s.flanger.params, FlangerState::kParamCount};
    case kModuleComb:
        return {s.comb.params, CombState::kParamCount};
    case kModuleRingMod:
        return {s.ringMod.params, RingModState::kParamCount};
    case kModuleTremolo:
        return {s.tremolo.params, TremoloState::kParamCount};
    case kModuleAutoPan:
        return {s.autoPan.params, AutoPanState::kParamCount};
    default:
        return {nullptr, 0};
    }
}

} // namespace

void prepare(ModulationState& s, double sampleRate) {
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    s.sampleRate = sr;

    Smoother* ph = s.phaser.params;
    ph[PhaserState::kRate].init(sr, 20.0, 0.5f);
    ph[PhaserState::kDepth].init(sr, 20.0, 0.7f);
    ph[PhaserState::kFeedback].init(sr, 20.0, 0.55f);
    ph[PhaserState::kMix].init(sr, 20.0, 0.75f);
    ph[PhaserState::kStages].init(sr, 20.0, 8.0f);

    Smoother* ch = s.chorus.params;
    ch[ChorusState::kRate].init(sr, 30.0, 0.4f);
    ch[ChorusState::kDepth].init(sr, 30.0, 0.45f);
    ch[ChorusState::kMix].init(sr, 30.0, 0.55f);
    ch[ChorusState::kSpread].init(sr, 30.0, 0.6f);

    Smoother* fl = s.flanger.params;
    fl[FlangerState::kRate].init(sr, 25.0, 0.3f);
    fl[FlangerState::kDepth].init(sr, 25.0, 0.65f);
    fl[FlangerState::kFeedback].init(sr, 25.0, 0.62f);
    fl[FlangerState::kMix].init(sr, 25.0, 0.6f);
    fl[FlangerState::kManual].init(sr, 25.0, 1.5f);

    Smoother* cb = s.comb.params;
    cb[CombState::kFreq].init(sr, 40.0, 400.0f);
    cb[CombState::kFeedback].init(sr, 40.0, 0.7f);
    cb[CombState::kMix].init(sr, 40.0, 0.6f);
    cb[CombState::kSpread].init(sr, 40.0, 0.5f);

    Smoother* rm = s.ringMod.params;
    rm[RingModState::kFreq].init(sr, 25.0, 220.0f);
    rm[RingModState::kMix].init(sr, 25.0, 0.7f);
    rm[RingModState::kShape].init(sr, 25.0, 0.0f);

    Smoother* tr = s.tremolo.params;
    tr[TremoloState::kRate].init(sr, 25.0, 4.0f);
    tr[TremoloState::kDepth].init(sr, 25.0, 0.7f);
    tr[TremoloState::kMix].init(sr, 25.0, 0.9f);
    tr[TremoloState::kShape].init(sr, 25.0, 0.0f);

    Smoother* ap = s.autoPan.params;
    ap[AutoPanState::kRate].init(sr, 25.0, 1.0f);
    ap[AutoPanState::kDepth].init(sr, 25.0, 0.85f);
    ap[AutoPanState::kShape].init(sr, 25.0, 0.0f);

    for (DelayLine& line : s.chorus.lines)
        line.allocate(sr, 0.06);
    for (DelayLine& line : s.flanger.lines)
        line.allocate(sr, 0.02);
    for (DelayLine& line : s.comb.lines)
        line.allocate(sr, 0.05);
    for (DcBlocker& dc : s.flanger.dc)
        dc.setSampleRate(sr);

    reset(s);
}

void reset(ModulationState& s) {
    s.phaser.phase = 0.0f;
    s.chorus.phase = 0.0f;
    s.flanger.phase = 0.0f;
    s.ringMod.phase = 0.0f;
    s.tremolo.phase = 0.0f;
    s.autoPan.phase = 0.0f;
    s.phaser.lock = s.chorus.lock = s.flanger.lock = s.tremolo.lock = s.autoPan.lock = PhaseLock{};
    for (auto& channel : s.phaser.allpass)
        for (float& v : channel)
            v = 0.0f;
    s.phaser.feedback[0] = s.phaser.feedback[1] = 0.0f;
    for (DelayLine& line : s.chorus.lines)
        line.clear();
    for (DelayLine& line : s.flanger.lines)
        line.clear();
    for (DelayLine& line : s.comb.lines)
        line.clear();
    for (DcBlocker& dc : s.flanger.dc)
        dc.clear();
}

void applyParameters(ModulationState& s, int32_t type, const float* values, bool immediate) {
    if (values == nullptr) return;
    const ParamSet set = paramsOf(s, type);
    for (int i = 0; i < set.count; ++i)
        set.params[i].set(plainValue(type, i, values), immediate);
}

bool process(ModulationState& s, int32_t type, float* left, float* right, int frames) {
    if (left == nullptr || right == nullptr || frames <= 0) return false;
    const float sr = static_cast<float>(s.sampleRate);
    switch (type) {
    case kModulePhaser:
        processPhaser(s.phaser, s.clock, sr, left, right, frames);
        return true;
    case kModuleChorus:
        return processChorus(s.chorus, s.clock, sr, left, right, frames);
    case kModuleFlanger:
        return processFlanger(s.flanger, s.clock, sr, left, right, frames);
    case kModuleComb:
        return processComb(s.comb, sr, left, right, frames);
    case kModuleRingMod:
        processRingMod(s.ringMod, sr, left, right, frames);
        return true;
    case kModuleTremolo:
        processTremolo(s.tremolo, s.clock, sr, left, right, frames);
        return true;
    case kModuleAutoPan:
        processAutoPan(s.autoPan, s.clock, sr, left, right, frames);
        return true;
    default:
        return false;
    }
}

} // namespace tovik
