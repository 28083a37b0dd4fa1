#include "engine/Level.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovik {
namespace {

// Mixed output beyond this is a fault upstream; limiting it keeps the sums meaningful.
constexpr float kSampleLimit = 64.0f;

double sumOfSquares(const float* a, const float* b, int frames) {
    int i = 0;
    double total = 0.0;
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    for (; i + 4 <= frames; i += 4) {
        const __m128 x = _mm_loadu_ps(a + i);
        const __m128 y = _mm_loadu_ps(b + i);
        acc = _mm_add_ps(acc, _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, acc);
    total = static_cast<double>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < frames; ++i)
        total += static_cast<double>(a[i]) * a[i] + static_cast<double>(b[i]) * b[i];
    return total;
}

// Tames l and r, adds their sum of squares before the gain to outSum and after it to gainedSum,
// applies the gain (start + k * step at frame k) and returns the largest magnitude after it.
float applyGain(float* l, float* r, int frames, float start, float step, double& outSum, double& gainedSum) {
    int i = 0;
    float peak = 0.0f;
    double total = 0.0, gained = 0.0;
#if defined(__SSE2__)
    const __m128 hi = _mm_set1_ps(kSampleLimit);
    const __m128 lo = _mm_set1_ps(-kSampleLimit);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 g = _mm_add_ps(_mm_set1_ps(start), _mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(0, 1, 2, 3)));
    const __m128 advance = _mm_set1_ps(4.0f * step);
    __m128 acc = _mm_setzero_ps();
    __m128 accGained = _mm_setzero_ps();
    __m128 top = _mm_setzero_ps();
    for (; i + 4 <= frames; i += 4) {
        __m128 x = _mm_loadu_ps(l + i);
        __m128 y = _mm_loadu_ps(r + i);
        x = _mm_and_ps(_mm_max_ps(lo, _mm_min_ps(hi, x)), _mm_cmpord_ps(x, x));
        y = _mm_and_ps(_mm_max_ps(lo, _mm_min_ps(hi, y)), _mm_cmpord_ps(y, y));
        acc = _mm_add_ps(acc, _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
        x = _mm_mul_ps(x, g);
        y = _mm_mul_ps(y, g);
        accGained = _mm_add_ps(accGained, _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
        top = _mm_max_ps(top, _mm_max_ps(_mm_andnot_ps(sign, x), _mm_andnot_ps(sign, y)));
        _mm_storeu_ps(l + i, x);
        _mm_storeu_ps(r + i, y);
        g = _mm_add_ps(g, advance);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, acc);
    total = static_cast<double>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    _mm_storeu_ps(lanes, accGained);
    gained = static_cast<double>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    _mm_storeu_ps(lanes, top);
    peak = std::fmax(std::fmax(lanes[0], lanes[1]), std::fmax(lanes[2], lanes[3]));
#endif
    for (; i < frames; ++i) {
        float x = l[i], y = r[i];
        x = x == x ? (x > kSampleLimit ? kSampleLimit : (x < -kSampleLimit ? -kSampleLimit : x)) : 0.0f;
        y = y == y ? (y > kSampleLimit ? kSampleLimit : (y < -kSampleLimit ? -kSampleLimit : y)) : 0.0f;
        total += static_cast<double>(x) * x + static_cast<double>(y) * y;
        const float g = start + step * static_cast<float>(i);
        l[i] = x * g;
        r[i] = y * g;
        gained += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
        peak = std::fmax(peak, std::fmax(std::fabs(l[i]), std::fabs(r[i])));
    }
    outSum += total;
    gainedSum += gained;
    return peak;
}

// The cut that brings each frame's larger side to the ceiling, 0 where it is under it.
void neededCuts(const float* l, const float* r, float* cuts, int frames) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 ceiling = _mm_set1_ps(Level::kCeiling);
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 4 <= frames; i += 4) {
        const __m128 a =
            _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(l + i)), _mm_andnot_ps(sign, _mm_loadu_ps(r + i)));
        const __m128 over = _mm_cmpgt_ps(a, ceiling);
        const __m128 needed = _mm_sub_ps(one, _mm_div_ps(ceiling, _mm_max_ps(a, ceiling)));
        _mm_storeu_ps(cuts + i, _mm_and_ps(over, needed));
    }
#endif
    for (; i < frames; ++i) {
        const float a = std::fmax(std::fabs(l[i]), std::fabs(r[i]));
        cuts[i] = a > Level::kCeiling ? 1.0f - Level::kCeiling / a : 0.0f;
    }
}

// Applies the gain 1 - cut; rounding in the division may leave a product a hair over the
// ceiling, so the result is limited to it as well.
void applyCuts(float* l, float* r, const float* cuts, int frames) {
    for (int i = 0; i < frames; ++i) {
        const float m = 1.0f - cuts[i];
        const float x = l[i] * m, y = r[i] * m;
        l[i] = x > Level::kCeiling ? Level::kCeiling : (x < -Level::kCeiling ? -Level::kCeiling : x);
        r[i] = y > Level::kCeiling ? Level::kCeiling : (y < -Level::kCeiling ? -Level::kCeiling : y);
    }
}

} // namespace

void Level::prepare(double sampleRate) {
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    partFrames = static_cast<int>(rate * kPartMs * 0.001 + 0.5);
    if (partFrames < 1) partFrames = 1;
    holdFrames = static_cast<int>(rate * kHoldMs * 0.001 + 0.5);
    keep = static_cast<float>(std::exp(-1.0 / (rate * kReleaseMs * 0.001)));
    blendStep = 1.0f / static_cast<float>(partFrames);
    reset();
}

void Level::reset() {
    inPart = outPart = gainedPart = finalPart = 0.0;
    partFill = 0;
    for (int i = 0; i < kWindowParts; ++i)
        inParts[i] = outParts[i] = gainedParts[i] = finalParts[i] = 0.0;
    nextPart = 0;
    gain = gainTarget = 1.0f;
    gainStep = 0.0f;
    rampLeft = 0;
    cut = 0.0f;
    holdLeft = 0;
    blend = enabled ? 1.0f : 0.0f;
}

void Level::setEnabled(bool on) {
    if (on == enabled) return;
    if (on && !engaged()) {
        // A stale window would pull the new sound toward an old one's level.
        reset();
        blend = 0.0f;
    }
    if (!on && gain != 1.0f) {
        // The gain leaves together with the ceiling, or the gain that made up for the ceiling
        // would be heard without it.
        gainTarget = 1.0f;
        gainStep = (1.0f - gain) / static_cast<float>(partFrames);
        rampLeft = partFrames;
    }
    enabled = on;
}

void Level::process(float* l, float* r, const float* dryL, const float* dryR, int frames) {
    for (int i = 0; i < frames;) {
        int n = frames - i;
        if (n > partFrames - partFill) n = partFrames - partFill;
        if (rampLeft > 0 && n > rampLeft) n = rampLeft;
        // The gain moves away from 1 only under the whole ceiling: while the ceiling is still
        // fading in it waits, as the ceiling waits for the gain on the way out.
        const bool ramping = rampLeft > 0 && !(enabled && blend < 1.0f);

        inPart += sumOfSquares(dryL + i, dryR + i, n);
        const float start = ramping ? gain + gainStep : gain;
        const float step = ramping ? gainStep : 0.0f;
        double gained = 0.0;
        const float peak = applyGain(l + i, r + i, n, start, step, outPart, gained);
        gainedPart += gained;
        if (ramping) {
            rampLeft -= n;
            // The ramp lands on its target exactly, so a stage turned off ends at a gain of 1.
            gain = rampLeft == 0 ? gainTarget : gain + gainStep * static_cast<float>(n);
        }
        finalPart += runCeiling(l + i, r + i, n, peak, start, step) ? sumOfSquares(l + i, r + i, n) : gained;

        partFill += n;
        if (partFill == partFrames) endPart();
        i += n;
    }
}

void Level::endPart() {
    inParts[nextPart] = inPart;
    outParts[nextPart] = outPart;
    gainedParts[nextPart] = gainedPart;
    finalParts[nextPart] = finalPart;
    nextPart = (nextPart + 1) % kWindowParts;
    inPart = outPart = gainedPart = finalPart = 0.0;
    partFill = 0;

    // The parts weigh in as a triangle, least at the window's two ends: a hit that reaches the
    // output a little later than the input (a chain with a delay in it) then enters and leaves
    // the two sums with a small weight, instead of moving the gain for as long as it is in one
    // window and not the other.
    double in = 0.0, out = 0.0, gained = 0.0, heard = 0.0;
    for (int age = 0; age < kWindowParts; ++age) {
        const int part = (nextPart - 1 - age + 2 * kWindowParts) % kWindowParts;
        const double weight = std::fmin(kEdgeParts, std::fmin(age + 1, kWindowParts - age));
        in += weight * inParts[part];
        out += weight * outParts[part];
        gained += weight * gainedParts[part];
        heard += weight * finalParts[part];
    }
    // Half of what the ceiling took off (in dB) is made up by the gain, or a sound with high peaks
    // would stay quieter than the input. Making up all of it overshoots: the gain lifts the
    // frames between the held-down peaks as well.
    double keptByCeiling = gained > 0.0 && heard > 0.0 ? heard / gained : 1.0;
    keptByCeiling = keptByCeiling > 1.0 ? 1.0 : (keptByCeiling < kMostMadeUp ? kMostMadeUp : keptByCeiling);
    out *= std::sqrt(keptByCeiling);
    float target = gainTarget;
    if (!enabled) {
        target = 1.0f;
    } else if (in >= kQuietPower * 2.0 * kWindowWeight * partFrames) {
        // Below that the input is silence or a fading tail, and the gain holds.
        const double ratio = out > 0.0 ? std::sqrt(in / out) : kMaxGain;
        target = ratio > kMaxGain ? kMaxGain : (ratio < kMinGain ? kMinGain : static_cast<float>(ratio));
    }
    if (target != gain) {
        gainTarget = target;
        gainStep = (target - gain) / static_cast<float>(partFrames);
        rampLeft = partFrames;
    }
}

bool Level::runCeiling(float* l, float* r, int frames, float peak, float start, float step) {
    // The ceiling stays fully in until a gain on its way back to 1 has arrived: faded out under a
    // raised gain, it would let that gain through unlimited. The gain has already moved on to
    // where these frames end, so the frames' own gain (start, step) counts too: the ramp may land
    // on 1 with the last of them.
    const bool limiting = enabled || gain != 1.0f || rampLeft > 0 || start != 1.0f || step != 0.0f;
    if (!limiting && blend == 0.0f) {
        cut = 0.0f;
        holdLeft = 0;
        return false;
    }
    const float goal = limiting ? 1.0f : 0.0f;
    if (blend == goal && cut == 0.0f && peak <= kCeiling) return false;

    int i = 0;
    // Fading in or out: the levelled frame (gain and whole ceiling) is blended with the frame as
    // it came, before the gain, so no mix of the two is louder than either.
    for (; i < frames && blend != goal; ++i) {
        const float a = std::fmax(std::fabs(l[i]), std::fabs(r[i]));
        const float needed = limiting && a > kCeiling ? 1.0f - kCeiling / a : 0.0f;
        stepCut(needed);
        blend += limiting ? blendStep : -blendStep;
        blend = blend > 1.0f ? 1.0f : (blend < 0.0f ? 0.0f : blend);
        const float g = start + step * static_cast<float>(i);
        const float m = 1.0f - cut;
        const float unlevelled = (1.0f - blend) / g;
        l[i] = l[i] * unlevelled + blend * (l[i] * m);
        r[i] = r[i] * unlevelled + blend * (r[i] * m);
    }
    if (!limiting) return true;

    // Fully in, in three passes so that only the envelope runs frame by frame: the cut each
    // frame needs, the envelope over those, and the gain.
    float cuts[kCeilingRun];
    while (i < frames) {
        const int n = frames - i < kCeilingRun ? frames - i : kCeilingRun;
        neededCuts(l + i, r + i, cuts, n);
        // A frame that needs more than the cut in force holds it for holdFrames frames after
        // it; after those the cut recovers by keep per frame. Held stretches need no
        // multiplication, so they run as a plain running maximum.
        float c = cut;
        int heldUntil = holdLeft; // first frame no longer held
        int k = 0;
        while (k < n) {
            for (; k < n && k < heldUntil; ++k) {
                const bool peakHere = cuts[k] > c;
                c = peakHere ? cuts[k] : c;
                heldUntil = peakHere ? k + 1 + holdFrames : heldUntil;
                cuts[k] = c;
            }
            for (; k < n; ++k) {
                const float released = c * keep;
                if (cuts[k] > released) {
                    c = cuts[k];
                    heldUntil = k + 1 + holdFrames;
                    cuts[k++] = c;
                    break;
                }
                c = released;
                cuts[k] = c;
            }
        }
        cut = c < 1e-6f ? 0.0f : c;
        holdLeft = heldUntil > n ? heldUntil - n : 0;
        applyCuts(l + i, r + i, cuts, n);
        i += n;
    }
    return true;
}

void Level::stepCut(float needed) {
    const float released = holdLeft > 0 ? cut : cut * keep;
    if (needed > released) {
        cut = needed;
        holdLeft = holdFrames;
    } else {
        cut = released < 1e-6f ? 0.0f : released;
        holdLeft = holdLeft > 0 ? holdLeft - 1 : 0;
    }
}

} // namespace tovik
