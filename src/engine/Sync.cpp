#include "engine/Sync.h"

#include <cmath>

namespace tovik {
namespace {

// Straight values first, then dotted (half as long again), then triplets (two thirds).
constexpr NoteDivision kDivisions[] = {
    {16.0, "4/1"},       {8.0, "2/1"},        {4.0, "1/1"},       {2.0, "1/2"},       {1.0, "1/4"},
    {0.5, "1/8"},        {0.25, "1/16"},      {0.125, "1/32"},    {0.0625, "1/64"},   {24.0, "4/1."},
    {12.0, "2/1."},      {6.0, "1/1."},       {3.0, "1/2."},      {1.5, "1/4."},      {0.75, "1/8."},
    {0.375, "1/16."},    {0.1875, "1/32."},   {0.09375, "1/64."}, {32.0 / 3, "4/1T"}, {16.0 / 3, "2/1T"},
    {8.0 / 3, "1/1T"},   {4.0 / 3, "1/2T"},   {2.0 / 3, "1/4T"},  {1.0 / 3, "1/8T"},  {1.0 / 6, "1/16T"},
    {1.0 / 12, "1/32T"}, {1.0 / 24, "1/64T"},
};

// Chop's six steps, each half the last.
constexpr NoteDivision kChopDivisions[] = {
    {2.0, "1/2"}, {1.0, "1/4"}, {0.5, "1/8"}, {0.25, "1/16"}, {0.125, "1/32"}, {0.0625, "1/64"},
};

// A phase difference folded into [-0.5, 0.5).
double wrapped(double d) {
    return d - std::floor(d + 0.5);
}

double fraction(double x) {
    return x - std::floor(x);
}

// The smallest difference a lock corrects by a glide; anything below is set outright.
constexpr double kSnapCycles = 1e-3;

} // namespace

SyncClock clockFor(const Transport& transport, double sampleRate) {
    SyncClock clock;
    clock.on = transport.sync;
    const bool tempoUsable = transport.tempoKnown && std::isfinite(transport.tempo) && transport.tempo > 0.0;
    // Tempi outside what music uses are a host's placeholder, not a grid to follow.
    clock.tempo = tempoUsable ? std::fmin(std::fmax(transport.tempo, 10.0), 999.0) : kFallbackTempo;
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    clock.quartersPerFrame = clock.tempo / 60.0 / rate;
    clock.locked = transport.sync && tempoUsable && transport.playing && transport.positionKnown &&
                   std::isfinite(transport.position);
    clock.position = clock.locked ? transport.position : 0.0;
    return clock;
}

Transport followHost(const Transport& running, const Transport& reported) {
    // A few of the coarsest steps hosts report positions in, in quarter notes.
    constexpr double kRoundingQuarters = 4.0 / 1920.0;
    const bool continuing = running.playing && reported.playing && running.positionKnown &&
                            reported.positionKnown && running.tempoKnown && reported.tempoKnown &&
                            running.tempo == reported.tempo;
    Transport next = reported;
    if (continuing && std::fabs(reported.position - running.position) < kRoundingQuarters)
        next.position = running.position;
    return next;
}

const NoteDivision& chopDivision(float divPlain) {
    const float rounded = divPlain == divPlain ? std::floor(divPlain + 0.5f) : 0.0f;
    const int index = rounded < 0.0f ? 0 : (rounded > 5.0f ? 5 : static_cast<int>(rounded));
    return kChopDivisions[index];
}

const NoteDivision& nearestDivision(double quarters, double longest) {
    const NoteDivision* best = nullptr;
    const NoteDivision* shortest = &kDivisions[0];
    double bestDistance = 0.0;
    const double target = quarters > 0.0 && std::isfinite(quarters) ? std::log2(quarters) : -100.0;
    for (const NoteDivision& d : kDivisions) {
        if (d.quarters < shortest->quarters) shortest = &d;
        if (longest > 0.0 && d.quarters > longest) continue;
        const double distance = std::fabs(std::log2(d.quarters) - target);
        if (best == nullptr || distance < bestDistance) {
            best = &d;
            bestDistance = distance;
        }
    }
    return best != nullptr ? *best : *shortest;
}

const NoteDivision& divisionForRate(double hz, double tempo) {
    if (!(hz > 0.0) || !std::isfinite(hz)) return nearestDivision(1e9);
    return nearestDivision(tempo / 60.0 / hz);
}

const NoteDivision& divisionForTime(double ms, double tempo, double longestMs) {
    const double longest = longestMs > 0.0 ? longestMs * tempo / 60000.0 : 0.0;
    return nearestDivision(ms * tempo / 60000.0, longest);
}

PhaseRun lockPhase(float phase, PhaseLock& lock, double cycleQuarters, const SyncClock& clock, int frames) {
    const double cycle = cycleQuarters > 0.0 ? cycleQuarters : 1.0;
    const double nominal = clock.quartersPerFrame / cycle; // cycles per frame
    if (!clock.locked || frames <= 0) {
        lock.tracking = false;
        return {phase, static_cast<float>(nominal)};
    }
    // Modules advance the phase before they use it, so the phase a block starts from belongs to
    // the frame before its first. Half a frame ahead of that, frame n plays the phase half a frame
    // after its own position: a cycle starts on the frame nearest its grid line.
    const double before = clock.position - 0.5 * clock.quartersPerFrame;
    const double startTarget = fraction(before / cycle);
    const double blockCycles = nominal * frames;
    const double endTarget = fraction((before + clock.quartersPerFrame * frames) / cycle);

    double start = phase;
    if (!lock.tracking || std::fabs(wrapped(startTarget - phase)) < kSnapCycles) start = startTarget;
    lock.tracking = true;

    const double need = wrapped(endTarget - fraction(start + blockCycles));
    const double limit = 0.5 * blockCycles;
    const double correction = need > limit ? limit : (need < -limit ? -limit : need);
    float startPhase = static_cast<float>(start);
    if (startPhase >= 1.0f) startPhase = 0.0f;
    return {startPhase, static_cast<float>((blockCycles + correction) / frames)};
}

} // namespace tovik
