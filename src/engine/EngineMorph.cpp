// The morph path: the playing sound A and the target B with a position between them.
//
// Slot by slot: where A and B hold the same module type, both banks run that type with the
// continuous values glided between A's and B's, each keeping its own selector values (shape,
// mode, division, ...), and the output crosses from A's module to B's between positions 0.4
// and 0.6, so a selector changes in a short crossfade rather than a jump. Where the types differ
// (or one slot is empty, which passes its input on), both run on the slot's input with their
// own values and their outputs mix with equal-power gains. Each side keeps its own running
// state (phases, memories), so at 1 the output is B's own.

#include "engine/Engine.h"
#include "engine/Wide.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The morph path works in pieces of at most this many frames (a host block is usually one): gains
// ramp across a piece and glided values move once a piece, which the modules' own smoothers
// then follow. Short pieces would cost more than the morph itself: modules pay per call.
constexpr int kPiece = 1024;
constexpr float kHalfPi = 1.5707963267948966f;

float stepTowards(float from, float to, float step) {
    return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

// Where a same-type slot stands between A's module and B's.
float moduleCross(float position) {
    return std::clamp((position - 0.4f) * 5.0f, 0.0f, 1.0f);
}

// l = l * ga + bl * gb and r likewise (A's side is in l and r), both gains ramping over the frames.
TOVIK_WIDE void mixSides(float* l, float* r, const float* bl, const float* br, float ga0, float ga1,
                         float gb0, float gb1, int frames) {
    const float da = (ga1 - ga0) / static_cast<float>(frames);
    const float db = (gb1 - gb0) / static_cast<float>(frames);
    for (int n = 0; n < frames; ++n) {
        const float k = static_cast<float>(n + 1);
        const float ga = ga0 + da * k, gb = gb0 + db * k;
        l[n] = l[n] * ga + bl[n] * gb;
        r[n] = r[n] * ga + br[n] * gb;
    }
}

// A bank starts again from silence with its chain's values in place and its mutes settled.
void restartBank(ChainBank& bank, int32_t muteMask) {
    bank.state.reset();
    for (int i = 0; i < kMaxSlots; ++i) {
        const Slot& slot = bank.chain.slots[i];
        if (i < bank.chain.count) bank.state.applyParameters(slot.type, slot.values, true);
        bank.slotGain[i] = (muteMask >> i) & 1 ? 0.0f : 1.0f;
    }
}

} // namespace

float Engine::SlotLevel::follow(const float* aL, const float* aR, const float* bL, const float* bR, float c,
                                float s, float position, float coefficient, int frames) {
    // One pass over every eighth frame (plenty for a loudness): both sides' energy and what they
    // share, which give the mix's energy too.
    float saa = 0.0f, sbb = 0.0f, sab = 0.0f;
    int taken = 0;
    for (int n = 0; n < frames; n += 8, ++taken) {
        saa += aL[n] * aL[n] + aR[n] * aR[n];
        sbb += bL[n] * bL[n] + bR[n] * bR[n];
        sab += aL[n] * bL[n] + aR[n] * bR[n];
    }
    const float scale = 1.0f / static_cast<float>(2 * taken);
    const float ea = saa * scale, eb = sbb * scale;
    const float mixed = std::max(c * c * ea + s * s * eb + 2.0f * c * s * sab * scale, 0.0f);
    if (!primed) {
        a = ea;
        b = eb;
        mix = mixed;
        primed = true;
    } else {
        a += (ea - a) * coefficient;
        b += (eb - b) * coefficient;
        mix += (mixed - mix) * coefficient;
    }
    // The loudness of the two sides taken in proportion (in decibels), over that of the mix; within
    // 6 dB either way, and left alone where either side is silent.
    constexpr float kQuiet = 1e-9f;
    float wanted = 1.0f;
    if (a > kQuiet && b > kQuiet && mix > kQuiet)
        wanted = std::clamp(std::sqrt(a * std::pow(b / a, position) / mix), 0.5f, 2.0f);
    gain = wanted;
    return gain;
}

float Engine::morphLevelCoefficient(int frames) const {
    // The loudness followers answer in about 30 ms.
    return 1.0f - std::exp(-static_cast<float>(frames) / static_cast<float>(0.030 * sampleRate));
}

void Engine::setMorph(float position) {
    morphWanted = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

void Engine::setMorphImmediately(float position) {
    setMorph(position);
    morphPosition = morphWanted;
}

void Engine::setMorphTarget(const Chain& chain) {
    Chain limited = chain;
    limited.count = std::clamp(chain.count, 0, kMaxSlots);
    morphTargetSet = true;
    if (morphRunning) {
        pendingTarget = limited;
        targetPending = true;
        return;
    }
    targetPending = false;
    targetBank.chain = limited;
    targetStale = true;
}

void Engine::clearMorphTarget() {
    if (morphRunning) return;
    morphTargetSet = false;
    targetPending = false;
    targetBank.chain = Chain{};
    targetStale = true;
}

void Engine::loadMorphTarget(const Chain& chain) {
    morphTargetSet = true;
    targetPending = false;
    targetBank.chain = chain;
    targetBank.chain.count = std::clamp(chain.count, 0, kMaxSlots);
    if (morphRunning) {
        restartBank(targetBank, muteMask);
        targetStale = false;
    } else {
        targetStale = true;
    }
}

void Engine::processMorphBlock(float* left, float* right, int frames) {
    if (!morphRunning) {
        morphRunning = true;
        dipGain = 1.0f;
        morphStillFrames = 0;
        // Held at 1 from the start, B plays with its own values, loaded at once: nothing glides.
        glideSettled = morphPosition == 1.0f && morphWanted == 1.0f;
        for (SlotLevel& level : slotLevels)
            level = SlotLevel{};
    }
    ChainBank& b = targetBank;
    // B alone and staying there runs whole blocks, exactly as B would on its own.
    if (morphPosition == 1.0f && morphWanted == 1.0f && dipGain == 1.0f && !crossfadePending &&
        !targetPending && glideSettled) {
        if (targetStale) {
            restartBank(b, muteMask);
            targetStale = false;
        }
        soundStale = true;
        for (int i = 0; i < b.chain.count && i < kMaxSlots; ++i) {
            const Slot& slot = b.chain.slots[i];
            if (slot.type != 0)
                runSlot(b, i, slot.type, slot.values, left, right, dryLeft.data(), dryRight.data(), frames);
        }
        return;
    }
    // The input comes back only around a change (the dip); changes arrive between blocks.
    float* inL = crossfadeLeft.data();
    float* inR = crossfadeRight.data();
    if (crossfadePending || targetPending || dipGain != 1.0f) {
        std::copy(left, left + frames, inL);
        std::copy(right, right + frames, inR);
    }

    for (int p = 0; p < frames; p += kPiece) {
        const int n = std::min(kPiece, frames - p);
        float* l = left + p;
        float* r = right + p;
        const bool changeWaiting = crossfadePending || targetPending;
        const float g0 = dipGain;
        const float g1 = changeWaiting ? std::max(g0 - dipStep * static_cast<float>(n), 0.0f)
                                       : std::min(g0 + dipStep * static_cast<float>(n), 1.0f);
        const float m0 = morphPosition;
        const float m1 = stepTowards(m0, morphWanted, morphStep * static_cast<float>(n));
        ChainBank& a = banks[activeBank];
        if (m1 != m0) {
            morphStillFrames = 0;
            glideSettled = false;
        } else {
            morphStillFrames += n;
        }
        // Once still for a quarter second, this piece loads every value at once (see glideSettled).
        const bool settle = !glideSettled && morphStillFrames >= static_cast<int64_t>(0.25 * sampleRate);
        if (settle) glideSettled = true;

        // A side that is about to be heard again starts from silence, not from where it stopped.
        const bool needA = m0 < 1.0f || m1 < 1.0f;
        const bool needB = m0 > 0.0f || m1 > 0.0f;
        if (needA && soundStale) {
            restartBank(a, muteMask);
            soundStale = false;
        }
        if (needB && targetStale) {
            restartBank(b, muteMask);
            targetStale = false;
        }
        if (!needA) soundStale = true;
        if (!needB) targetStale = true;

        float* dryL = dryLeft.data();
        float* dryR = dryRight.data();
        if (!needB) {
            runChainPiece(a, l, r, dryL, dryR, n, settle);
        } else if (!needA) {
            runChainPiece(b, l, r, dryL, dryR, n, settle);
        } else {
            const int slots = std::max(a.chain.count, b.chain.count);
            // The equal-power gains at the piece's ends, the same for every slot.
            const float c0 = std::cos(m0 * kHalfPi), s0 = std::sin(m0 * kHalfPi);
            const float c1 = std::cos(m1 * kHalfPi), s1 = std::sin(m1 * kHalfPi);
            // A's side runs in place; B's on a copy of the slot's input.
            float* aL = l;
            float* aR = r;
            float* bL = morphLeft.data();
            float* bR = morphRight.data();
            for (int s = 0; s < slots && s < kMaxSlots; ++s) {
                const Slot none{};
                const Slot& sa = s < a.chain.count ? a.chain.slots[s] : none;
                const Slot& sb = s < b.chain.count ? b.chain.slots[s] : none;
                if (sa.type == 0 && sb.type == 0) continue;
                std::copy(l, l + n, bL);
                std::copy(r, r + n, bR);
                if (sa.type == sb.type) {
                    float va[kSlotValues], vb[kSlotValues];
                    for (int k = 0; k < kSlotValues; ++k) {
                        // The ends are the values themselves, bit for bit.
                        const float glide = m1 == 0.0f   ? sa.values[k]
                                            : m1 == 1.0f ? sb.values[k]
                                                         : sa.values[k] + (sb.values[k] - sa.values[k]) * m1;
                        const bool selector = ((selectorMask[sa.type] >> k) & 1u) != 0;
                        va[k] = selector ? sa.values[k] : glide;
                        vb[k] = selector ? sb.values[k] : glide;
                    }
                    runSlot(a, s, sa.type, va, aL, aR, dryL, dryR, n, settle);
                    runSlot(b, s, sb.type, vb, bL, bR, dryL, dryR, n, settle);
                    const float w0 = moduleCross(m0), w1 = moduleCross(m1);
                    SlotLevel& level = slotLevels[s];
                    if (w0 != 0.0f || w1 != 0.0f) {
                        // Each side keeps its own phases, so the two are only partly alike; the
                        // cross is matched to their loudness like a mix of different modules.
                        const float k0 = level.gain;
                        const float k1 =
                            level.follow(aL, aR, bL, bR, 1.0f - w1, w1, w1, morphLevelCoefficient(n), n);
                        mixSides(l, r, bL, bR, (1.0f - w0) * k0, (1.0f - w1) * k1, w0 * k0, w1 * k1, n);
                    }
                    if (w1 == 0.0f || w1 == 1.0f) level = SlotLevel{};
                } else {
                    if (sa.type != 0) runSlot(a, s, sa.type, sa.values, aL, aR, dryL, dryR, n, settle);
                    if (sb.type != 0) runSlot(b, s, sb.type, sb.values, bL, bR, dryL, dryR, n, settle);
                    // Equal power, then matched to the loudness between the two sides: the
                    // modules of different slots often share the input (or mute parts of it),
                    // and mixed slot after slot they would otherwise add up or cancel out.
                    SlotLevel& level = slotLevels[s];
                    const float k0 = level.gain;
                    const float ga0 = c0 * k0, gb0 = s0 * k0;
                    const float k1 = level.follow(aL, aR, bL, bR, c1, s1, m1, morphLevelCoefficient(n), n);
                    const float ga1 = c1 * k1, gb1 = s1 * k1;
                    mixSides(l, r, bL, bR, ga0, ga1, gb0, gb1, n);
                }
            }
        }
        if (g0 != 1.0f || g1 != 1.0f) {
            // l, r hold the chain's output; the input comes back by (1 - g).
            const float d = (g1 - g0) / static_cast<float>(n);
            for (int k = 0; k < n; ++k) {
                const float g = g0 + d * static_cast<float>(k + 1);
                l[k] = inL[p + k] + (l[k] - inL[p + k]) * g;
                r[k] = inR[p + k] + (r[k] - inR[p + k]) * g;
            }
        }
        morphPosition = m1;
        dipGain = g1;
        if (g1 == 0.0f) {
            // Nothing of either chain is heard now: the waiting changes take over here.
            if (crossfadePending) {
                activeBank = 1 - activeBank;
                crossfadePending = false;
                crossfadeRunning = false;
                crossfadePos = 1.0f;
                soundStale = true;
                publishChain();
            }
            if (targetPending) {
                targetBank.chain = pendingTarget;
                targetPending = false;
                targetStale = true;
            }
        }
    }
    // Back at A alone with nothing waiting: the plain path takes over from the next block.
    if (morphPosition == 0.0f && morphWanted == 0.0f && dipGain == 1.0f && !crossfadePending &&
        !targetPending && glideSettled) {
        morphRunning = false;
        targetStale = true;
    }
}

void Engine::runChainPiece(ChainBank& bank, float* left, float* right, float* dryL, float* dryR, int frames,
                           bool immediate) {
    for (int i = 0; i < bank.chain.count && i < kMaxSlots; ++i) {
        const Slot& slot = bank.chain.slots[i];
        if (slot.type != 0)
            runSlot(bank, i, slot.type, slot.values, left, right, dryL, dryR, frames, immediate);
    }
}

} // namespace tovik
