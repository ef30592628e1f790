// The Position-selected early stage: three layers of three delay lines per
// channel, each layer mixed into the next. Position only chooses the nine
// lengths, and a new length is taken up by one pair per tick, while the signal
// is nearly silent.
#pragma once

#include "DelayLine.h"
#include "EngineState.h"
#include "Pair.h"
#include "tables.h"

#include <cmath>
#include <cstring>

namespace cindervault
{

enum EarlyPair : int
{
    pairA,
    pairB,
    pairC,
    pairD,
    pairE,
    pairF,
    pairG,
    pairH,
    pairI
};

constexpr double earlyQuietThreshold = 0.06125;
constexpr double earlyOutputScale = -0.0625;

static inline double* earlyCell(EngineState& state, int pair, std::int32_t cursor)
{
    // Addressed from the start of the early memory, so that the pair's offset
    // folds into the address.
    return &state.earlyLines[0][0] + (2 * static_cast<std::ptrdiff_t>(earlyOffsets.offset[pair]) + cursor);
}

// Examines one pair per tick, in turn: if its length differs from the Position
// row's and the signal is quiet, the pair takes the new length and starts
// silent. The quiet test sees the sample period's own inputs and what the two
// lines are about to overwrite.
static inline void retuneEarlyPair(EngineState& state, std::int32_t positionRow, double guardedInputL,
                                   double guardedInputR)
{
    const int k = state.earlyCheckSlot;
    const std::int32_t target = sortedTankLengths[positionRow + earlyOffset[k]];
    if (target != state.earlyLength[k])
    {
        const double* about = earlyCell(state, k, state.earlyCursor[k]);
        const double quiet =
            (std::fabs(about[laneL]) + (std::fabs(guardedInputL) + std::fabs(guardedInputR))) + std::fabs(about[laneR]);
        if (quiet < earlyQuietThreshold)
        {
            const std::size_t cells = static_cast<std::size_t>(lineCells(earlyMaxLength(k)));
            std::memset(earlyCell(state, k, 0), 0, cells * sizeof state.earlyLines[0]);
            state.earlyLength[k] = target;
        }
    }
    state.earlyCheckSlot = k + 1 >= earlyPairCount ? 0 : k + 1;
}

// Advances the nine positions as advanceCursor does, the first eight four at a
// time and the last on its own; `write` receives the old cursors, where this
// tick's inputs go.
constexpr int earlyCursorsAtOnce = 4;
constexpr int earlyCursorsInVectors = earlyPairCount - earlyPairCount % earlyCursorsAtOnce;
static_assert(earlyPairCount - earlyCursorsInVectors == 1, "one pair's cursor advances on its own");

static inline void advanceEarlyPositions(EngineState& state, std::int32_t (&write)[earlyPairCount])
{
    std::memcpy(write, state.earlyCursor, sizeof write);
    for (int k = 0; k < earlyCursorsInVectors; k += earlyCursorsAtOnce)
    {
        Int4 cursor, length;
        std::memcpy(&cursor, state.earlyCursor + k, sizeof cursor);
        std::memcpy(&length, state.earlyLength + k, sizeof length);
        cursor = cursor + 2;
        cursor = cursor & ~(cursor > length + length); // past the length: back to 0
        std::memcpy(state.earlyCursor + k, &cursor, sizeof cursor);
    }
    constexpr int last = earlyPairCount - 1;
    state.earlyCursor[last] = advanceCursor(write[last], state.earlyLength[last]);
}

// Each value of a layer's mix is its own line's output minus twice the other
// two: three times the reflection that inverts the layer's common part.
static inline Pair layerMix(Pair own, Pair other1, Pair other2) { return own + -2.0 * (other1 + other2); }

struct EarlyResult
{
    Pair earlyOut;  // the early stage's output, [left, right]
    Pair tankInput; // what enters the tank, [left chain, right chain]
};

// Steps all eighteen lines once. The left channel runs its layers through pairs
// A B C, D E F, G H I; the right channel through C F I, B E H, A D G (the left
// layers' columns, last first). Lane 0 of every value below is the left
// channel's line, lane 1 the right channel's.
static inline EarlyResult runEarlyStage(EngineState& state, Pair tickInput)
{
    // Both lines of a pair advance together: write at the old position, read at
    // the new one. The lines are at least 6 long, so no read sees this tick's
    // writes, and all reads can come first.
    std::int32_t write[earlyPairCount];
    advanceEarlyPositions(state, write);
    Pair out[earlyPairCount];
#pragma GCC unroll 9
    for (int k = 0; k < earlyPairCount; ++k) out[k] = loadPair(earlyCell(state, k, state.earlyCursor[k]));

    const Pair layer1[3] = {joinLanes(out[pairA], out[pairC]), joinLanes(out[pairB], out[pairF]),
                            joinLanes(out[pairC], out[pairI])};
    const Pair into2[3] = {layerMix(layer1[0], layer1[1], layer1[2]), layerMix(layer1[1], layer1[0], layer1[2]),
                           layerMix(layer1[2], layer1[0], layer1[1])};
    const Pair layer2[3] = {joinLanes(out[pairD], out[pairB]), out[pairE], joinLanes(out[pairF], out[pairH])};
    const Pair into3[3] = {layerMix(layer2[0], layer2[1], layer2[2]), layerMix(layer2[1], layer2[0], layer2[2]),
                           layerMix(layer2[2], layer2[0], layer2[1])};
    const Pair layer3[3] = {joinLanes(out[pairG], out[pairA]), joinLanes(out[pairH], out[pairD]),
                            joinLanes(out[pairI], out[pairG])};

    // What each pair's two lines take in: [left channel's input, right channel's].
    const Pair input[earlyPairCount] = {
        joinLanes(tickInput, into3[0]), // A: left layer 1, right layer 3
        joinLanes(tickInput, into2[0]), // B: left layer 1, right layer 2
        tickInput,                      // C: layer 1 on both sides
        joinLanes(into2[0], into3[1]),  // D
        into2[1],                       // E: layer 2 on both sides
        joinLanes(into2[2], tickInput), // F
        joinLanes(into3[0], into3[2]),  // G
        joinLanes(into3[1], into2[2]),  // H
        joinLanes(into3[2], tickInput), // I
    };
#pragma GCC unroll 9
    for (int k = 0; k < earlyPairCount; ++k) storePair(earlyCell(state, k, write[k]), input[k]);

    EarlyResult r;
    r.earlyOut = earlyOutputScale * layerMix(layer3[0], layer3[1], layer3[2]);
    r.tankInput = tickInput - r.earlyOut;
    return r;
}

} // namespace cindervault
