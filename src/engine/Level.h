#pragma once
// The output leveller: after the wet/dry mix, a gain that brings the output's short-term
// loudness to the input's, then a ceiling no output sample passes.
//
// Loudness is the mean square of both sides over a window of kWindowParts parts of kPartMs
// each, for the input and for the mixed output alike; the gain is the square root of their
// ratio, limited to +-24 dB and moved to each new value by a straight ramp over one part. The
// window has a finite length, so a step in the chain's loudness has fully left it after one
// window, up or down (a one-pole average in the power domain takes several times as long to
// come down from a loud draw); its parts weigh in as a triangle, so that a hit the chain delays
// a little does not swing the ratio as it enters or leaves. Input and output go through the
// same window, so drum hits move both sums together and the gain stays put.
//
// The ceiling has no look-ahead: a gain reduction that follows each frame's peak at once and
// recovers with a slow release. A steady tone over the ceiling therefore sees a nearly constant
// gain (little distortion), and nothing has to be delayed, so the plug-in's latency stays 0.
//
// Turning it off ramps the gain back to 1 and the ceiling out; once both are done the stage is
// idle and the caller skips it, so the output is exactly what it was without it.

namespace tovik {

struct Level {
    static constexpr int kWindowParts = 16;
    static constexpr int kEdgeParts = 8; // parts over which the weights ramp at each end
    // The sum of the weights.
    static constexpr double kWindowWeight = kEdgeParts * (kWindowParts - kEdgeParts + 1);
    static constexpr double kPartMs = 20.0;
    static constexpr double kHoldMs = 20.0;
    static constexpr double kReleaseMs = 80.0;
    static constexpr float kCeiling = 0.96605f;   // -0.3 dBFS
    static constexpr float kMaxGain = 15.848932f; // +24 dB
    static constexpr float kMinGain = 0.0630957f; // -24 dB
    static constexpr int kCeilingRun = 256;       // frames per pass of the ceiling
    static constexpr double kMostMadeUp = 0.25;   // the ceiling's loss is made up to 6 dB
    static constexpr double kQuietPower = 1.0e-7; // -70 dBFS mean square per side

    // Settings, from prepare.
    int partFrames = 882;
    int holdFrames = 960;   // the ceiling holds a reduction this long before it recovers
    float keep = 0.0f;      // share of the ceiling's reduction left after one frame of recovery
    float blendStep = 0.0f; // per-frame step of the ceiling's fade in and out

    // State.
    bool enabled = false;
    double inPart = 0.0;     // sums of squares of the part being filled
    double outPart = 0.0;    // the chain's output, before the gain
    double gainedPart = 0.0; // after the gain
    double finalPart = 0.0;  // after the ceiling
    int partFill = 0;
    double inParts[kWindowParts] = {};
    double outParts[kWindowParts] = {};
    double gainedParts[kWindowParts] = {};
    double finalParts[kWindowParts] = {};
    int nextPart = 0;
    float gain = 1.0f;
    float gainTarget = 1.0f;
    float gainStep = 0.0f;
    int rampLeft = 0;
    // The ceiling's gain is 1 - cut. Kept as the cut, which shrinks by a factor each frame as
    // it recovers: a gain stepped toward 1 stalls short of it once a step falls below rounding.
    float cut = 0.0f;
    int holdLeft = 0;
    float blend = 0.0f; // how far the ceiling is in: 0 out, 1 fully in

    // Main thread, before processing: derives the settings from the rate and clears the state.
    void prepare(double sampleRate);
    void reset();

    // Audio thread. Turning on from idle starts the measurement afresh.
    void setEnabled(bool on);
    // False once turned off and fully ramped out: the output is the input, so callers skip it.
    bool engaged() const { return enabled || rampLeft > 0 || gain != 1.0f || blend > 0.0f; }

    // Levels the mixed output l, r in place against the dry input dryL, dryR.
    void process(float* l, float* r, const float* dryL, const float* dryR, int frames);

  private:
    void endPart();
    // False when it left the frames as they were.
    // start and step: the gain applyGain used on these frames (frame i had start + step * i).
    bool runCeiling(float* l, float* r, int frames, float peak, float start, float step);
    // One frame of the ceiling's envelope: needed is the cut that frame asks for.
    void stepCut(float needed);
};

} // namespace tovik
