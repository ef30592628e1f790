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

// Should the tick ever produce something that is not finite (double input near
// the top of the double range can overflow the tank), every memory of the
// signal is cleared so that the reverb recovers by itself. The clock, the
// modulation walks, the parameters and the noise states carry on.
static void clearSignalMemory(EngineState& state)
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

struct TickResult
{
    Pair tankOut;  // into the tick cascade
    Pair earlyOut; // straight to the curve
};

// One tick, on the frame whose clock passed the threshold: the early stage,
// the modulation and the tank, all of the tick but the cascade and the curve,
// which these never read.
// Inlined into both frame loops: as a call it costs each tick some 25
// instructions of saved registers and passed arguments.
template <typename Fused>
[[gnu::always_inline]] static inline TickResult runTick(EngineState& state, const BlockControls& c, Pair guardedInput,
                                                        Pair tickInput, NoiseLanes noise)
{
    retuneEarlyPair(state, c.positionRow, guardedInput[laneL], guardedInput[laneR]);
    const EarlyResult earlyStage = runEarlyStage(state, tickInput);
    stepModulation(state, tickInput[laneL], tickInput[laneR], c.regenTarget, noise);

    Pair injection[6];
    injectFeedback<Fused>(state, earlyStage.tankInput, injection);
    return {runTank(state, injection), earlyStage.earlyOut};
}

// The last three tick results, oldest first. The tick pass's curve pass
// keeps them in registers; elsewhere they are read from and written to the
// state frame by frame.
struct CurvePoints
{
    Pair oldest, middle, newest;
};

static inline CurvePoints loadCurve(const EngineState& state)
{
    return {loadPair(state.curveOldest), loadPair(state.curveMiddle), loadPair(state.curveNewest)};
}

static inline void storeCurve(EngineState& state, const CurvePoints& points)
{
    storePair(state.curveOldest, points.oldest);
    storePair(state.curveMiddle, points.middle);
    storePair(state.curveNewest, points.newest);
}

// The tick's result becomes the newest curve point. The early output reaches
// the curve directly as well as through the tank.
static inline void pushCurve(CurvePoints& points, Pair cascaded, Pair earlyOut)
{
    points = {points.middle, points.newest, cascaded + earlyOut};
}

static inline void pushCurve(EngineState& state, Pair cascaded, Pair earlyOut)
{
    CurvePoints points = loadCurve(state);
    pushCurve(points, cascaded, earlyOut);
    storeCurve(state, points);
}

// A quadratic curve through the last three tick results, read at phase t. The
// middle point enters twice, so the weights add up to 2, not 1; at t = 0 it
// gives the two points before the newest, and it joins up from one tick to
// the next.
static inline Pair readCurve(const CurvePoints& points, double t)
{
    const Pair oldest = points.oldest, middle = points.middle, newest = points.newest;
    if (t == 0.0)
    {
        // On a ticking frame the curve gives the two points before the newest;
        // the terms in t vanish. They are skipped wherever that gives the same
        // bits (a non-zero sum, finite points), so that the newest point, just
        // written by this very tick, does not hold the frame up.
        const Pair sum = oldest + middle;
        const Pair doubled = middle + middle;
        const Mask usable = (sum != 0.0) & (magnitude(doubled) <= largestFinite) & (magnitude(newest) <= largestFinite);
        if (bothLanes(usable)) return sum * curveScale;
    }
    const double u = 1.0 - t;
    Pair a = (u * oldest) * u;
    a = a + middle;
    const Pair b = ((middle + middle) * u) * t;
    a = a + b;
    a = a + (t * newest) * t;
    return a * curveScale;
}

static inline Pair readCurve(const EngineState& state, double t) { return readCurve(loadCurve(state), t); }

// Below this magnitude a value cannot carry the tick cascade or the curve
// past the double range: a cascade stage averages, and the curve weighs its
// points by at most 5 in all.
constexpr double curveSafeMagnitude = 0x1p1000;

static inline Mask belowSafeMagnitude(Pair v) { return magnitude(v) < curveSafeMagnitude; }

// Whether the tick cascade's state and the curve points are all below the safe
// magnitude (a NaN is not).
static inline bool tickSideBounded(const EngineState& state, const BlockControls& c)
{
    const auto below = [](const double* p) { return belowSafeMagnitude(loadPair(p)); };
    Mask all =
        below(state.tickFraction) & below(state.curveOldest) & below(state.curveMiddle) & below(state.curveNewest);
    const std::int32_t whole =
        c.distanceStages >= 0 && c.distanceStages < distanceStageCount ? c.distanceStages + 1 : 0;
    for (std::int32_t k = 0; k < whole; ++k) all &= below(state.tickStage[k]);
    return bothLanes(all);
}

// Frames are taken in runs of up to `runFrames`, and each Distance cascade, a
// long serial chain when Distance is high, takes a run's values at once as a
// wavefront (see wavefrontStages):
// - the first pass goes frame by frame through the input guard, the clock and
//   the tick, and keeps each frame's phase, guarded input and noise states
//   and each tick's results;
// - the tick cascade's whole stages take the run's ticks; a second pass pushes
//   them into the curve and reads the curve at each frame's phase;
// - the output cascade's whole stages take the run's curve values, and a last
//   pass mixes and finishes the samples.
// Each cascade's partial stage, a serial chain too, runs in the pass that makes
// its values (the ticks, the curve's frames), hidden in that pass's
// longer work.
// The tick never reads the cascades or the curve, except that a curve value
// that is not finite clears it. While every tick result and the tick side's
// state stay below the safe magnitude no curve value can be, so the first pass
// runs ahead; a tick beyond it ends the pass, and the rest of the run goes
// frame by frame, as does a run that starts with stages to prime, or any run
// with fewer than `wavefrontFromStages` whole stages: there the tick cascade is
// short and the extra passes cost more than they save.
constexpr std::int32_t runFrames = 512;
constexpr std::int32_t wavefrontFromStages = cascadeRunFrom;

// On the caller's stack: 32.5 KiB at 512 frames a run.
struct RunBuffers
{
    Pair guarded[runFrames];
    // Each frame's curve value, through the output cascade as it catches up.
    // Until the curve pass reaches a frame, the tick pass keeps there what
    // the curve pass needs of it: on a ticking frame, whose phase is 0, the
    // tick's early output; on any other, the phase in the left lane.
    Pair wet[runFrames];
    NoiseLanes dither[runFrames];
    // The tick pass.
    bool ticked[runFrames];
    Pair cascaded[runFrames]; // each tick's result, through the tick cascade
};

struct FrameClock
{
    double phase;
    Pair inputSum;
    NoiseLanes noise;
};

// The head of every frame, in both frame loops: the input guard, the clock and
// the tick's input sums, and on the frame whose clock passes the threshold the tick,
// whose result goes to `onTick`. Returns the guarded input. Inlined with
// `onTick`, so that each loop keeps its clock in registers and its own use of
// the tick. The noise states move on in the callers, after it: moved in here,
// their step cost the frame loops up to ten instructions a frame.
template <typename Fused, typename Sample, typename OnTick>
[[gnu::always_inline]] static inline Pair stepFrame(EngineState& state, const BlockControls& c, Sample inputL,
                                                    Sample inputR, FrameClock& clock, OnTick&& onTick)
{
    const Pair guardedInput = guardInputs(Pair{static_cast<double>(inputL), static_cast<double>(inputR)}, clock.noise);
    clock.phase = clock.phase + c.clockStep;
    clock.inputSum = clock.inputSum + guardedInput * c.clockStep;
    if (clock.phase > c.tickThreshold)
    {
        clock.phase = 0.0;
        onTick(runTick<Fused>(state, c, guardedInput, clock.inputSum, clock.noise));
        clock.inputSum = Pair{0.0, 0.0};
    }
    return guardedInput;
}

// The tick pass and the curve pass over frames 0 .. count - 1 of a run, as
// far as the tick results stay below the safe magnitude; returns the number of
// frames done. `caughtUp` is how far the output cascade has taken the run.
template <typename Fused, typename Sample>
static inline std::int32_t ticksThenCurve(EngineState& state, const BlockControls& c, const Sample* inputL,
                                          const Sample* inputR, std::int32_t count, FrameClock& passed, RunBuffers& run,
                                          std::int32_t& caughtUp)
{
    // A copy whose address is never taken: the stores into the run buffers
    // cannot touch it, so it stays in registers.
    FrameClock clock = passed;
    std::int32_t n = 0, ticks = 0;
    bool bounded = true;
    while (n < count && bounded)
    {
        bool ticked = false;
        run.guarded[n] = stepFrame<Fused>(
            state, c, inputL[n], inputR[n], clock, [&](const TickResult& r) __attribute__((always_inline)) {
                run.cascaded[ticks] = fractionalStage(r.tankOut, state.tickFraction, c);
                run.wet[n] = r.earlyOut;
                ++ticks;
                ticked = true;
                bounded = bothLanes(belowSafeMagnitude(r.tankOut) & belowSafeMagnitude(r.earlyOut));
            });
        run.ticked[n] = ticked;
        if (!ticked) run.wet[n] = Pair{clock.phase, 0.0};
        clock.noise = advanceNoise(clock.noise);
        run.dither[n] = clock.noise;
        ++n;
    }
    passed = clock;

    tickStagesRun(state, c, run.cascaded, ticks);

    std::int32_t tick = 0;
    CurvePoints points = loadCurve(state);
    // The output cascade's partial stage, a chain from frame to frame, in a
    // register rather than through memory.
    double outputFraction[2];
    storePair(outputFraction, loadPair(state.outputFraction));
    for (std::int32_t i = 0; i < n; ++i)
    {
        double phase = 0.0;
        if (run.ticked[i])
        {
            pushCurve(points, run.cascaded[tick], run.wet[i]);
            ++tick;
        }
        else
        {
            phase = run.wet[i][laneL];
        }
        Pair curveOut = readCurve(points, phase);
        if (!isFinite(curveOut)) // only after a tick beyond the safe magnitude: the last frame of the pass
        {
            outputStagesRun(state, c, run.wet + caughtUp, i - caughtUp);
            caughtUp = i;
            clearSignalMemory(state);
            points = loadCurve(state);
            storePair(outputFraction, loadPair(state.outputFraction));
            curveOut = Pair{0.0, 0.0};
        }
        run.wet[i] = fractionalStage(curveOut, outputFraction, c);
    }
    storeCurve(state, points);
    storePair(state.outputFraction, loadPair(outputFraction));
    return n;
}

// The mix in the block's precision, finished as the flavour says.
template <Arithmetic arithmetic, typename Sample>
static inline void finishSample(Pair mix, NoiseLanes dither, Sample& outL, Sample& outR)
{
    if constexpr (arithmetic == Arithmetic::doublePrecision)
    {
        outL = mix[laneL];
        outR = mix[laneR];
    }
    else if constexpr (arithmetic == Arithmetic::singlePrecision)
    {
        ditherPair(mix, dither, outL, outR);
    }
    else
    {
        outL = ditherSampleExtended(mix[laneL], noiseLeft(dither));
        outR = ditherSampleExtended(mix[laneR], noiseRight(dither));
    }
}

template <typename Fused, typename Sample, Arithmetic arithmetic>
static inline void processFrames(EngineState& state, const BlockControls& c, const Sample* inputL, const Sample* inputR,
                                 Sample* outputL, Sample* outputR, std::int32_t frames)
{
    FrameClock clock{state.clockPhase, loadPair(state.inputSum), noiseLanes(state.noiseStateL, state.noiseStateR)};
    RunBuffers run;
    for (std::int32_t start = 0; start < frames; start += runFrames)
    {
        const std::int32_t count = frames - start < runFrames ? frames - start : runFrames;
        std::int32_t caughtUp = 0; // frames of this run the output cascade has taken
        std::int32_t n = 0;
        // A short output cascade runs frame by frame, and each frame is finished
        // at once.
        const bool direct = c.distanceStages < cascadeRunFrom;
        if (c.distanceStages >= wavefrontFromStages && c.distanceStages <= state.primedStages &&
            tickSideBounded(state, c))
        {
            // A copy for the pass, so that the frame-by-frame loop's clock,
            // whose address is never taken, can stay in registers.
            FrameClock passed = clock;
            n = ticksThenCurve<Fused>(state, c, inputL + start, inputR + start, count, passed, run, caughtUp);
            clock = passed;
        }

        // Frame by frame, where the tick pass stopped.
        for (; n < count; ++n)
        {
            const std::int32_t i = start + n;
            // Both inputs of a frame are read before either output is written, so
            // the host may process in place.
            const Pair guardedInput = stepFrame<Fused>(
                state, c, inputL[i], inputR[i], clock, [&](const TickResult& r) __attribute__((always_inline)) {
                    pushCurve(state, tickCascade(state, c, r.tankOut), r.earlyOut);
                });

            Pair curveOut = readCurve(state, clock.phase);
            if (!isFinite(curveOut))
            {
                outputStagesRun(state, c, run.wet + caughtUp, n - caughtUp);
                caughtUp = n;
                clearSignalMemory(state);
                curveOut = Pair{0.0, 0.0};
            }
            if (c.distanceStages > state.primedStages)
            {
                outputStagesRun(state, c, run.wet + caughtUp, n - caughtUp);
                caughtUp = n;
                primeStages(state, c.distanceStages, curveOut);
            }
            clock.noise = advanceNoise(clock.noise);
            if (direct)
            {
                finishSample<arithmetic>(outputCascade(state, c, curveOut) * c.wetGain + guardedInput * c.dryGain,
                                         clock.noise, outputL[i], outputR[i]);
                caughtUp = n + 1;
                continue;
            }
            run.wet[n] = fractionalStage(curveOut, state.outputFraction, c);
            run.guarded[n] = guardedInput;
            run.dither[n] = clock.noise;
        }

        if (direct) continue;
        outputStagesRun(state, c, run.wet + caughtUp, count - caughtUp);
        for (std::int32_t k = 0; k < count; ++k)
            finishSample<arithmetic>(run.wet[k] * c.wetGain + run.guarded[k] * c.dryGain, run.dither[k],
                                     outputL[start + k], outputR[start + k]);
    }

    state.clockPhase = clock.phase;
    storePair(state.inputSum, clock.inputSum);
    state.noiseStateL = noiseLeft(clock.noise);
    state.noiseStateR = noiseRight(clock.noise);
}

// The three forms of the frame loop with one fused multiply-add.
template <typename Fused> constexpr FrameKernels kernelsWith()
{
    return {processFrames<Fused, float, Arithmetic::singlePrecision>,
            processFrames<Fused, float, Arithmetic::singlePrecisionExtended>,
            processFrames<Fused, double, Arithmetic::doublePrecision>};
}

} // namespace cindervault
