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

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cindervault
{

constexpr double curveScale = -0.0625;

// Should the reverb ever produce something that is not finite (double input
// near the top of the double range can overflow it), what holds the bad value
// is cleared so that the reverb recovers by itself: the network's memory when
// its output at a tick is not finite, the cascades and the curve when their
// values are not. The clock, the modulation walks, the parameters and the
// noise states carry on.
static void clearNetwork(EngineState& state)
{
    std::memset(state.earlyLines, 0, sizeof state.earlyLines);
    std::memset(state.tankLines, 0, sizeof state.tankLines);
    std::memset(state.feedback, 0, sizeof state.feedback);
    std::memset(state.shelfState, 0, sizeof state.shelfState);
}

static void clearCascadesAndCurve(EngineState& state)
{
    std::memset(state.curveNewest, 0, sizeof state.curveNewest);
    std::memset(state.curveMiddle, 0, sizeof state.curveMiddle);
    std::memset(state.curveOldest, 0, sizeof state.curveOldest);
    std::memset(state.outputFraction, 0, sizeof state.outputFraction);
    std::memset(state.outputStage, 0, sizeof state.outputStage);
    std::memset(state.tickFraction, 0, sizeof state.tickFraction);
    std::memset(state.tickStage, 0, sizeof state.tickStage);
}

struct NetworkOutput
{
    Pair earlyOut, tankOut;
    bool finite;
};

// One step of the network, on the frame whose clock passed the threshold: the
// early stage, the modulation walks, the injection and the feedback network.
template <typename Fused>
static NetworkOutput runNetwork(EngineState& state, const BlockControls& c, Pair guardedInput, Pair tickInput,
                                std::uint32_t noiseL, std::uint32_t noiseR)
{
    checkEarlyPair(state, c.positionRow, guardedInput[laneL], guardedInput[laneR]);
    const EarlyResult earlyStage = runEarlyStage(state, tickInput);
    stepModulation(state, tickInput[laneL], tickInput[laneR], c.regenTarget, noiseL, noiseR);

    Pair injection[6];
    injectFeedback<Fused>(state, earlyStage.tankInput, injection);
    const Pair tankOut = runTank(state, injection);
    return {earlyStage.earlyOut, tankOut, isFinite(earlyStage.earlyOut) && isFinite(tankOut)};
}

// The history shift at the end of a tick: the early output reaches the curve
// directly as well as through the network and the tick-rate cascade.
static inline void shiftCurve(Pair& oldest, Pair& middle, Pair& newest, Pair point)
{
    oldest = middle;
    middle = newest;
    newest = point;
}

// A quadratic curve through the last three tick results, read at phase t. The
// middle point enters twice, so the weights add up to 2, not 1; at t = 0 it
// gives the two points before the newest, and it joins up from one cycle to
// the next.
static inline Pair readCurve(Pair oldest, Pair middle, Pair newest, double t)
{
    if (t == 0.0)
    {
        // On a ticking frame the terms in t vanish. They are skipped wherever
        // that gives the same bits (a non-zero sum, finite points), so that
        // the newest point, just written by this very tick, holds nothing up.
        const Pair sum = oldest + middle;
        if (sum[laneL] != 0.0 && sum[laneR] != 0.0 && isFinite(middle + middle) && isFinite(newest))
            return sum * curveScale;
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

// The frames are processed in runs of up to this many. The network runs frame
// by frame; each Distance cascade then runs over the whole run stage by stage,
// so that its long chain of dependent additions overlaps from frame to frame
// instead of holding every frame up. Same operations in the same order per
// value: the same bits as frame by frame.
constexpr int runFrames = 32;

struct Run
{
    Pair guardedInput[runFrames];
    double phase[runFrames];         // the clock's phase at the curve read
    std::uint32_t noiseL[runFrames]; // the states after each frame's advance
    std::uint32_t noiseR[runFrames];
    bool ticked[runFrames];
    bool networkCleared[runFrames];
    Pair earlyOut[runFrames], tankOut[runFrames]; // of the frames that ticked
    Pair curveOut[runFrames];
    Pair wet[runFrames];
    int ticks[runFrames]; // which frames ticked, in order
    int tickCount;
};

// The fractional stage and the whole stages of one cascade over a run of
// inputs, stage by stage; the states are read once and written once.
static inline void cascadeRun(Pair* values, int count, double* fraction, double (*stages)[2], const BlockControls& c)
{
    Pair s = loadPair(fraction);
    for (int i = 0; i < count; ++i)
    {
        s = (values[i] + s) * 0.5;
        values[i] = c.distanceComplement * values[i] + c.distanceFraction * s;
    }
    storePair(fraction, s);
    if (c.distanceStages < 0 || c.distanceStages >= distanceStageCount) return;
    for (int k = c.distanceStages; k >= 0; --k)
    {
        Pair stage = loadPair(stages[k]);
        for (int i = 0; i < count; ++i)
        {
            stage = (values[i] + stage) * 0.5;
            values[i] = stage;
        }
        storePair(stages[k], stage);
    }
}

// The cascades and the curve over a run, stage by stage. Returns false, having
// changed nothing, if anything in the run is not finite or must be cleared;
// the run is then taken frame by frame.
static inline bool cascadesByStage(EngineState& state, const BlockControls& c, Run& run, int frames)
{
    Pair casc[runFrames];
    for (int i = 0; i < run.tickCount; ++i)
    {
        if (run.networkCleared[run.ticks[i]]) return false;
        casc[i] = run.tankOut[run.ticks[i]];
    }
    // The tick cascade into copies of its states: they are committed only if
    // the whole run is finite.
    double fraction[2];
    double stages[distanceStageCount][2];
    std::memcpy(fraction, state.tickFraction, sizeof fraction);
    std::memcpy(stages, state.tickStage, sizeof stages);
    cascadeRun(casc, run.tickCount, fraction, stages, c);

    Pair oldest = loadPair(state.curveOldest), middle = loadPair(state.curveMiddle),
         newest = loadPair(state.curveNewest);
    bool finite = true;
    for (int f = 0, i = 0; f < frames; ++f)
    {
        if (run.ticked[f])
        {
            shiftCurve(oldest, middle, newest, casc[i] + run.earlyOut[f]);
            finite = finite && isFinite(newest);
            ++i;
        }
        run.curveOut[f] = readCurve(oldest, middle, newest, run.phase[f]);
        finite = finite && isFinite(run.curveOut[f]);
    }
    if (!finite) return false;

    std::memcpy(state.tickFraction, fraction, sizeof fraction);
    std::memcpy(state.tickStage, stages, sizeof stages);
    storePair(state.curveOldest, oldest);
    storePair(state.curveMiddle, middle);
    storePair(state.curveNewest, newest);
    // From finite curve values the output cascade cannot overflow.
    for (int f = 0; f < frames; ++f) run.wet[f] = run.curveOut[f];
    cascadeRun(run.wet, frames, state.outputFraction, state.outputStage, c);
    return true;
}

// The same, frame by frame, with the clearing of whatever is not finite and
// the priming of newly engaged stages.
static inline void cascadesByFrame(EngineState& state, const BlockControls& c, Run& run, int frames)
{
    for (int f = 0; f < frames; ++f)
    {
        if (run.ticked[f])
        {
            Pair earlyOut = run.earlyOut[f], tank = run.tankOut[f];
            if (run.networkCleared[f])
            {
                clearCascadesAndCurve(state);
                earlyOut = tank = Pair{0.0, 0.0};
            }
            Pair oldest = loadPair(state.curveOldest), middle = loadPair(state.curveMiddle),
                 newest = loadPair(state.curveNewest);
            shiftCurve(oldest, middle, newest, tickCascade(state, c, tank) + earlyOut);
            storePair(state.curveOldest, oldest);
            storePair(state.curveMiddle, middle);
            storePair(state.curveNewest, newest);
            if (!isFinite(newest)) clearCascadesAndCurve(state);
        }
        Pair curveOut = readCurve(loadPair(state.curveOldest), loadPair(state.curveMiddle), loadPair(state.curveNewest),
                                  run.phase[f]);
        if (!isFinite(curveOut))
        {
            clearCascadesAndCurve(state);
            curveOut = Pair{0.0, 0.0};
        }
        primeStages(state, c.distanceStages, curveOut);
        run.wet[f] = outputCascade(state, c, curveOut);
    }
}

template <typename Fused, typename Sample, Finish finish>
static inline void processRun(EngineState& state, const BlockControls& c, const Sample* inputL, const Sample* inputR,
                              Sample* outputL, Sample* outputR, int frames)
{
    Run run;
    run.tickCount = 0;

    // The clock, the network and the noise, frame by frame. All inputs of the
    // run are read before any output is written, so the host may process in
    // place.
    double clockPhase = state.clockPhase;
    Pair inputSum = loadPair(state.inputSum);
    std::uint32_t noiseL = state.noiseStateL, noiseR = state.noiseStateR;
    for (int f = 0; f < frames; ++f)
    {
        const Pair guardedInput =
            guardInputs(Pair{static_cast<double>(inputL[f]), static_cast<double>(inputR[f])}, noiseL, noiseR);
        run.guardedInput[f] = guardedInput;
        clockPhase = clockPhase + c.clockStep;
        inputSum = inputSum + guardedInput * c.clockStep;
        run.ticked[f] = clockPhase > c.tickThreshold;
        run.networkCleared[f] = false;
        if (run.ticked[f])
        {
            clockPhase = 0.0;
            const NetworkOutput out = runNetwork<Fused>(state, c, guardedInput, inputSum, noiseL, noiseR);
            inputSum = Pair{0.0, 0.0};
            run.earlyOut[f] = out.earlyOut;
            run.tankOut[f] = out.tankOut;
            if (!out.finite)
            {
                clearNetwork(state);
                run.networkCleared[f] = true;
            }
            run.ticks[run.tickCount++] = f;
        }
        run.phase[f] = clockPhase;
        advanceNoise(noiseL, noiseR);
        run.noiseL[f] = noiseL;
        run.noiseR[f] = noiseR;
    }
    state.clockPhase = clockPhase;
    storePair(state.inputSum, inputSum);
    state.noiseStateL = noiseL;
    state.noiseStateR = noiseR;

    // Priming can only be due on a block's first frame, which then runs alone.
    if (frames == 1 || !cascadesByStage(state, c, run, frames)) cascadesByFrame(state, c, run, frames);

    // The dry/wet mix, and the output in the block's precision.
    for (int f = 0; f < frames; ++f)
    {
        const Pair mix = run.wet[f] * c.wetGain + run.guardedInput[f] * c.dryGain;
        if constexpr (finish == Finish::noDither)
        {
            outputL[f] = mix[laneL];
            outputR[f] = mix[laneR];
        }
        else if constexpr (finish == Finish::ditherDouble)
        {
            ditherPair(mix, run.noiseL[f], run.noiseR[f], outputL[f], outputR[f]);
        }
        else
        {
            outputL[f] = ditherSampleExtended(mix[laneL], run.noiseL[f]);
            outputR[f] = ditherSampleExtended(mix[laneR], run.noiseR[f]);
        }
    }
}

template <typename Fused, typename Sample, Finish finish>
static void processFrames(EngineState& state, const BlockControls& c, const Sample* inputL, const Sample* inputR,
                          Sample* outputL, Sample* outputR, std::int32_t frames)
{
    for (std::int32_t done = 0; done < frames;)
    {
        // A rise of the stage count primes on the block's first frame, between
        // that frame's tick cascade and its output cascade: that frame runs alone.
        const bool priming = c.distanceStages > state.primedStages;
        const int count = priming ? 1 : static_cast<int>(std::min<std::int32_t>(runFrames, frames - done));
        processRun<Fused, Sample, finish>(state, c, inputL + done, inputR + done, outputL + done, outputR + done,
                                          count);
        done += count;
    }
}

// The three forms of the frame loop with one fused multiply-add.
template <typename Fused>
constexpr FrameKernels kernelsWith()
{
    return {processFrames<Fused, float, Finish::ditherDouble>, processFrames<Fused, float, Finish::ditherExtended>,
            processFrames<Fused, double, Finish::noDither>};
}

} // namespace cindervault
