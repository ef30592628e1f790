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

// One averaging stage: the sum first, then the halving; its output is its new state.
static inline Pair averagingStage(Pair y, double* stage)
{
    y = (y + loadPair(stage)) * 0.5;
    storePair(stage, y);
    return y;
}

// Whole stages count, count - 1, ..., 0: a jump into a straight run of stages
// that ends at stage 0, with no loop counter. A count outside 0..25 runs no
// whole stage (not with parameters in 0..1).
static inline Pair wholeStages(Pair y, double (*stages)[2], std::int32_t count)
{
    switch (count)
    {
        // clang-format off
    case 25: y = averagingStage(y, stages[25]); [[fallthrough]];
    case 24: y = averagingStage(y, stages[24]); [[fallthrough]];
    case 23: y = averagingStage(y, stages[23]); [[fallthrough]];
    case 22: y = averagingStage(y, stages[22]); [[fallthrough]];
    case 21: y = averagingStage(y, stages[21]); [[fallthrough]];
    case 20: y = averagingStage(y, stages[20]); [[fallthrough]];
    case 19: y = averagingStage(y, stages[19]); [[fallthrough]];
    case 18: y = averagingStage(y, stages[18]); [[fallthrough]];
    case 17: y = averagingStage(y, stages[17]); [[fallthrough]];
    case 16: y = averagingStage(y, stages[16]); [[fallthrough]];
    case 15: y = averagingStage(y, stages[15]); [[fallthrough]];
    case 14: y = averagingStage(y, stages[14]); [[fallthrough]];
    case 13: y = averagingStage(y, stages[13]); [[fallthrough]];
    case 12: y = averagingStage(y, stages[12]); [[fallthrough]];
    case 11: y = averagingStage(y, stages[11]); [[fallthrough]];
    case 10: y = averagingStage(y, stages[10]); [[fallthrough]];
    case 9: y = averagingStage(y, stages[9]); [[fallthrough]];
    case 8: y = averagingStage(y, stages[8]); [[fallthrough]];
    case 7: y = averagingStage(y, stages[7]); [[fallthrough]];
    case 6: y = averagingStage(y, stages[6]); [[fallthrough]];
    case 5: y = averagingStage(y, stages[5]); [[fallthrough]];
    case 4: y = averagingStage(y, stages[4]); [[fallthrough]];
    case 3: y = averagingStage(y, stages[3]); [[fallthrough]];
    case 2: y = averagingStage(y, stages[2]); [[fallthrough]];
    case 1: y = averagingStage(y, stages[1]); [[fallthrough]];
    case 0: y = averagingStage(y, stages[0]); break;
    default: break;
        // clang-format on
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
