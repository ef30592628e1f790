// The reverb's whole state between two samples: every delay memory with its
// position and length, the feedback and filter states, the undersampling clock
// and its curve history, both Distance cascades, the modulation walks and the
// two noise generators.
//
// One plain record of fixed size, no pointers, no heap storage. Each plug-in
// instance holds exactly one inside its effect object; it is far too large for
// a stack. Only the engine reads or writes it, apart from tests and hosts that
// fix the noise seeds after a reset.
//
// Left and right values sit side by side ([..][0] left, [..][1] right), because
// the engine computes both channels in one pass. Two lines that always have the
// same length and are stepped together (the left and right line of an early
// pair; a left network line and the right network line of the same length)
// also stand at the same position, so they share it and interleave their cells.
#pragma once

#include "BlockControls.h"
#include "tables.h"

#include <cstdint>

namespace cindervault
{

constexpr int distanceStageCount = 26; // whole stages 0..25
constexpr int laneL = 0, laneR = 1;    // [..][laneL] is the left channel, [..][laneR] the right

struct EngineState
{
    // Early stage, pairs A..I: pair k's cells start at earlyLineOffset(k); cell c
    // holds [left line, right line] (earlyLineL, earlyLineR).
    double earlyLines[earlyMemoryCells][2];
    std::int32_t earlyCursor[earlyPairCount]; // 2 x the pair's position: its cell's index in doubles
    std::int32_t earlyLength[earlyPairCount];
    std::int32_t earlyCheckSlot;

    // Feedback network, in grid order: place (s, j) holds the left chain's line
    // of stage s, slot j (tankLineL) and the right chain's line of stage 5 - j,
    // slot s (tankLineR), which has the same length tankLength[s][j]. Place g's
    // cells start at tankLineOffset(g).
    double tankLines[tankMemoryCells][2];
    // 2 x each place's position: its cell's index in doubles. Sixteen bits hold
    // the longest line's, and eight advance at a time; the last four pad.
    std::int16_t tankCursor[tankCursorCount];

    double feedback[tankSlotCount][2]; // feedbackL, feedbackR: slots 1..6
    double shelfState[3][2];           // shelfStateL, shelfStateR: slots 3..5

    // Undersampling clock and the three-point curve history.
    double curveNewest[2];
    double curveMiddle[2];
    double curveOldest[2];
    double inputSum[2];
    double clockPhase;

    // Distance cascades: partial stage states and whole stages 0..25.
    double outputFraction[2];
    double outputStage[distanceStageCount][2];
    double tickFraction[2];
    double tickStage[distanceStageCount][2];
    std::int32_t primedStages;

    // Modulation walks.
    double injectionDrift;
    double feedbackGain;
    std::int32_t driftCount, gainCount;

    // Noise generators: the input guard, the modulation and the output dither.
    std::uint32_t noiseStateL, noiseStateR;

    // The block controls last derived and what they were derived from: a host
    // sends the same rate and values block after block, and deriving them
    // (the correctly rounded cube above all) costs as much as a frame. Not part
    // of the sound; a reset empties it.
    struct ControlsCache
    {
        std::int32_t valid; // 0 after a reset
        std::int32_t arithmetic;
        double sampleRate;
        float parameters[5];
        BlockControls controls;
    } controlsCache;
};

// Sets every field to its reset value and, last, seeds both noise generators
// from the C library's rand (left first).
void resetEngineState(EngineState& state);

// Sets every field but the two noise generators' states to its reset value:
// the reset without the draw, which calls rand and so may lock. Safe on the
// audio thread (no allocation, lock or system call).
void clearEngineKeepingNoise(EngineState& state);

// Draws fresh seeds for both generators, left first; a draw of 0 is drawn again.
void seedNoiseStates(EngineState& state);

// The same rule with the draws from `draw(source)` in place of the C library's
// rand, for a copy of the engine that runs away from the host's threads (rand's
// state is the host's, and it may lock).
void seedNoiseStates(EngineState& state, std::uint32_t (*draw)(void* source), void* source);

} // namespace cindervault
