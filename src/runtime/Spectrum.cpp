/*
 * Measures twelve bands of the output with one Goertzel filter per band. Each window holds 64
 * samples taken every fourth frame, and the levels are smoothed into 0..1 magnitudes. feed fills
 * the window and calls analyse when it is full; publishSpectrum copies the result into one block
 * shared under a sequence counter.
 */
#include "runtime/Spectrum.h"

#include <cmath>

namespace tovik {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSilenceLevel = 0.00001f;

SpectrumBlock sharedBlock{};

template <typename T> std::atomic_ref<T> shared(T& field) {
    return std::atomic_ref<T>(field);
}

} // namespace

std::atomic<int32_t> openEditorCount{0};
std::atomic<bool> forceAnalysis{false};

SpectrumBlock& spectrumBlock() {
    return sharedBlock;
}

void SpectrumAnalyser::feed(const float* left, const float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (decimation != 0) {
            --decimation;
            continue;
        }
        // After each frame that is taken, the next three are skipped.
        decimation = 3;
        float mono = 0.0f;
        if (left != nullptr && right != nullptr)
            mono = (left[i] + right[i]) * 0.5f;
        else if (left != nullptr)
            mono = left[i];
        else if (right != nullptr)
            mono = right[i];
        buffer[writeIndex] = mono;
        if (++writeIndex == kSpectrumWindow) {
            analyse();
            writeIndex = 0;
        }
    }
}

void SpectrumAnalyser::analyse() {
    float sum = 0.0f;
    for (float s : buffer)
        sum += s;
    // Subtracting the window's mean keeps a DC offset out of the low bands.
    const float mean = sum * (1.0f / kSpectrumWindow);

    float levels[kSpectrumBands];
    float peak = 1e-9f;
    for (int k = 0; k < kSpectrumBands; ++k) {
        const double coeff = 2.0 * std::cos(kTwoPi * binFrequencies[k] / analysisRate);
        double a = 0.0, b = 0.0;
        for (float sample : buffer) {
            const double x = static_cast<double>(sample - mean);
            const double s = x + coeff * a - b;
            b = a;
            a = s;
        }
        // This is the squared magnitude at the band's frequency. Rounding can make it slightly
        // negative, hence the clamp.
        double power = b * b + a * a - coeff * a * b;
        if (power < 0.0) power = 0.0;
        levels[k] = static_cast<float>(std::sqrt(power));
        if (levels[k] > peak) peak = levels[k];
    }
    const float scale = 1.0f / (peak + 1e-9f);
    for (int k = 0; k < kSpectrumBands; ++k) {
        // Each level is scaled to the loudest band and then square-rooted to lift quiet bands: a
        // band at a quarter of the peak shows 0.5.
        const float target = std::sqrt(levels[k] * scale);
        float m = magnitudes[k];
        // Magnitudes rise fast and fall slowly: a rise moves 0.55 of the gap to the target, a fall
        // moves 0.12.
        m += (target - m) * (target > m ? 0.55f : 0.12f);
        magnitudes[k] = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
    }
    signalPresent = peak > kSilenceLevel;
}

void publishSpectrum(const SpectrumAnalyser& analyser) {
    SpectrumBlock& block = sharedBlock;
    auto sequence = shared(block.sequence);
    uint32_t s = sequence.load(std::memory_order_relaxed);
    // An odd sequence, or a lost race for it, means another instance is writing, so this
    // publication is dropped rather than waiting.
    if ((s & 1u) != 0 || !sequence.compare_exchange_strong(s, s + 1, std::memory_order_acquire)) return;
    std::atomic_thread_fence(std::memory_order_release);
    for (int k = 0; k < kSpectrumBands; ++k)
        shared(block.magnitudes[k]).store(analyser.magnitudes[k], std::memory_order_relaxed);
    shared(block.signalPresent).store(analyser.signalPresent ? 1 : 0, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
    shared(block.publishCount).fetch_add(1, std::memory_order_release);
}

uint64_t spectrumPublishCount(const SpectrumBlock* block) {
    if (block == nullptr) return 0;
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(block->publishCount))
        .load(std::memory_order_acquire);
}

} // namespace tovik
