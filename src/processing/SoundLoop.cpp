// A block of audio: the input tamed into the work buffers chunk by chunk, the chain(s) over it
// with the notes drawing at their frames, the dry/wet mix, LEVEL, the spectrum feed and the
// output. Nothing here allocates, locks or waits.

#include "processing/SampleRuns.h"
#include "processing/SoundProcessor.h"

#include <algorithm>
#include <cstring>

namespace tovik {
namespace {

constexpr float kSilentWet = 0.00001f;

} // namespace

bool SoundProcessor::canProcess() const {
    return prepared && !left.empty() && !right.empty() && !dryLeft.empty() && !dryRight.empty();
}

template <typename Sample>
uint64_t SoundProcessor::process(const Sample* inL, const Sample* inR, bool hasInput,
                                 Sample* const* outChannels, int32_t outCount, int32_t frames,
                                 bool realtime) {
    const int32_t capacity = static_cast<int32_t>(
        std::min(std::min(left.size(), right.size()), std::min(dryLeft.size(), dryRight.size())));
    const bool feedSpectrum = realtime && spectrumWanted();
    // Without an input there is nothing to run the chain on, so its tails stop too.
    const bool run = !bypass && hasInput;
    float* l = left.data();
    float* r = right.data();
    float* dl = run ? dryLeft.data() : nullptr;
    float* dr = run ? dryRight.data() : nullptr;
    // Bit c set while every sample written to output channel c so far is zero.
    uint64_t silent = ~uint64_t(0);

    // Bypassed stereo with no analyser to feed: the tamed input goes straight to the output,
    // just as the mix with a wet amount of 0 gives it back.
    const bool direct = bypass && !feedSpectrum && outCount == 2;
    // Level works on the mixed sides in the work buffers, which are then written out as they are.
    level.setEnabled(extras.level);
    const bool levelled = run && level.engaged();

    for (int32_t p = 0; p < frames;) {
        const int32_t n = frames - p < capacity ? frames - p : capacity;
        if (direct) {
            mixSmoother.current += (mixSmoother.target - mixSmoother.current) * mixSmoother.coefficient;
            for (int32_t c = 0; c < 2; ++c) {
                Sample* dst = outChannels[c];
                const Sample* src = c == 0 ? inL : inR;
                if (dst == nullptr) continue;
                if (src == nullptr)
                    std::memset(dst + p, 0, static_cast<size_t>(n) * sizeof(Sample));
                else if (runs::copyTamed(dst + p, src + p, n) != 0)
                    silent &= ~(uint64_t(1) << c);
            }
            p += n;
            continue;
        }
        if (run && inL != nullptr && inR != nullptr) {
            runs::readStereo(inL + p, inR + p, l, r, dl, dr, n);
        } else {
            runs::readInput(inL != nullptr ? inL + p : nullptr, l, dl, n);
            runs::readInput(inR != nullptr ? inR + p : nullptr, r, dr, n);
        }
        if (run) runEngine(l, r, p, n);
        if (feedSpectrum) {
            spectrum.feed(l, r, n);
            publishSpectrum(spectrum);
        }

        mixSmoother.current += (mixSmoother.target - mixSmoother.current) * mixSmoother.coefficient;
        float wet;
        if (bypass || (mixSmoother.target <= 0.0f && mixSmoother.current < kSilentWet))
            wet = 0.0f;
        else
            wet = clampNormalized(mixSmoother.current);

        // Unless the chain ran, l and r already hold the dry input, which the mix would give
        // back unchanged. One output channel takes both sides mixed.
        if (run && (outCount == 1 || levelled)) {
            runs::mixWrite(l, l, dl, wet, n);
            runs::mixWrite(r, r, dr, wet, n);
            if (levelled) level.process(l, r, dl, dr, n);
        }
        // The usual stereo output: both sides mixed in one pass.
        const bool stereoMix =
            run && !levelled && outCount >= 2 && outChannels[0] != nullptr && outChannels[1] != nullptr;
        if (stereoMix) {
            const uint32_t heard =
                runs::mixWriteStereo(outChannels[0] + p, outChannels[1] + p, l, r, dl, dr, wet, n);
            silent &= ~uint64_t(heard);
        }
        for (int32_t c = stereoMix ? 2 : 0; c < outCount; ++c) {
            Sample* dst = outChannels[c];
            if (dst == nullptr) continue;
            dst += p;
            uint32_t heard = 0;
            if (outCount == 1)
                heard = runs::writeOutput(dst, l, r, n);
            else if (c < 2 && run && !levelled)
                heard = runs::mixWrite(dst, c == 0 ? l : r, c == 0 ? dl : dr, wet, n);
            else if (c < 2)
                heard = runs::writeOutput(dst, c == 0 ? l : r, static_cast<const float*>(nullptr), n);
            else
                std::memset(dst, 0, static_cast<size_t>(n) * sizeof(Sample));
            if (heard != 0 && c < 64) silent &= ~(uint64_t(1) << c);
        }
        p += n;
    }
    return silent;
}

template uint64_t SoundProcessor::process<float>(const float*, const float*, bool, float* const*, int32_t,
                                                 int32_t, bool);
template uint64_t SoundProcessor::process<double>(const double*, const double*, bool, double* const*, int32_t,
                                                  int32_t, bool);

} // namespace tovik
