#pragma once
// What a golden render keeps of its output: the RMS and the peak of every window of each channel.
//
// Why not a hash of the samples: the engine is deterministic on one build, but optimisation work
// may reorder float arithmetic (wider vectors, fused loops), which moves samples by a few units
// in the last place. In feedback paths (delays, reverb, comb) those differences add up like a
// random walk, to about sqrt(frames) * 6e-8, some 1e-5 of full scale after two seconds. A hash
// of exact or quantised samples would fail on such a build although nobody could hear a
// difference (a sample near a quantisation step flips either way). Window statistics compared
// with a relative tolerance of 1e-4 (under 0.001 dB) absorb that, while anything that changes
// the sound (another module, a value mapped differently, a chain generated differently, a
// state read wrongly) moves the RMS of many windows by percents, not by 1e-4.

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tovik::golden {

inline constexpr int kWindowFrames = 1024;
inline constexpr double kRelativeTolerance = 1e-4;
// Near-silent windows (tails, muted passages) are compared on this absolute scale instead.
inline constexpr double kAbsoluteTolerance = 1e-6;

struct Fingerprint {
    // Per window: RMS left, peak left, RMS right, peak right.
    std::vector<std::array<double, 4>> windows;
};

Fingerprint fingerprintOf(const std::vector<float>& left, const std::vector<float>& right);

// Empty when a and b agree within the tolerance; otherwise where and how they differ first.
std::string compare(const Fingerprint& expected, const Fingerprint& actual);

// The renders file: "render <name>" lines, each followed by one line of four numbers a window.
using FingerprintSet = std::map<std::string, Fingerprint>;
bool readFingerprints(const std::string& path, FingerprintSet& set);
bool writeFingerprints(const std::string& path, const FingerprintSet& set);

} // namespace tovik::golden
