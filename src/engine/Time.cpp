#include "engine/Time.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"

#include <bit>
#include <cmath>

namespace tovik {

namespace {

// The same per-frame glide as ticking once per frame, for smoothers a loop only reads per block.
void tickFrames(Smoother& s, int frames) {
    Smoother local = s;
    // A settled smoother ticks to the same value, so the rest of the block can be skipped.
    for (int n = 0; n < frames && local.current != local.target; ++n)
        local.tick();
    s = local;
}

// Delay distance in frames: 1 when not finite or below 1, else at most maxD.
float limitDistance(float d, float maxD) {
    if (!std::isfinite(d) || d < 1.0f) return 1.0f;
    return d < maxD ? d : maxD;
}

// The delay and tape stop read and write their lines a chunk of frames at a time: first the
// per-frame control values (distances, mix, slope) go into small arrays, then the read
// positions and the interpolated reads of a whole run of frames in loops that vectorise, then
// the recursive part frame by frame. A run only takes frames whose reads cannot touch a sample
// written by an earlier frame of the same run, so the results are those of working frame by
// frame.
constexpr int kChunk = kTapChunk;

// c ? a : b through a bit mask: a plain conditional between two floats keeps a loop from being
// vectorised (the comparison may trap, so the compiler will not turn it into a blend).
inline float pick(bool c, float a, float b) {
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

// clamp4 in a form that vectorises.
inline float guard(float x) {
    return pick(!(x == x), 0.0f, pick(x > 4.0f, 4.0f, pick(x < -4.0f, -4.0f, x)));
}

// DelayLine::locateLimited for a run of frames: frame j reads d[j] frames (already within
// [1, size - 2]) behind the write position w0 + j.
inline void findTaps(int size, int w0, const float* d, int n, TapRun& taps) {
    const float sizeF = static_cast<float>(size);
    for (int j = 0; j < n; ++j) {
        const int w = w0 + j >= size ? w0 + j - size : w0 + j;
        float pos = static_cast<float>(w) - d[j];
        pos = pick(pos < 0.0f, pos + sizeF, pos);
        pos = pick(pos >= sizeF, pos - sizeF, pos);
        const int i = static_cast<int>(pos);
        taps.index[j] = i;
        taps.t[j] = pos - static_cast<float>(i);
    }
}

// Writes clamp4 of a run of values from the write position w on; returns the new position.
inline int writeRun(float* line, int size, int w, const float* values, int n) {
    const int first = size - w < n ? size - w : n;
    for (int j = 0; j < first; ++j)
        line[w + j] = guard(values[j]);
    for (int j = first; j < n; ++j)
        line[j - first] = guard(values[j]);
    return w + n >= size ? w + n - size : w + n;
}

// ---------------------------------------------------------------------------------------------
// Delay: feedback through a tone filter and a DC blocker; the right channel is longer by SPREAD.

TOVIK_WIDE void processDelay(DelayState& s, float sampleRate, float* left, float* right, int frames) {
    const float fb = limitTo(s.feedback.current, 0.0f, 0.92f);
    const float maxD = static_cast<float>(s.left.size - 4);
    const float spread = s.spread;
    // Everything the loop touches lives in locals (the stores into the lines could otherwise
    // alias the filter and smoother fields), and the two channels share one SIMD register.
    float* lineL = s.left.samples.data();
    float* lineR = s.right.samples.data();
    const int size = s.left.size;
    int pos = s.left.writePos;
    const Lanes toneCoefficient = lanes(s.toneLeft.coefficient, s.toneRight.coefficient);
    Lanes tone = lanes(s.toneLeft.state, s.toneRight.state);
    const Lanes dcPole = lanes(s.dcLeft.pole, s.dcRight.pole);
    Lanes dcX1 = lanes(s.dcLeft.x1, s.dcRight.x1);
    Lanes dcY1 = lanes(s.dcLeft.y1, s.dcRight.y1);
    Smoother time = s.time;
    Smoother mix = s.mix;
    // TIME and MIX glide per frame; once both are settled their values hold for the block.
    const bool glide = !(time.settled() && mix.settled());
    alignas(32) float dL[kChunk], dR[kChunk], m[kChunk], readL[kChunk], readR[kChunk];
    alignas(32) float wetL[kChunk], wetR[kChunk], backL[kChunk], backR[kChunk];
    // Held distances beyond a chunk make every chunk one run.
    bool heldFar = false;
    if (!glide) {
        const float heldL = limitDistance(time.current * 0.001f * sampleRate, maxD);
        const float heldR = limitDistance(heldL * spread, maxD);
        for (int j = 0; j < kChunk; ++j) {
            dL[j] = heldL;
            dR[j] = heldR;
            m[j] = mix.current;
        }
        heldFar = heldL >= static_cast<float>(kChunk + 2) && heldR >= static_cast<float>(kChunk + 2);
    }
    TapRun tapsL;
    TapRun tapsR;
    for (int done = 0; done < frames;) {
        const int count = frames - done < kChunk ? frames - done : kChunk;
        if (glide) {
            for (int j = 0; j < count; ++j) {
                dL[j] = limitDistance(time.current * 0.001f * sampleRate, maxD);
                dR[j] = limitDistance(dL[j] * spread, maxD);
                m[j] = mix.current;
                time.tick();
                mix.tick();
            }
        }
        for (int j = 0; j < count;) {
            // The reads of a run may not reach what the run writes: every distance must exceed
            // the frame's place in the run by 3 (the interpolation reaches two samples ahead).
            int run = 0;
            if (heldFar) {
                run = count;
            } else {
                while (j + run < count && dL[j + run] >= static_cast<float>(run + 3) &&
                       dR[j + run] >= static_cast<float>(run + 3))
                    ++run;
                run = run > 0 ? run : 1;
            }
            findTaps(size, pos, dL + j, run, tapsL);
            findTaps(size, pos, dR + j, run, tapsR);
            readTapRun(lineL, size, tapsL, run, readL);
            readTapRun(lineR, size, tapsR, run, readR);
            float* l = left + done + j;
            float* r = right + done + j;
            // Only the filters recurse frame by frame; what goes back into the lines and out
            // of the module follows from their output in loops that vectorise.
            for (int k = 0; k < run; ++k) {
                const Lanes read = lanes(readL[k], readR[k]);
                tone += (read - tone) * toneCoefficient;
                const Lanes wet = tone - dcX1 + dcPole * dcY1;
                dcX1 = tone;
                dcY1 = wet;
                wetL[k] = wet[0];
                wetR[k] = wet[1];
            }
            for (int k = 0; k < run; ++k) {
                backL[k] = wetL[k] * fb + l[k];
                backR[k] = wetR[k] * fb + r[k];
            }
            writeRun(lineL, size, pos, backL, run);
            pos = writeRun(lineR, size, pos, backR, run);
            for (int k = 0; k < run; ++k) {
                const float mk = m[j + k];
                l[k] = (1.0f - mk) * l[k] + mk * wetL[k];
                r[k] = (1.0f - mk) * r[k] + mk * wetR[k];
            }
            j += run;
        }
        done += count;
    }
    s.left.writePos = pos;
    s.right.writePos = pos;
    s.toneLeft.state = tone[0];
    s.toneRight.state = tone[1];
    s.dcLeft.x1 = dcX1[0];
    s.dcRight.x1 = dcX1[1];
    s.dcLeft.y1 = dcY1[0];
    s.dcRight.y1 = dcY1[1];
    s.time = time;
    s.mix = mix;
    // Feedback is held for the block, so its glide runs on its own.
    tickFrames(s.feedback, frames);
}

// ---------------------------------------------------------------------------------------------
// Tape stop: the read head slows to a halt behind the write head, then jumps back and spins up.

TOVIK_WIDE void tapeStopLoop(TapeStopState& t, DelayState& tape, float sampleRate, float maxD, float jump,
                             float* left, float* right, int frames) {
    float* lineL = tape.left.samples.data();
    float* lineR = tape.right.samples.data();
    const int size = tape.left.size;
    const float sizeF = static_cast<float>(size);
    int pos = tape.left.writePos;
    float phase = t.phase;
    float distance = t.distance;
    int direction = t.direction;
    Smoother rate = t.rate;
    Smoother depth = t.depth;
    // RATE and DEPTH glide per frame; once both are settled their values hold for the block.
    const bool glide = !(rate.settled() && depth.settled());
    float phaseInc = rate.current / sampleRate;
    float depHeld = limitTo(depth.current, 0.0f, 1.0f);
    alignas(32) float c[kChunk], dist[kChunk], dep[kChunk], tapeL[kChunk], tapeR[kChunk];
    TapRun taps;
    for (int done = 0; done < frames;) {
        const int count = frames - done < kChunk ? frames - done : kChunk;
        // The read head's path does not depend on the audio: it is worked out first.
        float shortest = maxD;
        float longest = 1.0f;
        bool readFirst = true;
        for (int j = 0; j < count; ++j) {
            if (glide) {
                phaseInc = rate.current / sampleRate;
                depHeld = limitTo(depth.current, 0.0f, 1.0f);
                rate.tick();
                depth.tick();
            }
            dep[j] = depHeld;
            const float slope = direction == 0 ? 1.0f - phase : phase;
            const float cj = limitTo(slope, 0.0f, 1.0f);
            const float d = distance + cj;
            distance = d < 1.0f ? 1.0f : (d > maxD ? maxD : d);
            c[j] = cj;
            dist[j] = distance;
            shortest = distance < shortest ? distance : shortest;
            longest = distance > longest ? distance : longest;
            // Frame j reads from the position after its own write, so its reads stay clear of
            // the chunk's writes when the distance exceeds its place in the chunk by 4.
            readFirst = readFirst && distance >= static_cast<float>(j + 4);
            phase += phaseInc;
            if (phase >= 1.0f) {
                phase = 0.0f;
                if (direction == 0) {
                    // Slowing down starts from the live signal.
                    direction = 1;
                    distance = 1.0f;
                } else {
                    // Spinning up starts from a point 0.15 to 0.3 s back.
                    direction = 0;
                    distance = jump;
                }
            }
        }
        float* l = left + done;
        float* r = right + done;
        // Each frame writes before it reads. Writing the whole chunk first is the same while no
        // read reaches a later frame's write: at least 3 frames back and clear of the oldest
        // samples, which the chunk overwrites. Reading the whole chunk first is the same while
        // no read reaches back into the chunk.
        const bool writeFirst = shortest >= 3.0f && longest <= static_cast<float>(size - count - 2);
        const int after = pos + 1 >= size ? 0 : pos + 1; // write position after the first frame
        if (readFirst || writeFirst) {
            int end = pos;
            if (writeFirst) {
                writeRun(lineL, size, pos, l, count);
                end = writeRun(lineR, size, pos, r, count);
            }
            findTaps(size, after, dist, count, taps);
            // The tape's read head moves at another speed than the write head.
            readTapRun(lineL, size, taps, count, tapeL, false);
            readTapRun(lineR, size, taps, count, tapeR, false);
            if (!writeFirst) {
                writeRun(lineL, size, pos, l, count);
                end = writeRun(lineR, size, pos, r, count);
            }
            pos = end;
        } else {
            for (int j = 0; j < count; ++j) {
                lineL[pos] = guard(l[j]);
                lineR[pos] = guard(r[j]);
                pos = pos + 1 >= size ? 0 : pos + 1;
                // Both channels read at one distance.
                const DelayLine::Tap tap =
                    DelayLine::locateLimited(size, sizeF, static_cast<float>(pos), dist[j]);
                tapeL[j] = DelayLine::interpolate(lineL, tap);
                tapeR[j] = DelayLine::interpolate(lineR, tap);
            }
        }
        for (int j = 0; j < count; ++j) {
            const float wetL = dep[j] * tapeL[j] + (1.0f - dep[j]) * l[j];
            const float wetR = dep[j] * tapeR[j] + (1.0f - dep[j]) * r[j];
            l[j] = c[j] * l[j] + (1.0f - c[j]) * wetL;
            r[j] = c[j] * r[j] + (1.0f - c[j]) * wetR;
        }
        done += count;
    }
    tape.left.writePos = pos;
    tape.right.writePos = pos;
    t.phase = phase;
    t.distance = distance;
    t.direction = direction;
    t.rate = rate;
    t.depth = depth;
}

bool processTapeStop(TapeStopState& t, DelayState& tape, float sampleRate, float* left, float* right,
                     int frames) {
    const float maxD = static_cast<float>(tape.left.size - 4);
    if (maxD < 16.0f) return false;
    const float depthHeld = limitTo(t.depth.current, 0.0f, 1.0f);
    float jump = (depthHeld * 0.3f + 0.3f) * 0.5f * sampleRate + 8.0f;
    if (!std::isfinite(jump) || jump < 8.0f)
        jump = 8.0f;
    else if (jump > maxD)
        jump = maxD;
    if (!t.started) {
        t.started = true;
        t.phase = 0.0f;
        t.distance = 1.0f;
        t.direction = 0;
    }
    tapeStopLoop(t, tape, sampleRate, maxD, jump, left, right, frames);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reverse: record a segment (output dry), then play it backwards (output mixed), alternately.

int limitSegment(int seg, int size) {
    if (seg < 16) seg = 16;
    return seg > size - 2 ? size - 2 : seg;
}

bool processReverse(ReverseState& r, float* left, float* right, int frames) {
    if (r.size < 64) return false;
    float* bufL = r.left.data();
    float* bufR = r.right.data();
    const int seg = limitSegment(r.segmentLength, r.size);
    int recordCount = r.recordCount;
    int readIndex = r.readIndex;
    bool recording = r.recording;
    Smoother mix = r.mix;
    Smoother feed = r.feed;
    for (int n = 0; n < frames; ++n) {
        if (recording) {
            const float f = feed.current;
            bufL[recordCount] = clamp4(f * bufL[recordCount] + left[n]);
            bufR[recordCount] = clamp4(f * bufR[recordCount] + right[n]);
            // A shortened segment ends a running recording at once.
            if (++recordCount >= seg) {
                recording = false;
                readIndex = seg - 1;
            }
        } else {
            const float m = mix.current;
            left[n] = m * bufL[readIndex] + (1.0f - m) * left[n];
            right[n] = m * bufR[readIndex] + (1.0f - m) * right[n];
            if (--readIndex < 0) {
                recording = true;
                recordCount = 0;
            }
        }
        mix.tick();
        feed.tick();
    }
    r.recordCount = recordCount;
    r.readIndex = readIndex;
    r.recording = recording;
    r.mix = mix;
    r.feed = feed;
    return true;
}

} // namespace

void prepare(TimeState& s, double sampleRate) {
    s.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double sr = s.sampleRate;

    DelayState& d = s.delay;
    d.left.allocate(sr, 1.6);
    d.right.allocate(sr, 1.6);
    d.toneLeft.setCutoff(4000.0f, sr);
    d.toneRight.setCutoff(4000.0f, sr);
    d.dcLeft.setSampleRate(sr);
    d.dcRight.setSampleRate(sr);
    d.time.init(sr, 60.0, 250.0f);
    d.freeTime = 250.0f;
    d.feedback.init(sr, 30.0, 0.45f);
    d.mix.init(sr, 30.0, 0.45f);

    s.tapeStop.rate.init(sr, 40.0, 0.5f);
    s.tapeStop.depth.init(sr, 40.0, 0.8f);

    ReverseState& r = s.reverse;
    const long long size = 8 + static_cast<long long>(1.3 * sr);
    r.size = static_cast<int>(size);
    r.left.assign(static_cast<size_t>(size), 0.0f);
    r.right.assign(static_cast<size_t>(size), 0.0f);
    r.segmentLength = static_cast<int>(0.3 * sr);
    r.mix.init(sr, 40.0, 0.8f);
    r.feed.init(sr, 40.0, 0.3f);

    reset(s);
}

void reset(TimeState& s) {
    DelayState& d = s.delay;
    d.left.clear();
    d.right.clear();
    d.toneLeft.state = 0.0f;
    d.toneRight.state = 0.0f;
    d.dcLeft.clear();
    d.dcRight.clear();

    // The distance is set again when the tape starts.
    s.tapeStop.started = false;
    s.tapeStop.phase = 0.0f;
    s.tapeStop.direction = 0;

    ReverseState& r = s.reverse;
    for (float& x : r.left)
        x = 0.0f;
    for (float& x : r.right)
        x = 0.0f;
    r.recordCount = 0;
    r.readIndex = 0;
    r.recording = true;
}

void applyParameters(TimeState& s, int32_t type, const float* values, bool immediate) {
    switch (type) {
    case kModuleDelay: {
        DelayState& d = s.delay;
        d.freeTime = plainValue(type, 0, values);
        d.time.set(d.freeTime, immediate);
        d.feedback.set(plainValue(type, 1, values), immediate);
        // Tone and spread apply at once; the coefficient's exp only runs when the tone moved.
        const float tone = plainValue(type, 2, values);
        if (tone != d.toneLeft.cutoff) d.toneLeft.setCutoff(tone, s.sampleRate);
        if (tone != d.toneRight.cutoff) d.toneRight.setCutoff(tone, s.sampleRate);
        d.mix.set(plainValue(type, 3, values), immediate);
        d.spread = 1.0f + plainValue(type, 4, values);
        break;
    }
    case kModuleTapeStop:
        // MIX (index 2) has no effect on the sound.
        s.tapeStop.rate.set(plainValue(type, 0, values), immediate);
        s.tapeStop.depth.set(plainValue(type, 1, values), immediate);
        break;
    case kModuleReverse: {
        ReverseState& r = s.reverse;
        const int maxLen = r.size > 32 ? r.size - 2 : 16;
        const double frames = static_cast<double>(plainValue(type, 0, values)) * s.sampleRate * 0.001;
        r.segmentLength =
            frames < 16.0 ? 16 : (frames > static_cast<double>(maxLen) ? maxLen : static_cast<int>(frames));
        r.mix.set(plainValue(type, 1, values), immediate);
        r.feed.set(plainValue(type, 2, values), immediate);
        break;
    }
    default:
        break;
    }
}

bool process(TimeState& s, int32_t type, float* left, float* right, int frames) {
    const float sampleRate = static_cast<float>(s.sampleRate);
    switch (type) {
    case kModuleDelay: {
        // Synced, TIME glides (by its own smoother, so tempo changes pass without clicks)
        // to the note value nearest the slot's time that the lines can hold; free, to that time.
        DelayState& d = s.delay;
        float target = d.freeTime;
        if (s.clock.on) {
            const double longestMs = (d.left.size - 4) * 1000.0 / s.sampleRate;
            const NoteDivision& note = divisionForTime(d.freeTime, s.clock.tempo, longestMs);
            target = static_cast<float>(divisionMs(note, s.clock.tempo));
        }
        d.time.target = target;
    }
        processDelay(s.delay, sampleRate, left, right, frames);
        return true;
    case kModuleTapeStop:
        return processTapeStop(s.tapeStop, s.delay, sampleRate, left, right, frames);
    case kModuleReverse:
        return processReverse(s.reverse, left, right, frames);
    default:
        return false;
    }
}

} // namespace tovik
