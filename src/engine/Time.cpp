#include "engine/Time.h"

#include "model/Catalogue.h"

#include <cmath>

namespace tovik {

namespace {

float plain(int32_t type, int index, const float* values) {
    return toPlain(paramDescriptor(type, index), values[index]);
}

// Delay distance in frames: 1 when not finite or below 1, else at most maxD.
float limitDistance(float d, float maxD) {
    if (!std::isfinite(d) || d < 1.0f) return 1.0f;
    return d < maxD ? d : maxD;
}

// ---------------------------------------------------------------------------------------------
// Delay: feedback through a tone filter and a DC blocker; the right channel is longer by SPREAD.

void processDelay(DelayState& s, float sampleRate, float* left, float* right, int frames) {
    const float fb = limitTo(s.feedback.current, 0.0f, 0.92f);
    const float maxD = static_cast<float>(s.left.size - 4);
    const float spread = s.spread;
    for (int n = 0; n < frames; ++n) {
        const float dL = limitDistance(s.time.current * 0.001f * sampleRate, maxD);
        const float dR = limitDistance(dL * spread, maxD);
        const float wetL = s.dcLeft.tick(s.toneLeft.tick(s.left.read(dL)));
        const float wetR = s.dcRight.tick(s.toneRight.tick(s.right.read(dR)));
        s.left.write(wetL * fb + left[n]);
        s.right.write(wetR * fb + right[n]);
        const float mix = s.mix.current;
        left[n] = (1.0f - mix) * left[n] + mix * wetL;
        right[n] = (1.0f - mix) * right[n] + mix * wetR;
        s.time.tick();
        s.feedback.tick();
        s.mix.tick();
    }
}

// ---------------------------------------------------------------------------------------------
// Tape stop: the read head slows to a halt behind the write head, then jumps back and spins up.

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
    for (int n = 0; n < frames; ++n) {
        const float slope = t.direction == 0 ? 1.0f - t.phase : t.phase;
        tape.left.write(left[n]);
        tape.right.write(right[n]);
        float d = t.distance + limitTo(slope, 0.0f, 1.0f);
        t.distance = d < 1.0f ? 1.0f : (d > maxD ? maxD : d);
        const float tapeL = tape.left.read(t.distance);
        const float tapeR = tape.right.read(t.distance);
        const float dep = limitTo(t.depth.current, 0.0f, 1.0f);
        const float c = limitTo(slope, 0.0f, 1.0f);
        const float wetL = dep * tapeL + (1.0f - dep) * left[n];
        const float wetR = dep * tapeR + (1.0f - dep) * right[n];
        left[n] = c * left[n] + (1.0f - c) * wetL;
        right[n] = c * right[n] + (1.0f - c) * wetR;
        t.phase += t.rate.current / sampleRate;
        if (t.phase >= 1.0f) {
            t.phase = 0.0f;
            if (t.direction == 0) {
                // Slowing down starts from the live signal.
                t.direction = 1;
                t.distance = 1.0f;
            } else {
                // Spinning up starts from a point 0.15 to 0.3 s back.
                t.direction = 0;
                t.distance = jump;
            }
        }
        t.rate.tick();
        t.depth.tick();
    }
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
    for (int n = 0; n < frames; ++n) {
        const int seg = limitSegment(r.segmentLength, r.size);
        const float mix = r.mix.current;
        const float feed = r.feed.current;
        if (r.recording) {
            const int i = r.recordCount;
            bufL[i] = clamp4(feed * bufL[i] + left[n]);
            bufR[i] = clamp4(feed * bufR[i] + right[n]);
            // A shortened segment ends a running recording at once.
            if (++r.recordCount >= seg) {
                r.recording = false;
                r.readIndex = seg - 1;
            }
        } else {
            left[n] = mix * bufL[r.readIndex] + (1.0f - mix) * left[n];
            right[n] = mix * bufR[r.readIndex] + (1.0f - mix) * right[n];
            if (--r.readIndex < 0) {
                r.recording = true;
                r.recordCount = 0;
            }
        }
        r.mix.tick();
        r.feed.tick();
    }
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
    for (float& x : r.left) x = 0.0f;
    for (float& x : r.right) x = 0.0f;
    r.recordCount = 0;
    r.readIndex = 0;
    r.recording = true;
}

void applyParameters(TimeState& s, int32_t type, const float* values, bool immediate) {
    switch (type) {
    case kModuleDelay: {
        DelayState& d = s.delay;
        d.time.set(plain(type, 0, values), immediate);
        d.feedback.set(plain(type, 1, values), immediate);
        // Tone and spread apply at once; the coefficient's exp only runs when the tone moved.
        const float tone = plain(type, 2, values);
        if (tone != d.toneLeft.cutoff) d.toneLeft.setCutoff(tone, s.sampleRate);
        if (tone != d.toneRight.cutoff) d.toneRight.setCutoff(tone, s.sampleRate);
        d.mix.set(plain(type, 3, values), immediate);
        d.spread = 1.0f + plain(type, 4, values);
        break;
    }
    case kModuleTapeStop:
        // MIX (index 2) has no effect on the sound.
        s.tapeStop.rate.set(plain(type, 0, values), immediate);
        s.tapeStop.depth.set(plain(type, 1, values), immediate);
        break;
    case kModuleReverse: {
        ReverseState& r = s.reverse;
        const int maxLen = r.size > 32 ? r.size - 2 : 16;
        const double frames = static_cast<double>(plain(type, 0, values)) * s.sampleRate * 0.001;
        int seg = frames < 16.0 ? 16 : (frames > static_cast<double>(maxLen) ? maxLen : static_cast<int>(frames));
        if (seg > maxLen) seg = maxLen;
        r.segmentLength = seg;
        r.mix.set(plain(type, 1, values), immediate);
        r.feed.set(plain(type, 2, values), immediate);
        break;
    }
    default:
        break;
    }
}

bool process(TimeState& s, int32_t type, float* left, float* right, int frames) {
    const float sampleRate = static_cast<float>(s.sampleRate);
    switch (type) {
    case kModuleDelay:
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
