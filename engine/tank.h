// The tank, the reverb's feedback network: two chains of six stages, six delay lines a stage, each
// stage's outputs mixed into the next by the symmetric conference matrix of
// order 6. Each chain's last mix, lightly filtered, feeds the other chain at the
// next tick.
#pragma once

#include "DelayLine.h"
#include "EngineState.h"
#include "Pair.h"
#include "tables.h"

namespace cindervault
{

constexpr double tankOutputScale = 0.015625;

// Applying the mix twice gives 5 times the identity: each stage multiplies the
// energy of its six values by exactly 5.
static inline void mixStage(const Pair (&x)[6], Pair (&y)[6])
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

// Smoothing of slots 0 and 5: a one-pole average with the slot's previous value.
static inline Pair smoothFeedback(Pair z, Pair previous) { return (z + previous) * 0.5; }

// Shelf of slots 2 to 4: (1 - 0.25 z^-1) / (1 - 0.21875 z^-1), a gentle cut of the lows.
static inline Pair shelfFeedback(Pair z, double* shelfState)
{
    const Pair h = 0.25 * loadPair(shelfState);
    const Pair value = z + (-0.125 * h);
    storePair(shelfState, h + value);
    return value;
}

// What each chain leaves the other: its last mix z[0..5] through the filters,
// slot j taking z[j + 1] (slot 5 taking z[0]). Lanes cross here: the left
// chain's result feeds the right chain.
static inline void updateFeedback(EngineState& state, const Pair (&z)[6])
{
    Pair crossed[6];
    for (int j = 0; j < 6; ++j) crossed[j] = swapLanes(z[j]);
    storePair(state.feedback[0], smoothFeedback(crossed[1], loadPair(state.feedback[0])));
    storePair(state.feedback[1], crossed[2]);
    storePair(state.feedback[2], shelfFeedback(crossed[3], state.shelfState[0]));
    storePair(state.feedback[3], shelfFeedback(crossed[4], state.shelfState[1]));
    storePair(state.feedback[4], shelfFeedback(crossed[5], state.shelfState[2]));
    storePair(state.feedback[5], smoothFeedback(crossed[0], loadPair(state.feedback[5])));
}

// A tank line of length L keeps its last L values in cells 0..L - 1, and
// reads and writes the same cell each tick: the cell at its position holds
// what it wrote L ticks ago, which the tick reads before writing over it. So
// one position per place serves both accesses. Positions are cursors, as in
// the early stage: 2 x the position, the cell's index in doubles.

// The cursor of each grid place's last cell (2 x (length - 1)); 0 for the padding.
struct GridCursorLimits
{
    std::int16_t limit[tankCursorCount];
    constexpr GridCursorLimits() : limit{}
    {
        for (int g = 0; g < tankLineCount; ++g) limit[g] = static_cast<std::int16_t>(2 * (gridLength(g) - 1));
    }
};
constexpr GridCursorLimits gridCursorLimits{};
constexpr bool tankCursorsFitSixteenBits()
{
    for (int g = 0; g < tankLineCount; ++g)
        if (2 * (gridLength(g) - 1) > 32767) return false;
    return true;
}
static_assert(tankCursorsFitSixteenBits(), "every tank cursor fits in sixteen bits");

// Advances all 36 shared positions, eight at a time: one cell on, back to 0 past the last.
static inline void advanceTankPositions(EngineState& state)
{
    for (int g = 0; g < tankCursorCount; g += 8)
    {
        Short8 cursor, limit;
        std::memcpy(&cursor, state.tankCursor + g, sizeof cursor);
        std::memcpy(&limit, gridCursorLimits.limit + g, sizeof limit);
        cursor = cursor + 2;
        cursor = cursor & ~(cursor > limit); // past the last cell: back to 0
        std::memcpy(state.tankCursor + g, &cursor, sizeof cursor);
    }
}

// The cell at `cursor` of a grid place, addressed from the start of the tank's
// memory: the place's offset folds into the address, and no per-place base
// pointer needs a register.
static inline double* tankCell(EngineState& state, int place, std::int16_t cursor)
{
    return &state.tankLines[0][0] + (2 * static_cast<std::ptrdiff_t>(tankOffsets.offset[place]) + cursor);
}

// The length of chain `chain`'s line (stage, slot): 0 is the left chain, 1 the right.
constexpr std::int32_t tankLineLength(int chain, int stage, int slot)
{
    return chain == 0 ? tankLength[stage][slot] : gridLength(gridPlaceOfRight(stage, slot));
}

// What chain `chain`'s line (stage, slot) wrote `age` ticks ago, for age 1 (the
// last tick) up to the line's length (what the next tick reads): the line's
// memory as the sound sees it, whatever the layout.
static inline double tankLineValue(const EngineState& state, int chain, int stage, int slot, std::int32_t age)
{
    const int place = chain == 0 ? gridPlace(stage, slot) : gridPlaceOfRight(stage, slot);
    const std::int32_t cells = gridLength(place);
    const std::int32_t position = state.tankCursor[place] / 2;
    const std::int32_t cell = ((position - age) % cells + cells) % cells;
    return state.tankLines[tankOffsets.offset[place] + cell][chain == 0 ? laneL : laneR];
}

// Steps all 72 lines once and returns the tank's output, [left chain, right
// chain]. Stage s of both
// chains runs in one pass: lane 0 is the left chain's line (s, j), kept in lane
// 0 of place (s, j); lane 1 is the right chain's line (s, j), kept in lane 1 of
// place (j, 5 - s). Each line reads its cell, then writes the tick's value
// there; the positions advance after the last stage. A stage's six slots go in
// two groups of three, reads then writes, so that six cell addresses are live
// at a time: twelve do not fit in the general registers beside the frame
// loop's own, and the spills cost more than the grouping.
static inline Pair runTank(EngineState& state, const Pair (&injection)[6])
{
    Pair input[6], x[6];
    for (int j = 0; j < 6; ++j) input[j] = injection[j];
#pragma GCC unroll 6
    for (int s = 0; s < tankStageCount; ++s)
    {
#pragma GCC unroll 2
        for (int h = 0; h < 6; h += 3)
        {
            double* cellL[3];
            double* cellR[3];
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j)
            {
                const int placeL = gridPlace(s, h + j), placeR = gridPlaceOfRight(s, h + j);
                cellL[j] = tankCell(state, placeL, state.tankCursor[placeL]) + laneL;
                cellR[j] = tankCell(state, placeR, state.tankCursor[placeR]) + laneR;
                x[h + j] = loadLanes(cellL[j], cellR[j]);
            }
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j)
            {
                storeLaneL(cellL[j], input[h + j]);
                storeLaneR(cellR[j], input[h + j]);
            }
        }
        mixStage(x, input);
    }
    advanceTankPositions(state);

    updateFeedback(state, input);
    return input[0] * tankOutputScale; // z[0]: the sum of slots 1 to 5 of the last stage
}

} // namespace cindervault
