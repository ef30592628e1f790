// The feedback network: two chains of six stages, six delay lines a stage, each
// stage's outputs mixed into the next by the symmetric conference matrix of
// order 6. Each chain's last mix, lightly filtered, feeds the other chain at the
// next tick.
#pragma once

#include "DelayLine.h"
#include "EngineState.h"
#include "tables.h"

namespace cindervault
{

constexpr double tankOutputScale = 0.015625;

// Applying the mix twice gives 5 times the identity: each stage multiplies the
// energy of its six values by exactly 5.
inline void mixStage(const double (&x)[6], double (&y)[6])
{
    // clang-format off
    y[0] = (((x[1] + x[2]) + x[3]) + x[4]) + x[5];
    y[1] = ((x[0] + x[2]) + x[5]) - (x[3] + x[4]);
    y[2] = ((x[0] + x[1]) + x[3]) - (x[4] + x[5]);
    y[3] = ((x[0] + x[2]) + x[4]) - (x[1] + x[5]);
    y[4] = ((x[0] + x[3]) + x[5]) - (x[1] + x[2]);
    y[5] = ((x[0] + x[1]) + x[4]) - (x[2] + x[3]);
    // clang-format on
}

// Smoothing of slots 1 and 6: a one-pole average with the slot's previous value.
inline double smoothFeedback(double z, double previous) { return (z + previous) * 0.5; }

// Shelf of slots 3 to 5: (1 - 0.25 z^-1) / (1 - 0.21875 z^-1), a gentle cut of the lows.
inline double shelfFeedback(double z, double& shelfState)
{
    const double h = 0.25 * shelfState;
    const double value = z + (-0.125 * h);
    shelfState = h + value;
    return value;
}

// What one chain leaves the other: its last mix z1..z6 through the filters.
inline void updateFeedback(const double (&z)[6], double (&feedback)[6], double (&shelfState)[3])
{
    feedback[0] = smoothFeedback(z[1], feedback[0]);
    feedback[1] = z[2];
    feedback[2] = shelfFeedback(z[3], shelfState[0]);
    feedback[3] = shelfFeedback(z[4], shelfState[1]);
    feedback[4] = shelfFeedback(z[5], shelfState[2]);
    feedback[5] = smoothFeedback(z[0], feedback[5]);
}

struct TankOutput
{
    double tankOutL, tankOutR;
};

// Steps all 72 lines once. A left line (s, j) and the right line (5 - j, s) have
// the same length and share one position: it advances once, and both write at
// the old position and read at the new one.
inline TankOutput runTank(EngineState& state, const double (&injectionL)[6], const double (&injectionR)[6])
{
    std::int32_t write[tankStageCount][tankSlotCount], read[tankStageCount][tankSlotCount];
    for (int s = 0; s < tankStageCount; ++s)
        for (int j = 0; j < tankSlotCount; ++j)
        {
            write[s][j] = state.tankPosition[s][j];
            read[s][j] = advancePosition(write[s][j], tankLength[s][j]);
            state.tankPosition[s][j] = read[s][j];
        }

    double x[6], y[6];
    for (int j = 0; j < 6; ++j) y[j] = injectionL[j];
    for (int s = 0; s < tankStageCount; ++s)
    {
        for (int j = 0; j < tankSlotCount; ++j)
        {
            double* line = state.tankLineL + tankLineOffsetL(s, j);
            line[write[s][j]] = y[j];
            x[j] = line[read[s][j]];
        }
        mixStage(x, y);
    }
    double zL[6];
    for (int j = 0; j < 6; ++j) zL[j] = y[j];

    for (int j = 0; j < 6; ++j) y[j] = injectionR[j];
    for (int k = 0; k < tankStageCount; ++k)
    {
        for (int j = 0; j < tankSlotCount; ++j)
        {
            double* line = state.tankLineR + tankLineOffsetR(k, j);
            line[write[j][5 - k]] = y[j];
            x[j] = line[read[j][5 - k]];
        }
        mixStage(x, y);
    }
    double zR[6];
    for (int j = 0; j < 6; ++j) zR[j] = y[j];

    updateFeedback(zL, state.feedbackR, state.shelfStateR);
    updateFeedback(zR, state.feedbackL, state.shelfStateL);
    return {zL[0] * tankOutputScale, zR[0] * tankOutputScale};
}

} // namespace cindervault
