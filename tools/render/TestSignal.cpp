#include "TestSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tovik::render {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// White noise in [-1, 1) that depends only on the frame and a salt, so any frame can be
// computed on its own.
double noiseAt(int64_t n, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u ^ salt;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483648.0 - 1.0;
}

// Two bars of a 120 bpm groove in sixteenth steps: kick, snare, hats and a bass line.
struct DrumPattern {
    static constexpr int kSteps = 32;
    static constexpr const char* kick = "x......xx.....x.x......x.x...x..";
    static constexpr const char* snare = "....x.......x.......x.......x..x";
    static constexpr const char* hat = "x.x.x.x.x.x.x.o.x.x.x.x.x.x.x.o.";
    static constexpr const char* bass = "a..c..d.a..f..d.a..c..d.g..f..c.";
};

double bassFrequency(char note) {
    switch (note) {
    case 'a':
        return 55.0;
    case 'c':
        return 65.41;
    case 'd':
        return 73.42;
    case 'f':
        return 87.31;
    case 'g':
        return 98.0;
    default:
        return 0.0;
    }
}

class SignalSource final : public AudioSource {
  public:
    SignalSource(Signal signal, int rate, double seconds)
        : signal(signal), rate(rate), total(std::max<int64_t>(1, std::llround(seconds * rate))) {}

    int channels() const override { return 2; }
    double sampleRate() const override { return rate; }
    int64_t frames() const override { return total; }
    int64_t read(double* out, int64_t count) override {
        const int64_t n = std::min(count, total - next);
        for (int64_t i = 0; i < n; ++i, ++next)
            frameAt(next, out[2 * i], out[2 * i + 1]);
        return n;
    }
    std::string description() const override {
        char text[96];
        std::snprintf(text, sizeof text, "built-in %s (%d Hz, %.2f s)", signalName(signal), rate,
                      static_cast<double>(total) / rate);
        return text;
    }

  private:
    void frameAt(int64_t n, double& left, double& right) const {
        const double t = static_cast<double>(n) / rate;
        // Short fades keep the edges of the steady signals from clicking.
        const double edge = std::min({1.0, t / 0.005, static_cast<double>(total - n) / rate / 0.005});
        switch (signal) {
        case Signal::Sine:
            left = right = 0.25 * std::sin(kTwoPi * 220.0 * t) * edge;
            return;
        case Signal::Noise:
            left = 0.2 * noiseAt(n, 0x1234567u) * edge;
            right = 0.2 * noiseAt(n, 0x7654321u) * edge;
            return;
        case Signal::Drums:
        case Signal::None:
            drums(n, left, right);
            return;
        }
    }

    // Seconds since the last hit of a voice in the looping pattern, or a negative value.
    static double sinceHit(const char* steps, double loopTime, double stepSeconds, char& which) {
        const int step = static_cast<int>(loopTime / stepSeconds);
        for (int back = 0; back < DrumPattern::kSteps; ++back) {
            const int s = (step - back + DrumPattern::kSteps) % DrumPattern::kSteps;
            if (steps[s] != '.') {
                which = steps[s];
                const double since = loopTime - s * stepSeconds;
                return since >= 0.0 ? since : since + DrumPattern::kSteps * stepSeconds;
            }
        }
        return -1.0;
    }

    void drums(int64_t n, double& left, double& right) const {
        constexpr double step = 0.125; // a sixteenth at 120 bpm
        const double t = static_cast<double>(n) / rate;
        const double loop = std::fmod(t, DrumPattern::kSteps * step);
        // The first loop starts clean: nothing rings over from an earlier one.
        const auto started = [&](double since) { return since >= 0.0 && since <= t; };
        char which = 0;
        double l = 0.0, r = 0.0;

        double since = sinceHit(DrumPattern::kick, loop, step, which);
        if (started(since)) {
            const double phase = kTwoPi * (45.0 * since + 90.0 * (1.0 - std::exp(-30.0 * since)) / 30.0);
            const double v = 0.75 * std::sin(phase) * std::exp(-6.0 * since);
            l += v;
            r += v;
        }
        since = sinceHit(DrumPattern::snare, loop, step, which);
        if (started(since)) {
            const double tone = 0.25 * std::sin(kTwoPi * 185.0 * since) * std::exp(-20.0 * since);
            const double body = std::exp(-14.0 * since);
            l += tone + 0.3 * noiseAt(n, 0xA5A5A5u) * body;
            r += tone + 0.3 * noiseAt(n, 0x5A5A5Au) * body;
        }
        since = sinceHit(DrumPattern::hat, loop, step, which);
        if (started(since)) {
            const double decay = std::exp((which == 'o' ? -10.0 : -55.0) * since);
            const double v = 0.12 * (noiseAt(n, 0xC0FFEEu) - noiseAt(n - 1, 0xC0FFEEu)) * decay;
            l += 0.7 * v;
            r += v;
        }
        since = sinceHit(DrumPattern::bass, loop, step, which);
        if (started(since)) {
            const double f = bassFrequency(which);
            const double attack = std::min(1.0, since / 0.004);
            const double v =
                attack * std::exp(-3.0 * since) *
                (0.22 * std::sin(kTwoPi * f * since) + 0.06 * std::sin(kTwoPi * 2.0 * f * since));
            l += v;
            r += v;
        }
        // Peaks land around -3 dBFS, leaving the chain's drive modules some room.
        left = 0.7 * l;
        right = 0.7 * r;
    }

    Signal signal;
    int rate;
    int64_t total;
    int64_t next = 0;
};

} // namespace

std::unique_ptr<AudioSource> makeTestSignal(Signal signal, int sampleRate, double seconds) {
    return std::make_unique<SignalSource>(signal, sampleRate, seconds);
}

const char* signalName(Signal signal) {
    switch (signal) {
    case Signal::Sine:
        return "sine";
    case Signal::Noise:
        return "noise";
    case Signal::Drums:
        return "drums";
    case Signal::None:
        break;
    }
    return "none";
}

} // namespace tovik::render
