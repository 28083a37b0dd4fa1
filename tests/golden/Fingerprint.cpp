/*
 * Reduces a stereo render to the RMS and peak of each fixed-size window, compares two such
 * fingerprints window by window under a mixed relative and absolute tolerance, and keeps named
 * fingerprints in a text file. The output of fingerprintOf is what compare takes on both sides,
 * and readFingerprints and writeFingerprints share one format: a "render <name>" line, then four
 * numbers per window line. Nine significant digits are written, far finer than the 1e-4 tolerance,
 * so a written and re-read set compares as its source.
 */
#include "Fingerprint.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tovik::golden {

Fingerprint fingerprintOf(const std::vector<float>& left, const std::vector<float>& right) {
    Fingerprint f;
    // Only frames both channels have are used; 2500 frames give windows of 1024, 1024 and 452, and
    // empty input gives no windows.
    const size_t frames = std::min(left.size(), right.size());
    for (size_t start = 0; start < frames; start += kWindowFrames) {
        const size_t end = std::min(frames, start + kWindowFrames);
        std::array<double, 4> w{};
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& x = c == 0 ? left : right;
            double sum = 0.0, peak = 0.0;
            for (size_t i = start; i < end; ++i) {
                const double v = x[i];
                sum += v * v;
                peak = std::max(peak, std::fabs(v));
            }
            // Each window is divided by its own length, so a short last window is not diluted.
            w[static_cast<size_t>(2 * c)] = std::sqrt(sum / static_cast<double>(end - start));
            w[static_cast<size_t>(2 * c + 1)] = peak;
        }
        f.windows.push_back(w);
    }
    return f;
}

std::string compare(const Fingerprint& expected, const Fingerprint& actual) {
    // A differing window count is reported before any value.
    if (expected.windows.size() != actual.windows.size())
        return "window count " + std::to_string(actual.windows.size()) + ", expected " +
               std::to_string(expected.windows.size());
    static const char* const names[] = {"RMS left", "peak left", "RMS right", "peak right"};
    for (size_t i = 0; i < expected.windows.size(); ++i)
        for (size_t k = 0; k < 4; ++k) {
            const double a = expected.windows[i][k], b = actual.windows[i][k];
            // For a = 0.5 the allowance is 5e-5 + 1e-6; near silence the absolute term dominates.
            const double allowed =
                kRelativeTolerance * std::max(std::fabs(a), std::fabs(b)) + kAbsoluteTolerance;
            // Written as a negated test so a NaN on either side counts as a mismatch.
            if (!(std::fabs(a - b) <= allowed)) {
                std::ostringstream out;
                out.precision(9);
                out << names[k] << " of window " << i << " (from frame " << i * kWindowFrames << ") is " << b
                    << ", expected " << a;
                return out.str();
            }
        }
    return {};
}

bool readFingerprints(const std::string& path, FingerprintSet& set) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    Fingerprint* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("render ", 0) == 0) {
            // operator[] makes the entry if needed, so a repeated render name appends windows to
            // the existing one.
            current = &set[line.substr(7)];
            continue;
        }
        // Numbers before any render line, or a line with fewer than four numbers, fail the read;
        // extra numbers on a line are ignored.
        if (current == nullptr) return false;
        std::istringstream values(line);
        std::array<double, 4> w{};
        for (double& v : w)
            if (!(values >> v)) return false;
        current->windows.push_back(w);
    }
    // A readable file that leaves the set empty is still a failure.
    return !set.empty();
}

bool writeFingerprints(const std::string& path, const FingerprintSet& set) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "# Golden renders: RMS and peak of left and right in windows of %d frames.\n",
                 kWindowFrames);
    std::fprintf(out, "# Written by dicewright-golden-gen; tests/golden/README.md says when to rewrite.\n");
    for (const auto& [name, f] : set) {
        std::fprintf(out, "render %s\n", name.c_str());
        for (const auto& w : f.windows)
            std::fprintf(out, "%.9g %.9g %.9g %.9g\n", w[0], w[1], w[2], w[3]);
    }
    // fclose's result also catches errors surfacing only when buffered output is flushed.
    return std::fclose(out) == 0;
}

} // namespace tovik::golden
