// The reverb's whole state between two samples: every delay memory with its
// position and length, the feedback and filter states, the undersampling clock
// and its curve history, both Distance cascades, the modulation walks and the
// two noise generators.
//
// One plain record of fixed size, no pointers, no heap storage. Each plug-in
// instance holds exactly one inside its effect object; it is far too large for
// a stack. Only the engine reads or writes it, apart from tests and hosts that
// fix the noise seeds after a reset.
#pragma once

#include "tables.h"

#include <cstdint>

namespace cindervault
{

constexpr int distanceStageCount = 26; // whole stages 0..25

struct EngineState
{
    // Early stage: nine pairs A..I, one left and one right line each, in one
    // block per channel (pair k starts at earlyLineOffset(k)). Both lines of a
    // pair share their length and are stepped once per tick, so they always
    // stand at the same position: one position per pair.
    double earlyLineL[earlyMemorySize];
    double earlyLineR[earlyMemorySize];
    std::int32_t earlyPosition[earlyPairCount];
    std::int32_t earlyLength[earlyPairCount];
    std::int32_t earlyCheckSlot;

    // Feedback network: two chains of 6 stages x 6 lines, each chain in chain
    // order (line (s, j) starts at tankLineOffsetL/R(s, j)). The right chain's
    // line (k, j) has the length of the left chain's line (j, 5 - k); the two
    // step together and so share the position stored at tankPosition[j][5 - k].
    double tankLineL[tankMemorySize];
    double tankLineR[tankMemorySize];
    std::int32_t tankPosition[tankStageCount][tankSlotCount];

    double feedbackL[tankSlotCount];
    double feedbackR[tankSlotCount];
    double shelfStateL[3];
    double shelfStateR[3];

    // Undersampling clock and the three-point curve history.
    double curveNewestL, curveNewestR;
    double curveMiddleL, curveMiddleR;
    double curveOldestL, curveOldestR;
    double inputSumL, inputSumR;
    double clockPhase;

    // Distance cascades.
    double outputFractionL;
    double outputStageL[distanceStageCount];
    double tickStageL[distanceStageCount];
    double outputFractionR;
    double outputStageR[distanceStageCount];
    double tickStageR[distanceStageCount];
    double tickFractionL, tickFractionR;
    std::int32_t primedStages;

    // Modulation walks.
    double injectionDrift;
    double feedbackGain;
    std::int32_t driftCount, gainCount;

    // Noise generators: the input guard, the modulation and the output dither.
    std::uint32_t noiseStateL, noiseStateR;
};

// Sets every field to its reset value and, last, seeds both noise generators
// from the C library's rand (left first).
void resetEngineState(EngineState& state);

// Draws fresh seeds for both generators, left first; a draw of 0 is drawn again.
void seedNoiseStates(EngineState& state);

} // namespace cindervault
