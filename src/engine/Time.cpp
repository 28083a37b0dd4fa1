#include "engine/Time.h"

#include "model/Catalogue.h"

#include <cmath>

namespace tovik {

namespace {

float plain(int32_t type, int index, const float* values) {
    return toPlain(paramDescriptor(type, index), values[index]);
}

// The same per-frame glide as ticking once per frame, for smoothers a loop only reads per block.
void tickFrames(Smoother& s, int frames) {
    Smoother local = s;
    // A settled smoother ticks to the same value, so the rest of the block can be skipped.
    for (int n = 0; n < frames && local.current != local.target; ++n) local.tick();
    s = local;
}

// Delay distance in frames: 1 when not finite or below 1, else at most maxD.
float limitDistance(float d, float maxD) {
    if (!std::isfinite(d) || d < 1.0f) return 1.0f;
    return d < maxD ? d : maxD;
}

// ---------------------------------------------------------------------------------------------
// Delay: feedback through a tone filter and a DC blocker; the right channel is longer by SPREAD.

// Glide is false when TIME and MIX are settled for the block: their values then hold and the
// distances are computed once.
template <bool Glide>
void delayLoop(DelayState& s, float sampleRate, float* left, float* right, int frames) {
    const float fb = limitTo(s.feedback.current, 0.0f, 0.92f);
    const float maxD = static_cast<float>(s.left.size - 4);
    const float spread = s.spread;
    // Everything the loop touches lives in locals (the stores into the lines could otherwise
    // alias the filter and smoother fields), and the two channels share one SIMD register.
    float* lineL = s.left.samples.data();
    float* lineR = s.right.samples.data();
    const int size = s.left.size;
    const float sizeF = static_cast<float>(size);
    int pos = s.left.writePos;
    float posF = static_cast<float>(pos);
    const Lanes toneCoefficient = lanes(s.toneLeft.coefficient, s.toneRight.coefficient);
    Lanes tone = lanes(s.toneLeft.state, s.toneRight.state);
    const Lanes dcPole = lanes(s.dcLeft.pole, s.dcRight.pole);
    Lanes dcX1 = lanes(s.dcLeft.x1, s.dcRight.x1);
    Lanes dcY1 = lanes(s.dcLeft.y1, s.dcRight.y1);
    const Lanes fbLanes = splat(fb);
    const Lanes one = splat(1.0f);
    Smoother time = s.time;
    Smoother mix = s.mix;
    float dL = limitDistance(time.current * 0.001f * sampleRate, maxD);
    float dR = limitDistance(dL * spread, maxD);
    Lanes m = splat(mix.current);
    for (int n = 0; n < frames; ++n) {
        if (Glide) {
            dL = limitDistance(time.current * 0.001f * sampleRate, maxD);
            dR = limitDistance(dL * spread, maxD);
            m = splat(mix.current);
            time.tick();
            mix.tick();
        }
        const Lanes read = DelayLine::interpolate(lineL, DelayLine::locateLimited(size, sizeF, posF, dL), lineR,
                                                  DelayLine::locateLimited(size, sizeF, posF, dR));
        tone += (read - tone) * toneCoefficient;
        const Lanes wet = tone - dcX1 + dcPole * dcY1;
        dcX1 = tone;
        dcY1 = wet;
        const Lanes in = lanes(left[n], right[n]);
        const Lanes back = clamp4(wet * fbLanes + in);
        lineL[pos] = back[0];
        lineR[pos] = back[1];
        ++pos;
        posF += 1.0f;
        if (pos >= size) {
            pos = 0;
            posF = 0.0f;
        }
        const Lanes out = (one - m) * in + m * wet;
        left[n] = out[0];
        right[n] = out[1];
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

void processDelay(DelayState& s, float sampleRate, float* left, float* right, int frames) {
    if (s.time.settled() && s.mix.settled())
        delayLoop<false>(s, sampleRate, left, right, frames);
    else
        delayLoop<true>(s, sampleRate, left, right, frames);
}

// ---------------------------------------------------------------------------------------------
// Tape stop: the read head slows to a halt behind the write head, then jumps back and spins up.

template <bool Glide>
void tapeStopLoop(TapeStopState& t, DelayState& tape, float sampleRate, float maxD, float jump, float* left,
                  float* right, int frames) {
    float* lineL = tape.left.samples.data();
    float* lineR = tape.right.samples.data();
    const int size = tape.left.size;
    const float sizeF = static_cast<float>(size);
    int pos = tape.left.writePos;
    float posF = static_cast<float>(pos);
    float phase = t.phase;
    float distance = t.distance;
    int direction = t.direction;
    Smoother rate = t.rate;
    Smoother depth = t.depth;
    const Lanes one = splat(1.0f);
    float phaseInc = rate.current / sampleRate;
    Lanes dep = splat(limitTo(depth.current, 0.0f, 1.0f));
    for (int n = 0; n < frames; ++n) {
        if (Glide) {
            phaseInc = rate.current / sampleRate;
            dep = splat(limitTo(depth.current, 0.0f, 1.0f));
            rate.tick();
            depth.tick();
        }
        const float slope = direction == 0 ? 1.0f - phase : phase;
        const Lanes in = lanes(left[n], right[n]);
        const Lanes stored = clamp4(in);
        lineL[pos] = stored[0];
        lineR[pos] = stored[1];
        ++pos;
        posF += 1.0f;
        if (pos >= size) {
            pos = 0;
            posF = 0.0f;
        }
        const float c = limitTo(slope, 0.0f, 1.0f);
        const float d = distance + c;
        distance = d < 1.0f ? 1.0f : (d > maxD ? maxD : d);
        // Both channels read at one distance.
        const DelayLine::Tap tap = DelayLine::locateLimited(size, sizeF, posF, distance);
        const Lanes tapeOut = DelayLine::interpolate(lineL, tap, lineR, tap);
        const Lanes wet = dep * tapeOut + (one - dep) * in;
        const Lanes cl = splat(c);
        const Lanes out = cl * in + (one - cl) * wet;
        left[n] = out[0];
        right[n] = out[1];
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
    if (t.rate.settled() && t.depth.settled())
        tapeStopLoop<false>(t, tape, sampleRate, maxD, jump, left, right, frames);
    else
        tapeStopLoop<true>(t, tape, sampleRate, maxD, jump, left, right, frames);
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
        r.segmentLength =
            frames < 16.0 ? 16 : (frames > static_cast<double>(maxLen) ? maxLen : static_cast<int>(frames));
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
