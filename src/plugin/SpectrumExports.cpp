// Diagnostic exports: an outside client in the host process finds the shared spectrum block,
// sees how often it was published and how many editors are open, and can force the analysis on.

#include "runtime/Spectrum.h"

#define TOVIK_EXPORT extern "C" __attribute__((visibility("default")))

TOVIK_EXPORT void TovikDicewrightForceSpectrumAnalysis(int32_t enable) {
    tovik::forceAnalysis.store(enable != 0, std::memory_order_relaxed);
}

TOVIK_EXPORT int32_t TovikDicewrightSpectrumEditorCount() {
    return tovik::openEditorCount.load(std::memory_order_relaxed);
}

TOVIK_EXPORT uint64_t TovikDicewrightSpectrumPublishCount(const tovik::SpectrumBlock* block) {
    return tovik::spectrumPublishCount(block);
}

TOVIK_EXPORT tovik::SpectrumBlock* TovikDicewrightSpectrumPublisher() {
    return &tovik::spectrumBlock();
}
