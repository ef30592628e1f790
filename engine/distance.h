// The Distance cascades: one partial averaging stage weighted by the fraction,
// then `distanceStages` + 1 whole averaging stages, entered at the highest and
// left from stage 0. One runs on the network's output at each tick, one on the
// curve at every sample.
#pragma once

#include "EngineState.h"
#include "controls.h"

namespace cindervault
{

// At fraction 0 the partial stage passes its input through (still updating its
// state); as the fraction nears 1 it nears a whole stage.
inline double fractionalStage(double x, double& state, double fraction, double complement)
{
    state = (x + state) * 0.5;
    return complement * x + fraction * state;
}

// Whole stages n, n-1, ..., 0 of one channel, the two channels interleaved.
inline void wholeStages(double& yL, double& yR, double* stagesL, double* stagesR, std::int32_t count)
{
    if (count < 0 || count >= distanceStageCount) return; // (never, with parameters in 0..1)
    for (std::int32_t k = count; k >= 0; --k)
    {
        yL = (yL + stagesL[k]) * 0.5;
        stagesL[k] = yL;
        yR = (yR + stagesR[k]) * 0.5;
        stagesR[k] = yR;
    }
}

inline void tickCascade(EngineState& state, const BlockControls& c, double& left, double& right)
{
    left = fractionalStage(left, state.tickFractionL, c.distanceFraction, c.distanceComplement);
    right = fractionalStage(right, state.tickFractionR, c.distanceFraction, c.distanceComplement);
    wholeStages(left, right, state.tickStageL, state.tickStageR, c.distanceStages);
}

inline void outputCascade(EngineState& state, const BlockControls& c, double& left, double& right)
{
    left = fractionalStage(left, state.outputFractionL, c.distanceFraction, c.distanceComplement);
    right = fractionalStage(right, state.outputFractionR, c.distanceFraction, c.distanceComplement);
    wholeStages(left, right, state.outputStageL, state.outputStageR, c.distanceStages);
}

// When the count rises above every count used since the reset, the stages from
// the previous highest one up are filled: the tick stages with silence, the
// output stages with the current curve sample. Lowering Distance changes nothing.
inline void primeStages(EngineState& state, std::int32_t count, double curveOutL, double curveOutR)
{
    const std::int32_t primed = state.primedStages;
    if (count <= primed) return;
    if (primed >= 0 && primed < distanceStageCount)
    {
        for (std::int32_t k = primed; k < distanceStageCount; ++k)
        {
            state.tickStageL[k] = 0.0;
            state.tickStageR[k] = 0.0;
            state.outputStageR[k] = curveOutR;
            state.outputStageL[k] = curveOutL;
        }
    }
    state.primedStages = count;
}

} // namespace cindervault
