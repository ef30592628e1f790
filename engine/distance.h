// The Distance cascades: one partial averaging stage weighted by the fraction,
// then `distanceStages` + 1 whole averaging stages, entered at the highest and
// left from stage 0. One runs on the network's output at each tick, one on the
// curve at every sample.
#pragma once

#include "EngineState.h"
#include "Pair.h"
#include "controls.h"

namespace cindervault
{

// At fraction 0 the partial stage passes its input through (still updating its
// state); as the fraction nears 1 it nears a whole stage.
static inline Pair fractionalStage(Pair x, double* state, const BlockControls& c)
{
    const Pair s = (x + loadPair(state)) * 0.5;
    storePair(state, s);
    return c.distanceComplement * x + c.distanceFraction * s;
}

// Whole stages count, count - 1, ..., 0; each stage's output is its new state.
static inline Pair wholeStages(Pair y, double (*stages)[2], std::int32_t count)
{
    if (count < 0 || count >= distanceStageCount) return y; // (not with parameters in 0..1)
    for (std::int32_t k = count; k >= 0; --k)
    {
        y = (y + loadPair(stages[k])) * 0.5;
        storePair(stages[k], y);
    }
    return y;
}

static inline Pair tickCascade(EngineState& state, const BlockControls& c, Pair tankOut)
{
    return wholeStages(fractionalStage(tankOut, state.tickFraction, c), state.tickStage, c.distanceStages);
}

static inline Pair outputCascade(EngineState& state, const BlockControls& c, Pair curveOut)
{
    return wholeStages(fractionalStage(curveOut, state.outputFraction, c), state.outputStage, c.distanceStages);
}

// When the count rises above every count used since the reset, the stages from
// the previous highest one up are filled: the tick stages with silence, the
// output stages with the current curve sample. Lowering Distance changes nothing.
static inline void primeStages(EngineState& state, std::int32_t count, Pair curveOut)
{
    const std::int32_t primed = state.primedStages;
    if (count <= primed) return;
    if (primed >= 0 && primed < distanceStageCount)
    {
        for (std::int32_t k = primed; k < distanceStageCount; ++k)
        {
            storePair(state.tickStage[k], Pair{0.0, 0.0});
            storePair(state.outputStage[k], curveOut);
        }
    }
    state.primedStages = count;
}

} // namespace cindervault
