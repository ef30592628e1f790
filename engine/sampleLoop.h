// The frame loop and the tick, written once and compiled twice: for every
// x86 processor (with the exact software fused multiply-add), and for those with
// AVX and the fused multiply-add instruction. Everything here has internal
// linkage, so that the two compilations never share a function.
#pragma once

#include "engine.h"

#include "Pair.h"
#include "controls.h"
#include "distance.h"
#include "early.h"
#include "frameKernels.h"
#include "injection.h"
#include "noise.h"
#include "tank.h"

#include <cmath>
#include <cstring>

namespace cindervault
{

constexpr double curveScale = -0.0625;

// Should the network ever produce something that is not finite (double input
// near the top of the double range can overflow it), its memory is cleared so
// that the reverb recovers by itself. The clock, the modulation walks, the
// parameters and the noise states carry on.
static void clearNetwork(EngineState& state)
{
    std::memset(state.earlyLines, 0, sizeof state.earlyLines);
    std::memset(state.tankLines, 0, sizeof state.tankLines);
    std::memset(state.feedback, 0, sizeof state.feedback);
    std::memset(state.shelfState, 0, sizeof state.shelfState);
    std::memset(state.curveNewest, 0, sizeof state.curveNewest);
    std::memset(state.curveMiddle, 0, sizeof state.curveMiddle);
    std::memset(state.curveOldest, 0, sizeof state.curveOldest);
    std::memset(state.outputFraction, 0, sizeof state.outputFraction);
    std::memset(state.outputStage, 0, sizeof state.outputStage);
    std::memset(state.tickFraction, 0, sizeof state.tickFraction);
    std::memset(state.tickStage, 0, sizeof state.tickStage);
}

// One step of the network, on the frame whose clock passed the threshold.
template <typename Fused>
static void runTick(EngineState& state, const BlockControls& c, Pair guardedInput, Pair tickInput, std::uint32_t noiseL,
                    std::uint32_t noiseR)
{
    checkEarlyPair(state, c.positionRow, guardedInput[laneL], guardedInput[laneR]);
    const EarlyResult earlyStage = runEarlyStage(state, tickInput);
    stepModulation(state, tickInput[laneL], tickInput[laneR], c.regenTarget, noiseL, noiseR);

    // The positions advance first: the injection then stays in registers.
    std::int32_t tankWrite[tankLineCount];
    advanceTankPositions(state, tankWrite);
    Pair injection[6];
    injectFeedback<Fused>(state, earlyStage.tankInput, injection);
    const Pair tankOut = runTank(state, tankWrite, injection);
    const Pair cascaded = tickCascade(state, c, tankOut);

    // The early output reaches the curve directly as well as through the network.
    storePair(state.curveOldest, loadPair(state.curveMiddle));
    storePair(state.curveMiddle, loadPair(state.curveNewest));
    storePair(state.curveNewest, cascaded + earlyStage.earlyOut);
}

// A quadratic curve through the last three tick results, read at phase t. The
// middle point enters twice, so the weights add up to 2, not 1; at t = 0 it
// gives the two points before the newest, and it joins up from one cycle to
// the next.
static inline Pair readCurve(const EngineState& state, double t)
{
    const Pair oldest = loadPair(state.curveOldest);
    const Pair middle = loadPair(state.curveMiddle);
    const Pair newest = loadPair(state.curveNewest);
    if (t == 0.0)
    {
        // On a ticking frame the curve gives the two points before the newest;
        // the terms in t vanish. They are skipped wherever that gives the same
        // bits (a non-zero sum, finite points), so that the newest point, just
        // written by this very tick, does not hold the frame up.
        const Pair sum = oldest + middle;
        const Pair doubled = middle + middle;
        if (sum[laneL] != 0.0 && sum[laneR] != 0.0 && isFinite(doubled) && isFinite(newest)) return sum * curveScale;
    }
    const double u = 1.0 - t;
    Pair a = (u * oldest) * u;
    a = a + middle;
    const Pair b = ((middle + middle) * u) * t;
    a = a + b;
    a = a + (t * newest) * t;
    return a * curveScale;
}

enum class Finish : int
{
    ditherDouble,   // VST single precision: the dither and its sum in double
    ditherExtended, // Audio Unit: the dither and its sum in extended precision
    noDither        // VST double precision: the mix stored as it is
};

// Frames are taken in runs of up to `runFrames`. The first pass goes frame by
// frame through the input guard, the clock, the ticks and the curve, and keeps
// each frame's curve value, guarded input and noise states; the output cascade
// then takes the whole run as a wavefront (see outputCascadeRun), and a last
// pass mixes and finishes the samples. Whatever changes the output cascade's
// state in the first pass (priming, the recovery from an overflow) first lets
// the cascade catch up with the frames before it.
constexpr std::int32_t runFrames = 64;

template <typename Fused, typename Sample, Finish finish>
static inline void processFrames(EngineState& state, const BlockControls& c, const Sample* inputL, const Sample* inputR,
                                 Sample* outputL, Sample* outputR, std::int32_t frames)
{
    double clockPhase = state.clockPhase;
    Pair inputSum = loadPair(state.inputSum);
    std::uint32_t noiseL = state.noiseStateL, noiseR = state.noiseStateR;

    Pair curve[runFrames], guarded[runFrames], wet[runFrames];
    std::uint32_t ditherL[runFrames], ditherR[runFrames];
    for (std::int32_t start = 0; start < frames; start += runFrames)
    {
        const std::int32_t count = frames - start < runFrames ? frames - start : runFrames;
        std::int32_t caughtUp = 0; // frames of this run the output cascade has taken
        for (std::int32_t n = 0; n < count; ++n)
        {
            const std::int32_t i = start + n;
            // Both inputs of a frame are read before either output is written, so
            // the host may process in place.
            const Pair guardedInput =
                guardInputs(Pair{static_cast<double>(inputL[i]), static_cast<double>(inputR[i])}, noiseL, noiseR);

            clockPhase = clockPhase + c.clockStep;
            inputSum = inputSum + guardedInput * c.clockStep;
            if (clockPhase > c.tickThreshold)
            {
                clockPhase = 0.0;
                runTick<Fused>(state, c, guardedInput, inputSum, noiseL, noiseR);
                inputSum = Pair{0.0, 0.0};
            }

            Pair curveOut = readCurve(state, clockPhase);
            if (!isFinite(curveOut))
            {
                outputCascadeRun(state, c, curve + caughtUp, wet + caughtUp, n - caughtUp);
                caughtUp = n;
                clearNetwork(state);
                curveOut = Pair{0.0, 0.0};
            }
            if (c.distanceStages > state.primedStages)
            {
                outputCascadeRun(state, c, curve + caughtUp, wet + caughtUp, n - caughtUp);
                caughtUp = n;
                primeStages(state, c.distanceStages, curveOut);
            }
            curve[n] = curveOut;
            guarded[n] = guardedInput;
            advanceNoise(noiseL, noiseR);
            ditherL[n] = noiseL;
            ditherR[n] = noiseR;
        }
        outputCascadeRun(state, c, curve + caughtUp, wet + caughtUp, count - caughtUp);

        for (std::int32_t n = 0; n < count; ++n)
        {
            const std::int32_t i = start + n;
            const Pair mix = wet[n] * c.wetGain + guarded[n] * c.dryGain;
            if constexpr (finish == Finish::noDither)
            {
                outputL[i] = mix[laneL];
                outputR[i] = mix[laneR];
            }
            else if constexpr (finish == Finish::ditherDouble)
            {
                ditherPair(mix, ditherL[n], ditherR[n], outputL[i], outputR[i]);
            }
            else
            {
                outputL[i] = ditherSampleExtended(mix[laneL], ditherL[n]);
                outputR[i] = ditherSampleExtended(mix[laneR], ditherR[n]);
            }
        }
    }

    state.clockPhase = clockPhase;
    storePair(state.inputSum, inputSum);
    state.noiseStateL = noiseL;
    state.noiseStateR = noiseR;
}

// The three forms of the frame loop with one fused multiply-add.
template <typename Fused> constexpr FrameKernels kernelsWith()
{
    return {processFrames<Fused, float, Finish::ditherDouble>, processFrames<Fused, float, Finish::ditherExtended>,
            processFrames<Fused, double, Finish::noDither>};
}

} // namespace cindervault
