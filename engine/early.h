// The Position-selected early stage: three layers of three delay lines per
// channel, each layer mixed into the next. Position only chooses the nine
// lengths, and a new length is taken up by one pair per tick, while the signal
// is nearly silent.
#pragma once

#include "DelayLine.h"
#include "EngineState.h"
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

inline double* earlyBufferL(EngineState& state, int pair) { return state.earlyLineL + earlyLineOffset(pair); }
inline double* earlyBufferR(EngineState& state, int pair) { return state.earlyLineR + earlyLineOffset(pair); }

inline void clearEarlyPair(EngineState& state, int pair)
{
    const std::size_t cells = static_cast<std::size_t>(lineCells(earlyMaxLength(pair)));
    std::memset(earlyBufferL(state, pair), 0, cells * sizeof(double));
    std::memset(earlyBufferR(state, pair), 0, cells * sizeof(double));
}

// Examines one pair per tick, in turn: if its length differs from the Position
// row's and the signal is quiet, the pair takes the new length and starts
// silent. The quiet test sees the sample period's own inputs and what the two
// lines are about to overwrite.
inline void checkEarlyPair(EngineState& state, std::int32_t positionRow, double guardedInputL,
                           double guardedInputR)
{
    const int k = state.earlyCheckSlot;
    const std::int32_t target = early[positionRow + earlyOffset[k]];
    if (target != state.earlyLength[k])
    {
        const std::int32_t position = state.earlyPosition[k];
        const double quiet = (std::fabs(earlyBufferL(state, k)[position]) +
                              (std::fabs(guardedInputL) + std::fabs(guardedInputR))) +
                             std::fabs(earlyBufferR(state, k)[position]);
        if (quiet < earlyQuietThreshold)
        {
            clearEarlyPair(state, k);
            state.earlyLength[k] = target;
        }
    }
    state.earlyCheckSlot = k + 1 > 8 ? 0 : k + 1;
}

// Each value of a layer's mix is its own partner minus twice the other two: three
// times the reflection that inverts the layer's common part.
inline double layerMix(double own, double other1, double other2) { return own + -2.0 * (other1 + other2); }

struct EarlyResult
{
    double earlyOutL, earlyOutR;
    double tankInputL, tankInputR;
};

inline EarlyResult runEarlyStage(EngineState& state, double tickInputL, double tickInputR)
{
    // Both lines of a pair advance together; write at the old position, read at
    // the new one.
    std::int32_t write[earlyPairCount], read[earlyPairCount];
    for (int k = 0; k < earlyPairCount; ++k)
    {
        write[k] = state.earlyPosition[k];
        read[k] = advancePosition(write[k], state.earlyLength[k]);
        state.earlyPosition[k] = read[k];
    }
    auto stepL = [&](int pair, double input) {
        double* buffer = earlyBufferL(state, pair);
        buffer[write[pair]] = input;
        return buffer[read[pair]];
    };
    auto stepR = [&](int pair, double input) {
        double* buffer = earlyBufferR(state, pair);
        buffer[write[pair]] = input;
        return buffer[read[pair]];
    };

    // Left: layers A B C, D E F, G H I.
    const double aL = stepL(pairA, tickInputL);
    const double bL = stepL(pairB, tickInputL);
    const double cL = stepL(pairC, tickInputL);
    const double dL = stepL(pairD, layerMix(aL, bL, cL));
    const double eL = stepL(pairE, layerMix(bL, aL, cL));
    const double fL = stepL(pairF, layerMix(cL, aL, bL));
    const double gL = stepL(pairG, layerMix(dL, eL, fL));
    const double hL = stepL(pairH, layerMix(eL, dL, fL));
    const double iL = stepL(pairI, layerMix(fL, dL, eL));

    // Right: layers C F I, B E H, A D G (the left layers' columns, last first).
    const double cR = stepR(pairC, tickInputR);
    const double fR = stepR(pairF, tickInputR);
    const double iR = stepR(pairI, tickInputR);
    const double bR = stepR(pairB, layerMix(cR, fR, iR));
    const double eR = stepR(pairE, layerMix(fR, cR, iR));
    const double hR = stepR(pairH, layerMix(iR, cR, fR));
    const double aR = stepR(pairA, layerMix(bR, eR, hR));
    const double dR = stepR(pairD, layerMix(eR, bR, hR));
    const double gR = stepR(pairG, layerMix(hR, bR, eR));

    EarlyResult r;
    r.earlyOutL = earlyOutputScale * layerMix(gL, hL, iL);
    r.earlyOutR = earlyOutputScale * layerMix(aR, dR, gR);
    r.tankInputL = tickInputL - r.earlyOutL;
    r.tankInputR = tickInputR - r.earlyOutR;
    return r;
}

} // namespace cindervault
