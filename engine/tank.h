// The feedback network: two chains of six stages, six delay lines a stage, each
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

// Smoothing of slots 1 and 6: a one-pole average with the slot's previous value.
static inline Pair smoothFeedback(Pair z, Pair previous) { return (z + previous) * 0.5; }

// Shelf of slots 3 to 5: (1 - 0.25 z^-1) / (1 - 0.21875 z^-1), a gentle cut of the lows.
static inline Pair shelfFeedback(Pair z, double* shelfState)
{
    const Pair h = 0.25 * loadPair(shelfState);
    const Pair value = z + (-0.125 * h);
    storePair(shelfState, h + value);
    return value;
}

// What each chain leaves the other: its last mix z1..z6 through the filters.
// Lanes cross here: the left chain's result feeds the right chain.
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

// The cursor of each grid place's last cell (2 x its length).
struct GridCursorLimits
{
    std::int32_t limit[tankLineCount];
    constexpr GridCursorLimits() : limit{}
    {
        for (int g = 0; g < tankLineCount; ++g) limit[g] = 2 * gridLength(g);
    }
};
constexpr GridCursorLimits gridCursorLimits{};

// Advances all 36 shared positions, four at a time, as advanceCursor does; `write` receives the old
// cursors, where this tick's inputs go.
static inline void advanceTankPositions(EngineState& state, std::int32_t (&write)[tankLineCount])
{
    std::memcpy(write, state.tankCursor, sizeof write);
    for (int g = 0; g < tankLineCount; g += 4)
    {
        Int4 cursor, limit;
        std::memcpy(&cursor, state.tankCursor + g, sizeof cursor);
        std::memcpy(&limit, gridCursorLimits.limit + g, sizeof limit);
        cursor = cursor + 2;
        cursor = cursor & ~(cursor > limit); // past the length: back to 0
        std::memcpy(state.tankCursor + g, &cursor, sizeof cursor);
    }
#if defined(__GNUC__)
    // Let the line addresses come from memory, one load each, rather than be
    // picked out of the vector registers lane by lane.
    __asm__ volatile("" ::: "memory");
#endif
}

// The cell at `cursor` of a grid place, addressed from the start of the network's
// memory: the place's offset folds into the address, and no per-place base
// pointer needs a register.
static inline double* tankCell(EngineState& state, int place, std::int32_t cursor)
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
    const std::int32_t cells = gridLength(place) + 1;
    const std::int32_t position = state.tankCursor[place] / 2;
    const std::int32_t cell = ((position - age) % cells + cells) % cells;
    return state.tankLines[tankOffsets.offset[place] + cell][chain == 0 ? laneL : laneR];
}

// Steps all 72 lines once and returns [tankOutL, tankOutR]. Stage s of both
// chains runs in one pass: lane 0 is the left chain's line (s, j), kept in lane
// 0 of place (s, j); lane 1 is the right chain's line (s, j), kept in lane 1 of
// place (j, 5 - s). Each line is written at its old position and read at its
// new one; a line is at least 6 long, so the read never sees the write.
// `write` holds the positions before advanceTankPositions, which has run.
static inline Pair runTank(EngineState& state, const std::int32_t (&write)[tankLineCount], const Pair (&injection)[6])
{
    Pair input[6], x[6];
    for (int j = 0; j < 6; ++j) input[j] = injection[j];
#pragma GCC unroll 6
    for (int s = 0; s < tankStageCount; ++s)
    {
#pragma GCC unroll 6
        for (int j = 0; j < 6; ++j)
        {
            const int placeL = gridPlace(s, j), placeR = gridPlaceOfRight(s, j);
            x[j] = loadLanes(tankCell(state, placeL, state.tankCursor[placeL]) + laneL,
                             tankCell(state, placeR, state.tankCursor[placeR]) + laneR);
        }
#pragma GCC unroll 6
        for (int j = 0; j < 6; ++j)
        {
            const int placeL = gridPlace(s, j), placeR = gridPlaceOfRight(s, j);
            storeLaneL(tankCell(state, placeL, write[placeL]) + laneL, input[j]);
            storeLaneR(tankCell(state, placeR, write[placeR]) + laneR, input[j]);
        }
        mixStage(x, input);
    }

    updateFeedback(state, input);
    return input[0] * tankOutputScale; // z1: the sum of slots 2 to 6 of the last stage
}

// One whole step: the positions advance, then the lines step.
static inline Pair runTank(EngineState& state, const Pair (&injection)[6])
{
    std::int32_t write[tankLineCount];
    advanceTankPositions(state, write);
    return runTank(state, write, injection);
}

} // namespace cindervault
