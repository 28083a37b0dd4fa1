#include "engine/Gates.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tovik {

namespace {

float drawUnit(uint32_t& random) {
    return xorshiftUnit(xorshiftNext(random));
}

int limitInt(int x, int lo, int hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

// The same per-frame glide as ticking once per frame, for smoothers a loop only reads per block.
void tickFrames(Smoother& s, int frames) {
    Smoother local = s;
    // A settled smoother ticks to the same value, so the rest of the block can be skipped.
    for (int n = 0; n < frames && local.current != local.target; ++n)
        local.tick();
    s = local;
}

// ---------------------------------------------------------------------------------------------
// Chop: the signal times a periodic gate envelope.

void processChop(ChopState& c, const SyncClock& clock, float sampleRate, float* left, float* right,
                 int frames) {
    // Rate, width, shape and mix hold for the block; the smoothers still glide per frame.
    float rateInc = c.rate.current / sampleRate;
    const float w = limitTo(c.width.current, 0.02f, 1.0f);
    const int shape = truncToInt(c.shape.current + 0.5f);
    const float m = c.mix.current;
    const bool alwaysClosed = w >= 0.999f;
    float phase = c.phase;
    // Synced, DIV picks the note value and the gate opens on its grid, locked afresh every run of
    // kSyncRun frames so that single-precision steps cannot carry an edge off its frame.
    constexpr int kSyncRun = 64;
    for (int done = 0; done < frames;) {
        const int count = clock.on ? std::min(kSyncRun, frames - done) : frames;
        if (clock.on) {
            SyncClock at = clock;
            at.position += clock.quartersPerFrame * done;
            const PhaseRun run = lockPhase(phase, c.lock, chopDivision(c.division).quarters, at, count);
            phase = run.start;
            rateInc = run.increment;
        }
        float* l = left + done;
        float* r = right + done;
        for (int n = 0; n < count; ++n) {
            phase += rateInc;
            if (phase >= 1.0f) phase -= 1.0f;
            float t = 1.0f;
            if (!alwaysClosed) {
                float f = phase - std::trunc(phase);
                if (f < 0.0f) f += 1.0f;
                t = f / w;
            }
            float g = 1.0f - (t < 1.0f ? t : 1.0f);
            switch (shape) {
            case 1:
                g = g > 0.0f ? 1.0f : 0.0f;
                break;
            case 2:
                break;
            case 3:
                g = g * g;
                break;
            default:
                g = g < 0.5f ? 1.0f : 2.0f * (1.0f - g);
                break;
            }
            const float u = 1.0f - m + g * m;
            const float gain = (3.0f - 2.0f * u) * u * u;
            l[n] *= gain;
            r[n] *= gain;
        }
        done += count;
    }
    c.phase = phase;
    // Nothing above reads the smoothers per frame, so their glide runs on its own.
    tickFrames(c.rate, frames);
    tickFrames(c.width, frames);
    tickFrames(c.shape, frames);
    tickFrames(c.mix, frames);
}

// ---------------------------------------------------------------------------------------------
// Stutter: half a cycle recording, half a cycle repeating the last slice with decay.

// Glide is false when LEN is settled for the block: the slice length is then computed once.
template <bool Glide>
void stutterLoop(StutterState& s, float sampleRate, float* left, float* right, int frames) {
    const float fb = limitTo(s.feedback.current, 0.0f, 0.92f);
    const float rateInc = s.synced ? s.syncedIncrement : s.rate.current / sampleRate;
    const float mix = s.mix.current;
    const float maxD = static_cast<float>(s.left.size - 4);
    float* lineL = s.left.samples.data();
    float* lineR = s.right.samples.data();
    const int size = s.left.size;
    const float sizeF = static_cast<float>(size);
    int pos = s.left.writePos;
    float posF = static_cast<float>(pos);
    float phase = s.phase;
    Smoother length = s.length;
    const Lanes fbLanes = splat(fb);
    const Lanes mixLanes = splat(mix);
    const Lanes dryLanes = splat(1.0f - mix);
    auto sliceFrames = [&]() {
        const float d = length.current * 0.001f * sampleRate;
        if (!std::isfinite(d) || d < 2.0f) return 2.0f;
        return d > maxD ? maxD : d;
    };
    float d = sliceFrames();
    for (int n = 0; n < frames; ++n) {
        if (Glide) {
            d = sliceFrames();
            length.tick();
        }
        phase += rateInc;
        if (phase >= 1.0f) phase -= 1.0f;
        if (phase < 0.5f) {
            // Stored as it is: the repeat half guards what it feeds back, the output guard the rest.
            lineL[pos] = left[n];
            lineR[pos] = right[n];
        } else {
            const DelayLine::Tap tap = DelayLine::locateLimited(size, sizeF, posF, d);
            const Lanes y = DelayLine::interpolate(lineL, tap, lineR, tap);
            const Lanes back = clamp4(y * fbLanes);
            lineL[pos] = back[0];
            lineR[pos] = back[1];
            const Lanes out = dryLanes * lanes(left[n], right[n]) + mixLanes * y;
            left[n] = out[0];
            right[n] = out[1];
        }
        ++pos;
        posF += 1.0f;
        if (pos >= size) {
            pos = 0;
            posF = 0.0f;
        }
    }
    s.left.writePos = pos;
    s.right.writePos = pos;
    s.phase = phase;
    s.length = length;
    tickFrames(s.rate, frames);
    tickFrames(s.feedback, frames);
    tickFrames(s.mix, frames);
}

// c ? a : b through a bit mask, so that the loops below vectorise.
inline float pick(bool c, float a, float b) {
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

// The stutter with a held slice length, in runs: the phase of every frame of a chunk first
// (frame by frame, as the loop above advances it), then each stretch of one half at once. A
// recording stretch is a copy into the lines; a repeating stretch reads a run of taps, writes
// the guarded feedback and mixes, the run being short enough that no read reaches a sample the
// run writes. The results are those of the frame loop.
TOVIK_WIDE void stutterRuns(StutterState& s, float sampleRate, float* left, float* right, int frames) {
    constexpr int kChunk = kTapChunk;
    const float fb = limitTo(s.feedback.current, 0.0f, 0.92f);
    const float rateInc = s.synced ? s.syncedIncrement : s.rate.current / sampleRate;
    const float mix = s.mix.current;
    const float dry = 1.0f - mix;
    const float maxD = static_cast<float>(s.left.size - 4);
    float* lineL = s.left.samples.data();
    float* lineR = s.right.samples.data();
    const int size = s.left.size;
    const float sizeF = static_cast<float>(size);
    int pos = s.left.writePos;
    float phase = s.phase;
    float d = s.length.current * 0.001f * sampleRate;
    d = (!std::isfinite(d) || d < 2.0f) ? 2.0f : (d > maxD ? maxD : d);
    // Frame k of a run reads up to two samples past pos + k - d, so runs stop short of d - 1.
    const int longestRun = std::max(1, std::min(kChunk, static_cast<int>(d) - 2));
    alignas(32) bool repeat[kChunk];
    alignas(32) float yL[kChunk], yR[kChunk], back[kChunk];
    TapRun taps;
    for (int done = 0; done < frames;) {
        const int count = std::min(kChunk, frames - done);
        // The frame loop's phase (phase += rateInc; a whole turn off at 1; repeating from a half
        // on), a stretch of one half at a time.
        for (int j = 0; j < count;) {
            const bool repeating = !(phase < 0.5f);
            const int taken = advancePhase(phase, rateInc, count - j, repeating ? 1.0f : 0.5f);
            for (int k = j; k < j + taken; ++k)
                repeat[k] = repeating;
            j += taken;
            // The last frame may have reached the limit: it wraps and counts as its new half.
            if (phase >= 1.0f) phase -= 1.0f;
            repeat[j - 1] = !(phase < 0.5f);
        }
        float* l = left + done;
        float* r = right + done;
        for (int j = 0; j < count;) {
            int end = j + 1;
            while (end < count && repeat[end] == repeat[j])
                ++end;
            if (!repeat[j]) {
                // Stored as it is: the repeat half guards what it feeds back, the output guard
                // the rest.
                for (int k = j; k < end;) {
                    const int n = std::min(end - k, size - pos);
                    std::copy(l + k, l + k + n, lineL + pos);
                    std::copy(r + k, r + k + n, lineR + pos);
                    pos = pos + n >= size ? 0 : pos + n;
                    k += n;
                }
                j = end;
                continue;
            }
            for (int k = j; k < end;) {
                const int n = std::min(end - k, longestRun);
                // DelayLine::locateLimited for each frame of the run.
                for (int m = 0; m < n; ++m) {
                    const int w = pos + m >= size ? pos + m - size : pos + m;
                    float at = static_cast<float>(w) - d;
                    at = pick(at < 0.0f, at + sizeF, at);
                    at = pick(at >= sizeF, at - sizeF, at);
                    const int i = static_cast<int>(at);
                    taps.index[m] = i;
                    taps.t[m] = at - static_cast<float>(i);
                }
                readTapRun(lineL, size, taps, n, yL);
                readTapRun(lineR, size, taps, n, yR);
                for (int side = 0; side < 2; ++side) {
                    const float* y = side == 0 ? yL : yR;
                    float* line = side == 0 ? lineL : lineR;
                    for (int m = 0; m < n; ++m) {
                        const float v = y[m] * fb;
                        back[m] = pick(!(v == v), 0.0f, pick(v > 4.0f, 4.0f, pick(v < -4.0f, -4.0f, v)));
                    }
                    const int first = std::min(n, size - pos);
                    std::copy(back, back + first, line + pos);
                    std::copy(back + first, back + n, line);
                }
                for (int m = 0; m < n; ++m) {
                    l[k + m] = dry * l[k + m] + mix * yL[m];
                    r[k + m] = dry * r[k + m] + mix * yR[m];
                }
                pos = pos + n >= size ? pos + n - size : pos + n;
                k += n;
            }
            j = end;
        }
        done += count;
    }
    s.left.writePos = pos;
    s.right.writePos = pos;
    s.phase = phase;
    tickFrames(s.rate, frames);
    tickFrames(s.feedback, frames);
    tickFrames(s.mix, frames);
}

void processStutter(StutterState& s, const SyncClock& clock, float sampleRate, float* left, float* right,
                    int frames) {
    s.synced = clock.on;
    if (clock.on) {
        // The cycle is the note value nearest the free rate and starts on its grid.
        const double cycle = divisionForRate(s.rate.target, clock.tempo).quarters;
        const PhaseRun run = lockPhase(s.phase, s.lock, cycle, clock, frames);
        s.phase = run.start;
        s.syncedIncrement = run.increment;
    }
    if (s.length.settled())
        stutterRuns(s, sampleRate, left, right, frames);
    else
        stutterLoop<true>(s, sampleRate, left, right, frames);
}

// ---------------------------------------------------------------------------------------------
// Glitch: up to three voices re-triggered at random, each looping a short segment of the last
// half second with a character-dependent step, direction and colour.

void triggerGlitch(GlitchState& g, float sampleRate, float len, float width, float layers, int c) {
    const int half = g.half;
    const int d = limitInt(truncToInt(len * 0.001f * sampleRate), 8, half - 4);
    const int range = half - d;
    const int voiceCount = layers <= 0.02f ? 1 : limitInt(truncToInt(layers * 3.0f), 0, 2) + 1;
    static constexpr int kSteps[4] = {1, 2, 3, 5};
    for (int k = 0; k < 3; ++k) {
        GlitchVoice& v = g.voices[k];
        if (k >= voiceCount) {
            v.active = false;
            continue;
        }
        // The draws below happen in exactly this order; a changed order changes every later sound.
        const int off =
            limitInt(truncToInt(drawUnit(g.random) * static_cast<float>(range)), 0, range > 0 ? range : 0);
        v.start = g.writePos - off;
        if (v.start < 0) v.start += half;
        v.active = true;
        const float jitter = (2.0f * drawUnit(g.random) - 1.0f) * static_cast<float>(d) * -0.25f;
        v.length = limitInt(d - truncToInt(jitter), 8, half - 4);
        v.pos = 0;
        v.hold = 0;
        switch (c) {
        case 0:
            v.step = 1;
            v.dir = drawUnit(g.random) < 0.5f ? 1 : -1;
            break;
        case 1:
            v.step = 1;
            v.dir = drawUnit(g.random) < 0.75f ? 1 : -1;
            v.hold = truncToInt(drawUnit(g.random) * 2.99f);
            break;
        case 2:
            v.step = 2;
            v.dir = drawUnit(g.random) < 0.6f ? 1 : -1;
            break;
        case 3:
            v.step = drawUnit(g.random) < 0.5f ? 1 : 2;
            v.dir = drawUnit(g.random) < 0.6f ? 1 : -1;
            break;
        case 4:
            v.step = 1;
            v.dir = 1;
            v.length = limitInt(v.length / 3, 8, half - 4);
            break;
        default:
            v.step = kSteps[truncToInt(drawUnit(g.random) * 3.99f) & 3];
            v.dir = drawUnit(g.random) < 0.7f ? 1 : -1;
            break;
        }
        float gainLeft;
        float gainRight;
        if (c == 3) {
            // Voices spread hard left, hard right and anywhere between.
            const float x = k == 0 ? -1.0f : (k == 1 ? 1.0f : 2.0f * drawUnit(g.random) - 1.0f);
            const float a = x / 2.0f;
            gainLeft = 1.0f - (0.5f - a) * width;
            gainRight = 1.0f - (0.5f + a) * width;
        } else {
            const float x = (2.0f * drawUnit(g.random) - 1.0f) * width * 0.3f;
            gainLeft = 1.0f - (x > 0.0f ? x : 0.0f);
            gainRight = 1.0f + (x < 0.0f ? x : 0.0f);
        }
        v.gainLeft = limitTo(gainLeft, 0.0f, 1.0f);
        v.gainRight = limitTo(gainRight, 0.0f, 1.0f);
        if (c == 3 || c == 5) v.pos = truncToInt(drawUnit(g.random) * static_cast<float>(v.length));
    }
    g.gatePhase = drawUnit(g.random);
}

// floor(x) of both lanes for |x| < 2^23, without a library call and without a branch: which
// way truncation has to be corrected depends on the sign of the audio, so a branch here would
// be mispredicted about every other frame.
typedef int32_t IntLanes __attribute__((vector_size(16)));
inline Lanes floorSmall(Lanes x) {
    const Lanes f = __builtin_convertvector(__builtin_convertvector(x, IntLanes), Lanes);
    return f > x ? f - splat(1.0f) : f;
}

// clamp4 and floorSmall one sample at a time, written so that loops over them vectorise.
inline float guardSample(float x) {
    return pick(!(x == x), 0.0f, pick(x > 4.0f, 4.0f, pick(x < -4.0f, -4.0f, x)));
}
inline float floorSample(float x) {
    const float f = static_cast<float>(static_cast<int32_t>(x));
    return pick(f > x, f - 1.0f, f);
}

// A grid step of a synced glitch: whether it triggers (probability prob). While the transport
// plays, the draws come from a generator seeded by the step's place in the song, so a given bar
// glitches the same way however playback got there.
bool gridStepTriggers(GlitchState& g, int frame, float prob) {
    if (g.locked) {
        const double step = std::floor(g.gridPosition + g.gridStepsPerFrame * frame + 0.5);
        const auto index = static_cast<uint64_t>(static_cast<int64_t>(step));
        uint32_t seed = static_cast<uint32_t>(index ^ (index >> 32)) * 0x9E3779B1u + 0x7F4A7C15u;
        seed ^= seed >> 16;
        g.random = seed != 0 ? seed : 0x9E3779B9u;
    }
    return drawUnit(g.random) < prob;
}

// Glide is false when every smoother is settled for the block: the parameters then hold.
template <bool Glide>
void glitchLoop(GlitchState& g, float sampleRate, float* left, float* right, int frames) {
    const int half = g.half;
    float* ringL = g.ringLeft.data();
    float* ringR = g.ringRight.data();
    // The per-frame state lives in locals so that the ring stores cannot force reloads of it;
    // a trigger (a few per second) goes through the state record.
    GlitchVoice voices[3] = {g.voices[0], g.voices[1], g.voices[2]};
    int writePos = g.writePos;
    float triggerPhase = g.triggerPhase;
    float gatePhase = g.gatePhase;
    int holdCounter = g.holdCounter;
    float heldL = g.heldLeft;
    float heldR = g.heldRight;
    float smearL = g.smearLeft;
    float smearR = g.smearRight;
    Smoother rateS = g.rate;
    Smoother probS = g.probability;
    Smoother lenS = g.length;
    Smoother mixS = g.mix;
    Smoother charS = g.character;
    Smoother widthS = g.width;
    Smoother toneS = g.tone;
    Smoother layersS = g.layers;
    float rate = 0.0f;
    float prob = 0.0f;
    float mix = 0.0f;
    float tone = 0.0f;
    int c = 0;
    float q = 1.0f;    // quantisation steps per unit
    float invQ = 1.0f; // exact: q is a power of two
    float gateInc = 0.0f;
    float triggerInc = 0.0f;
    auto readParameters = [&]() {
        rate = limitTo(rateS.current, 0.25f, 12.0f);
        prob = limitTo(probS.current, 0.05f, 1.0f);
        mix = limitTo(mixS.current, 0.0f, 1.0f);
        tone = limitTo(toneS.current, 0.0f, 1.0f);
        c = limitInt(truncToInt(charS.current + 0.5f), 0, 5);
        const int b = limitInt(16 - truncToInt(tone * 13.0f), 2, 16);
        q = static_cast<float>(1 << b);
        invQ = 1.0f / q;
        gateInc = (tone * 11.5f + 0.5f) / sampleRate;
        // Synced, the phase runs along the grid and PROB decides at each step instead.
        triggerInc = g.synced ? g.syncedIncrement : prob * rate / sampleRate;
    };
    readParameters();
    for (int n = 0; n < frames; ++n) {
        if (Glide) readParameters();

        const float inL = left[n];
        const float inR = right[n];
        const Lanes x = clamp4(lanes(inL, inR));
        const float xL = x[0];
        const float xR = x[1];
        ringL[writePos] = xL;
        ringL[writePos + half] = xL;
        ringR[writePos] = xR;
        ringR[writePos + half] = xR;

        triggerPhase += triggerInc;
        if (triggerPhase >= 1.0f && g.synced && !gridStepTriggers(g, n, prob)) {
            triggerPhase -= std::trunc(triggerPhase);
            if (triggerPhase >= 1.0f) triggerPhase = 0.0f;
        }
        if (triggerPhase >= 1.0f) {
            triggerPhase -= std::trunc(triggerPhase);
            if (triggerPhase >= 1.0f) triggerPhase = 0.0f;
            for (int k = 0; k < 3; ++k)
                g.voices[k] = voices[k];
            g.writePos = writePos;
            triggerGlitch(g, sampleRate, limitTo(lenS.current, 8.0f, 400.0f),
                          limitTo(widthS.current, 0.0f, 1.0f), limitTo(layersS.current, 0.0f, 1.0f), c);
            for (int k = 0; k < 3; ++k)
                voices[k] = g.voices[k];
            gatePhase = g.gatePhase;
        }

        float sumL = 0.0f;
        float sumR = 0.0f;
        int active = 0;
        for (GlitchVoice& v : voices) {
            if (!v.active) continue;
            int idx = v.start + v.pos;
            if (idx >= 2 * half) idx -= 2 * half;
            if (idx < 0) idx = 0;
            sumL += v.gainLeft * ringL[idx];
            sumR += v.gainRight * ringR[idx];
            ++active;
            if (v.hold > 0) {
                --v.hold;
            } else {
                v.pos += v.step * v.dir;
                if (v.pos >= v.length) v.pos = v.length > 0 ? v.pos - v.length : 0;
                if (v.pos < 0) v.pos += v.length;
                if (v.pos < 0 || v.pos >= v.length) v.pos = 0;
            }
        }

        if (active > 0) {
            // Dividing by one or two is exact as a multiplication; only three voices divide.
            float wL = sumL;
            float wR = sumR;
            if (active == 2) {
                wL = sumL * 0.5f;
                wR = sumR * 0.5f;
            } else if (active == 3) {
                wL = sumL / 3.0f;
                wR = sumR / 3.0f;
            }
            switch (c) {
            case 1:
                smearL += (wL - smearL) * 0.25f;
                smearR += (wR - smearR) * 0.25f;
                wL = smearL;
                wR = smearR;
                break;
            case 0:
            case 2: {
                const Lanes quantised = floorSmall(splat(q) * lanes(wL, wR) + splat(0.5f)) * splat(invQ);
                wL = quantised[0];
                wR = quantised[1];
                if (c == 2) {
                    if (--holdCounter <= 0) {
                        heldL = wL;
                        heldR = wR;
                        holdCounter = 1 + truncToInt(5.0f * tone);
                    }
                    wL = heldL;
                    wR = heldR;
                }
                break;
            }
            case 4: {
                gatePhase += gateInc;
                if (gatePhase >= 1.0f) gatePhase -= std::trunc(gatePhase);
                const float gate = gatePhase < 0.5f ? 1.0f : 1.0f - tone;
                wL *= gate;
                wR *= gate;
                break;
            }
            default:
                break;
            }
            left[n] = (1.0f - mix) * inL + mix * wL;
            right[n] = (1.0f - mix) * inR + mix * wR;
        }

        if (Glide) {
            mixS.tick();
            rateS.tick();
            probS.tick();
            lenS.tick();
            charS.tick();
            widthS.tick();
            toneS.tick();
            layersS.tick();
        }
        if (++writePos >= half) writePos = 0;
    }
    for (int k = 0; k < 3; ++k)
        g.voices[k] = voices[k];
    g.writePos = writePos;
    g.triggerPhase = triggerPhase;
    g.gatePhase = gatePhase;
    g.holdCounter = holdCounter;
    g.heldLeft = heldL;
    g.heldRight = heldR;
    g.smearLeft = smearL;
    g.smearRight = smearR;
    g.rate = rateS;
    g.probability = probS;
    g.length = lenS;
    g.mix = mixS;
    g.character = charS;
    g.width = widthS;
    g.tone = toneS;
    g.layers = layersS;
}

// ---- the glitch with its parameters held
//
// Triggers come a few times a second, so a block is worked through in stretches between them.
// The trigger phase is advanced frame by frame up to the next trigger (the only sequential part
// left); the frames before it are then rendered a chunk at a time: the chunk's inputs go into the
// ring, each voice's read positions into an array (in linear runs between its wraps), and the
// reads, the averaging, the character and the mix in loops over the chunk. A chunk whose reads
// would see a sample that frame order writes only later in the chunk (a voice just ahead of the
// write head) interleaves the writes and the reads frame by frame instead. The arithmetic is
// that of glitchLoop, in the same order.

constexpr int kGlitchChunk = 64;

struct GlitchHeld {
    float prob, mix, tone;
    int c;
    float q, invQ, gateInc, triggerInc;
};

GlitchHeld glitchHeld(const GlitchState& g, float sampleRate) {
    GlitchHeld h;
    const float rate = limitTo(g.rate.current, 0.25f, 12.0f);
    h.prob = limitTo(g.probability.current, 0.05f, 1.0f);
    h.mix = limitTo(g.mix.current, 0.0f, 1.0f);
    h.tone = limitTo(g.tone.current, 0.0f, 1.0f);
    h.c = limitInt(truncToInt(g.character.current + 0.5f), 0, 5);
    const int b = limitInt(16 - truncToInt(h.tone * 13.0f), 2, 16);
    h.q = static_cast<float>(1 << b);
    h.invQ = 1.0f / h.q;
    h.gateInc = (h.tone * 11.5f + 0.5f) / sampleRate;
    h.triggerInc = g.synced ? g.syncedIncrement : h.prob * rate / sampleRate;
    return h;
}

// The ring positions voice v reads over the next m frames, advancing it as glitchLoop does.
// Returns the stride when they form one arithmetic run from idx[0] (the rest of idx is then
// left unfilled), else 0.
__attribute__((always_inline)) inline int voicePositions(GlitchVoice& v, int* idx, int m) {
    const int sd = v.step * v.dir;
    int pos = v.pos;
    int hold = v.hold;
    bool linear = hold == 0;
    for (int j = 0; j < m;) {
        if (hold > 0) {
            idx[j++] = v.start + pos;
            --hold;
            continue;
        }
        // Frames whose positions stay inside the segment, read in one run.
        int run = sd > 0 ? (v.length - 1 - pos) / sd + 1 : (sd < 0 ? pos / -sd + 1 : m);
        run = run < m - j ? run : m - j;
        run = run > 0 ? run : 1;
        const int base = v.start + pos;
        if (j == 0 && run == m) {
            idx[0] = base;
        } else {
            linear = false;
            for (int k = 0; k < run; ++k)
                idx[j + k] = base + sd * k;
        }
        pos += sd * run;
        if (pos >= v.length) pos = v.length > 0 ? pos - v.length : 0;
        if (pos < 0) pos += v.length;
        if (pos < 0 || pos >= v.length) pos = 0;
        j += run;
    }
    v.pos = pos;
    v.hold = hold;
    return linear ? sd : 0;
}

// Whether a voice reading ring positions idx (or the run from idx[0] by stride) over the m
// frames of a chunk that starts writing at w reads some sample before the chunk writes it: a
// voice just ahead of the write head.
__attribute__((always_inline)) inline bool readsAhead(const int* idx, int stride, int m, int w, int half) {
    if (stride != 0) {
        // Frame j reads (idx[0] + stride * j) and writes w + j: their distance moves by
        // stride - 1 per frame, within [lo, hi] over the chunk (well under half a ring).
        int lo = idx[0] - w;
        lo = lo < 0 ? lo + half : (lo >= half ? lo - half : lo);
        const int sweep = (stride - 1) * (m - 1);
        const int hi = lo + (sweep > 0 ? sweep : 0);
        lo += sweep < 0 ? sweep : 0;
        // The sample is written later in the chunk when the distance is 1 .. m - 1 (modulo half).
        return (lo < m && hi >= 1) || hi >= half + 1 || lo <= -half + m - 1;
    }
    int late = 0;
    for (int j = 0; j < m; ++j) {
        const int p = idx[j] >= half ? idx[j] - half : idx[j];
        const int written = p >= w ? p - w : p - w + half; // chunk frame that writes p
        late |= (written > j) & (written < m);
    }
    return late != 0;
}

// accL[j] (+)= gainL * ringL[at + S * j], and the same for the right channel.
template <int S>
__attribute__((always_inline)) inline void addRun(const float* ringL, const float* ringR, int at, float gainL,
                                                  float gainR, float* accL, float* accR, int m, bool first) {
    if (first)
        for (int j = 0; j < m; ++j) {
            accL[j] = gainL * ringL[at + S * j];
            accR[j] = gainR * ringR[at + S * j];
        }
    else
        for (int j = 0; j < m; ++j) {
            accL[j] += gainL * ringL[at + S * j];
            accR[j] += gainR * ringR[at + S * j];
        }
}

// The same for a voice's positions: a run of one of the strides the characters use, or any list.
__attribute__((always_inline)) inline void addVoice(const float* ringL, const float* ringR, const int* idx,
                                                    int stride, float gainL, float gainR, float* accL,
                                                    float* accR, int m, bool first) {
    const int at = idx[0];
    switch (stride) {
    case 1:
        return addRun<1>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case -1:
        return addRun<-1>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case 2:
        return addRun<2>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case -2:
        return addRun<-2>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case 3:
        return addRun<3>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case -3:
        return addRun<-3>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case 5:
        return addRun<5>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    case -5:
        return addRun<-5>(ringL, ringR, at, gainL, gainR, accL, accR, m, first);
    default:
        break;
    }
    // Not a stride of the characters: spell the run out, then read it as a list.
    alignas(32) int run[kGlitchChunk];
    if (stride != 0) {
        for (int j = 0; j < m; ++j)
            run[j] = at + stride * j;
        idx = run;
    }
    if (first)
        for (int j = 0; j < m; ++j) {
            accL[j] = gainL * ringL[idx[j]];
            accR[j] = gainR * ringR[idx[j]];
        }
    else
        for (int j = 0; j < m; ++j) {
            accL[j] += gainL * ringL[idx[j]];
            accR[j] += gainR * ringR[idx[j]];
        }
}

// Renders frames [0, frames) of left/right, which start at write position w; no trigger falls
// inside. Returns the write position after them.
TOVIK_WIDE int glitchStretch(GlitchState& g, const GlitchHeld& h, float* left, float* right, int frames,
                             int w) {
    const int half = g.half;
    float* ringL = g.ringLeft.data();
    float* ringR = g.ringRight.data();
    alignas(32) int idx[3][kGlitchChunk];
    alignas(32) float wL[kGlitchChunk], wR[kGlitchChunk];
    int stride[3];
    float gl[3], gr[3];
    for (int done = 0; done < frames;) {
        const int m = std::min(kGlitchChunk, frames - done);
        float* l = left + done;
        float* r = right + done;
        int active = 0;
        int late = 0; // a read that frame order makes before the chunk writes its sample
        for (GlitchVoice& v : g.voices) {
            if (!v.active) continue;
            int* ix = idx[active];
            stride[active] = voicePositions(v, ix, m);
            gl[active] = v.gainLeft;
            gr[active] = v.gainRight;
            late |= readsAhead(ix, stride[active], m, w, half);
            ++active;
        }
        // The inputs, guarded, into both copies of the ring.
        alignas(32) float xL[kGlitchChunk], xR[kGlitchChunk];
        for (int j = 0; j < m; ++j) {
            xL[j] = guardSample(l[j]);
            xR[j] = guardSample(r[j]);
        }
        if (late == 0 || active == 0) {
            const int first = std::min(m, half - w);
            for (float* ring : {ringL, ringR}) {
                const float* x = ring == ringL ? xL : xR;
                std::copy(x, x + first, ring + w);
                std::copy(x, x + first, ring + w + half);
                std::copy(x + first, x + m, ring);
                std::copy(x + first, x + m, ring + half);
            }
        }
        if (active > 0) {
            if (late == 0) {
                for (int k = 0; k < active; ++k)
                    addVoice(ringL, ringR, idx[k], stride[k], gl[k], gr[k], wL, wR, m, k == 0);
            } else {
                for (int k = 0; k < active; ++k)
                    if (stride[k] != 0)
                        for (int j = 1; j < m; ++j)
                            idx[k][j] = idx[k][0] + stride[k] * j;
                int wp = w;
                for (int j = 0; j < m; ++j) {
                    ringL[wp] = xL[j];
                    ringL[wp + half] = xL[j];
                    ringR[wp] = xR[j];
                    ringR[wp + half] = xR[j];
                    if (++wp >= half) wp = 0;
                    float sl = gl[0] * ringL[idx[0][j]];
                    float sr = gr[0] * ringR[idx[0][j]];
                    for (int k = 1; k < active; ++k) {
                        sl += gl[k] * ringL[idx[k][j]];
                        sr += gr[k] * ringR[idx[k][j]];
                    }
                    wL[j] = sl;
                    wR[j] = sr;
                }
            }
            // Dividing by one or two is exact as a multiplication; only three voices divide.
            if (active == 2) {
                for (int j = 0; j < m; ++j) {
                    wL[j] *= 0.5f;
                    wR[j] *= 0.5f;
                }
            } else if (active == 3) {
                for (int j = 0; j < m; ++j) {
                    wL[j] /= 3.0f;
                    wR[j] /= 3.0f;
                }
            }
            switch (h.c) {
            case 1: {
                float sl = g.smearLeft, sr = g.smearRight;
                for (int j = 0; j < m; ++j) {
                    sl += (wL[j] - sl) * 0.25f;
                    sr += (wR[j] - sr) * 0.25f;
                    wL[j] = sl;
                    wR[j] = sr;
                }
                g.smearLeft = sl;
                g.smearRight = sr;
                break;
            }
            case 0:
            case 2: {
                for (int j = 0; j < m; ++j) {
                    wL[j] = floorSample(h.q * wL[j] + 0.5f) * h.invQ;
                    wR[j] = floorSample(h.q * wR[j] + 0.5f) * h.invQ;
                }
                if (h.c == 2) {
                    int counter = g.holdCounter;
                    float hl = g.heldLeft, hr = g.heldRight;
                    for (int j = 0; j < m; ++j) {
                        if (--counter <= 0) {
                            hl = wL[j];
                            hr = wR[j];
                            counter = 1 + truncToInt(5.0f * h.tone);
                        }
                        wL[j] = hl;
                        wR[j] = hr;
                    }
                    g.holdCounter = counter;
                    g.heldLeft = hl;
                    g.heldRight = hr;
                }
                break;
            }
            case 4: {
                float gp = g.gatePhase;
                for (int j = 0; j < m; ++j) {
                    gp += h.gateInc;
                    if (gp >= 1.0f) gp -= std::trunc(gp);
                    const float gate = gp < 0.5f ? 1.0f : 1.0f - h.tone;
                    wL[j] *= gate;
                    wR[j] *= gate;
                }
                g.gatePhase = gp;
                break;
            }
            default:
                break;
            }
            const float dry = 1.0f - h.mix;
            for (int j = 0; j < m; ++j) {
                l[j] = dry * l[j] + h.mix * wL[j];
                r[j] = dry * r[j] + h.mix * wR[j];
            }
        }
        w = w + m >= half ? w + m - half : w + m;
        done += m;
    }
    return w;
}

void glitchHeldBlock(GlitchState& g, float sampleRate, float* left, float* right, int frames) {
    const GlitchHeld h = glitchHeld(g, sampleRate);
    int w = g.writePos;
    float phase = g.triggerPhase;
    int rendered = 0;
    for (int advanced = 0; advanced < frames;) {
        advanced += advancePhase(phase, h.triggerInc, frames - advanced, 1.0f);
        if (phase < 1.0f) break;
        const int n = advanced - 1; // the frame that reached 1
        if (g.synced && !gridStepTriggers(g, n, h.prob)) {
            phase -= std::trunc(phase);
            if (phase >= 1.0f) phase = 0.0f;
            continue;
        }
        phase -= std::trunc(phase);
        if (phase >= 1.0f) phase = 0.0f;
        w = glitchStretch(g, h, left + rendered, right + rendered, n - rendered, w);
        rendered = n;
        g.writePos = w;
        triggerGlitch(g, sampleRate, limitTo(g.length.current, 8.0f, 400.0f),
                      limitTo(g.width.current, 0.0f, 1.0f), limitTo(g.layers.current, 0.0f, 1.0f), h.c);
    }
    w = glitchStretch(g, h, left + rendered, right + rendered, frames - rendered, w);
    g.writePos = w;
    g.triggerPhase = phase;
}

bool processGlitch(GlitchState& g, const SyncClock& clock, float sampleRate, float* left, float* right,
                   int frames) {
    if (g.half < 64) return false;
    g.synced = clock.on;
    g.locked = false;
    if (clock.on) {
        const double cycle = divisionForRate(limitTo(g.rate.target, 0.25f, 12.0f), clock.tempo).quarters;
        const PhaseRun run = lockPhase(g.triggerPhase, g.lock, cycle, clock, frames);
        g.triggerPhase = run.start;
        g.syncedIncrement = run.increment;
        g.locked = clock.locked;
        g.gridPosition = clock.position / cycle;
        g.gridStepsPerFrame = clock.quartersPerFrame / cycle;
    }
    const bool settled = g.rate.settled() && g.probability.settled() && g.length.settled() &&
                         g.mix.settled() && g.character.settled() && g.width.settled() && g.tone.settled() &&
                         g.layers.settled();
    if (settled)
        glitchHeldBlock(g, sampleRate, left, right, frames);
    else
        glitchLoop<true>(g, sampleRate, left, right, frames);
    return true;
}

void clearGlitch(GlitchState& g) {
    for (float& x : g.ringLeft)
        x = 0.0f;
    for (float& x : g.ringRight)
        x = 0.0f;
    g.writePos = 0;
    g.triggerPhase = 0.0f;
    g.gatePhase = 0.0f;
    g.holdCounter = 0;
    g.heldLeft = g.heldRight = 0.0f;
    g.smearLeft = g.smearRight = 0.0f;
    g.random = 0x9E3779B9u;
    for (GlitchVoice& v : g.voices) {
        v.active = false;
        v.gainLeft = 1.0f;
        v.gainRight = 1.0f;
    }
}

} // namespace

void prepare(GateState& s, double sampleRate) {
    s.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double sr = s.sampleRate;

    s.chop.rate.init(sr, 15.0, 4.0f);
    s.chop.width.init(sr, 15.0, 0.55f);
    s.chop.shape.init(sr, 15.0, 0.3f);
    s.chop.mix.init(sr, 15.0, 0.85f);

    s.stutter.left.allocate(sr, 0.5);
    s.stutter.right.allocate(sr, 0.5);
    s.stutter.rate.init(sr, 15.0, 2.0f);
    s.stutter.length.init(sr, 15.0, 40.0f);
    s.stutter.feedback.init(sr, 15.0, 0.35f);
    s.stutter.mix.init(sr, 15.0, 0.7f);

    GlitchState& g = s.glitch;
    const long long half = 8 + static_cast<long long>(0.5 * sr);
    g.half = static_cast<int>(half);
    g.ringLeft.assign(static_cast<size_t>(2 * half), 0.0f);
    g.ringRight.assign(static_cast<size_t>(2 * half), 0.0f);
    g.rate.init(sr, 20.0, 6.0f);
    g.probability.init(sr, 20.0, 0.55f);
    g.length.init(sr, 20.0, 200.0f);
    g.mix.init(sr, 20.0, 0.8f);
    g.character.init(sr, 0.0, 0.0f);
    g.width.init(sr, 0.0, 0.0f);
    g.tone.init(sr, 0.0, 0.0f);
    g.layers.init(sr, 0.0, 0.0f);

    reset(s);
}

void reset(GateState& s) {
    s.chop.phase = 0.0f;
    s.chop.lock = PhaseLock{};
    s.stutter.phase = 0.0f;
    s.stutter.lock = PhaseLock{};
    s.glitch.lock = PhaseLock{};
    s.stutter.left.clear();
    s.stutter.right.clear();
    clearGlitch(s.glitch);
}

void applyParameters(GateState& s, int32_t type, const float* values, bool immediate) {
    switch (type) {
    case kModuleChop:
        s.chop.rate.set(plainValue(type, 0, values), immediate);
        // DIV is the note value while synced; free, the rate alone counts.
        s.chop.division = plainValue(type, 1, values);
        s.chop.width.set(plainValue(type, 2, values), immediate);
        s.chop.shape.set(plainValue(type, 3, values), immediate);
        s.chop.mix.set(plainValue(type, 4, values), immediate);
        break;
    case kModuleStutter:
        // SMOOTH (index 4) has no effect on the sound.
        s.stutter.rate.set(plainValue(type, 0, values), immediate);
        s.stutter.length.set(plainValue(type, 1, values), immediate);
        s.stutter.feedback.set(plainValue(type, 2, values), immediate);
        s.stutter.mix.set(plainValue(type, 3, values), immediate);
        break;
    case kModuleGlitch:
        s.glitch.rate.set(plainValue(type, 0, values), immediate);
        s.glitch.probability.set(plainValue(type, 1, values), immediate);
        s.glitch.length.set(plainValue(type, 2, values), immediate);
        s.glitch.character.set(plainValue(type, 3, values), immediate);
        s.glitch.mix.set(plainValue(type, 4, values), immediate);
        s.glitch.width.set(plainValue(type, 5, values), immediate);
        s.glitch.tone.set(plainValue(type, 6, values), immediate);
        s.glitch.layers.set(plainValue(type, 7, values), immediate);
        break;
    default:
        break;
    }
}

bool process(GateState& s, int32_t type, float* left, float* right, int frames) {
    const float sampleRate = static_cast<float>(s.sampleRate);
    switch (type) {
    case kModuleChop:
        processChop(s.chop, s.clock, sampleRate, left, right, frames);
        return true;
    case kModuleStutter:
        processStutter(s.stutter, s.clock, sampleRate, left, right, frames);
        return true;
    case kModuleGlitch:
        return processGlitch(s.glitch, s.clock, sampleRate, left, right, frames);
    default:
        return false;
    }
}

} // namespace tovik
