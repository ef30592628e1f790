// The modulated injection: two slow random walks, the drift added to the first
// feedback value of each chain and the feedback gain drawn toward the ceiling
// Regen sets, and the twelve entry values of the tank.
#pragma once

#include "EngineState.h"
#include "Pair.h"
#include "noise.h"
#include "numerics.h"

#include <cmath>

namespace cindervault
{

constexpr double driftStep = 0.125;
constexpr double gainStep = 7.629e-6;
constexpr double gainCeilingLimit = 0.0078125;
constexpr double levelCeilingScale = 0.0002;
// Each walk takes a step toward its goal once a period (the drift toward zero
// every 14th tick, the gain toward its ceiling every 5th) and free steps on the
// ticks between.
constexpr std::int32_t driftPeriod = 14;
constexpr std::int32_t gainPeriod = 5;

// The C library's fmin and fmax, NaN rules included (a NaN operand gives the
// other one), written out without a branch: as calls they spill every vector
// register the tick holds, and as branches they guess, at random, which of two
// channels is the louder. Equal operands here are equal in sign too.
#if defined(__SSE2__)
// `chosen` (the processor's min or max of b against a, which gives a when b is
// NaN), or b where a is NaN.
static inline double otherWhereNaN(__m128d a, __m128d b, __m128d chosen)
{
    const __m128d aIsNaN = _mm_cmpunord_sd(a, a);
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(aIsNaN, b), _mm_andnot_pd(aIsNaN, chosen)));
}
#endif

static inline double minimumOf(double a, double b)
{
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(a), y = _mm_set_sd(b);
    return otherWhereNaN(x, y, _mm_min_sd(y, x));
#else
    return std::fmin(a, b);
#endif
}

static inline double maximumOf(double a, double b)
{
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(a), y = _mm_set_sd(b);
    return otherWhereNaN(x, y, _mm_max_sd(y, x));
#else
    return std::fmax(a, b);
#endif
}

static inline void stepModulation(EngineState& state, double tickInputL, double tickInputR, double regenTarget,
                                  NoiseLanes noise)
{
    const Pair u = toPair(noise) / 4294967295.0;
    const double uL = u[laneL], uR = u[laneR];

    state.driftCount = state.driftCount + 1;
    if (state.driftCount >= driftPeriod)
    {
        state.driftCount = 0;
        // Toward zero; the step's sign is chosen rather than branched on, as the
        // drift's sign is hard to predict.
        const double step = state.injectionDrift > 0.0 ? -driftStep : driftStep;
        state.injectionDrift = state.injectionDrift + std::fabs(uL - 0.5) * step;
    }
    else
    {
        state.injectionDrift = (uL - 0.5) * driftStep + state.injectionDrift;
    }

    state.gainCount = state.gainCount + 1;
    if (state.gainCount >= gainPeriod)
    {
        state.gainCount = 0;
        const double level = minimumOf(1.0, maximumOf(std::fabs(tickInputL), std::fabs(tickInputR)));
        const double quietness = 1.0 - level;
        // The ceiling is only compared with, so a plain product serves for the
        // cube unless the gain lies within a hair of the ceiling; there the
        // correctly rounded cube decides. The two ceilings differ by less than
        // 1e-17.
        double ceiling =
            minimumOf(gainCeilingLimit, (1.0 - (quietness * quietness) * quietness) * levelCeilingScale + regenTarget);
        if (std::fabs(state.feedbackGain - ceiling) < 1e-16)
            ceiling =
                minimumOf(gainCeilingLimit, (1.0 - correctlyRoundedCube(quietness)) * levelCeilingScale + regenTarget);
        const double step = state.feedbackGain > ceiling ? -gainStep : gainStep;
        state.feedbackGain = state.feedbackGain + std::fabs(uR - 0.5) * step;
    }
    else
    {
        state.feedbackGain = (uR - 0.5) * gainStep + state.feedbackGain;
    }
}

// The twelve entry values of the tank: for each chain and slot j,
// fma(feedback[j] (+ the drift for slot 0), feedbackGain, tankInput), each with
// one rounding. Lane 0 of `injection[j]` is the left chain's, lane 1 the
// right's. `Fused` supplies the fused operation on both lanes: the processor's
// instruction where it has one, else the exact software operation, never a C
// runtime's fma (some are not fused).
template <typename Fused>
static inline void injectFeedback(const EngineState& state, Pair tankInput, Pair (&injection)[6])
{
    const Pair g = Pair{state.feedbackGain, state.feedbackGain};
    injection[0] = Fused::apply(loadPair(state.feedback[0]) + state.injectionDrift, g, tankInput);
    for (int j = 1; j < 6; ++j) injection[j] = Fused::apply(loadPair(state.feedback[j]), g, tankInput);
}

} // namespace cindervault
