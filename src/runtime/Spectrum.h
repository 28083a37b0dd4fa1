#pragma once
// A coarse twelve-band spectrum of the processor's output, measured on the audio thread while
// an editor is open (or a diagnostic client asks for it) and published in one block shared by
// every instance of the loaded module.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tovik {

inline constexpr int kSpectrumBands = 12;
inline constexpr int kSpectrumWindow = 64;

struct SpectrumAnalyser {
    double analysisRate = 12000.0; // a 48 kHz host rate taken every fourth frame
    double binFrequencies[kSpectrumBands] = {60.0,  95.0,   150.0,  235.0,  370.0,  580.0,
                                             900.0, 1400.0, 2150.0, 3000.0, 4000.0, 5200.0};
    float buffer[kSpectrumWindow] = {};
    int32_t writeIndex = 0;
    int32_t decimation = 0;
    float magnitudes[kSpectrumBands] = {};
    bool signalPresent = false;

    // Takes every fourth frame of the mono sum; analyses every 64 taken samples.
    void feed(const float* left, const float* right, int frames);
    void analyse();
};

// Shared with outside readers through the module's exports; the layout is fixed.
struct SpectrumBlock {
    float magnitudes[kSpectrumBands];
    uint32_t sequence; // odd while a publication is being written
    uint8_t reserved[4];
    alignas(8) uint64_t publishCount;
    uint8_t signalPresent;
};
static_assert(offsetof(SpectrumBlock, sequence) == 48 && offsetof(SpectrumBlock, publishCount) == 56 &&
                  offsetof(SpectrumBlock, signalPresent) == 64,
              "the block's layout is read by outside clients");

SpectrumBlock& spectrumBlock();
// Live editor views; the editor counts itself in and out.
extern std::atomic<int32_t> openEditorCount;
extern std::atomic<bool> forceAnalysis;

inline bool spectrumWanted() {
    return openEditorCount.load(std::memory_order_relaxed) > 0 ||
           forceAnalysis.load(std::memory_order_relaxed);
}

// Audio thread. With several instances publishing at once, the one that finds the block being
// written skips its publication instead of waiting.
void publishSpectrum(const SpectrumAnalyser& analyser);
uint64_t spectrumPublishCount(const SpectrumBlock* block);

} // namespace tovik
