// The engine's processing call: the sample loop with its undersampling clock.
//
// The network does not run at the host's rate. The guarded input is summed over
// `cycleLength` frames; once per cycle, at a tick, the sum enters the early
// stage, the modulated injection, the feedback network and the tick-rate
// Distance cascade, and the result becomes the newest of three curve points.
// On every frame the output is read from that curve at the clock's phase, runs
// through the output-rate cascade, is mixed with the dry input and finished in
// the block's precision.
#include "engine.h"

#include "controls.h"
#include "distance.h"
#include "early.h"
#include "injection.h"
#include "noise.h"
#include "tank.h"

#include <cmath>
#include <cstring>

namespace cindervault
{
namespace
{

constexpr double curveScale = -0.0625;

// Should the network ever produce something that is not finite (double input
// near the top of the double range can overflow it), its memory is cleared so
// that the reverb recovers by itself. The clock, the modulation walks, the
// parameters and the noise states carry on.
void clearNetwork(EngineState& state)
{
    std::memset(state.earlyLineL, 0, sizeof state.earlyLineL);
    std::memset(state.earlyLineR, 0, sizeof state.earlyLineR);
    std::memset(state.tankLineL, 0, sizeof state.tankLineL);
    std::memset(state.tankLineR, 0, sizeof state.tankLineR);
    for (int j = 0; j < tankSlotCount; ++j) state.feedbackL[j] = state.feedbackR[j] = 0.0;
    for (int j = 0; j < 3; ++j) state.shelfStateL[j] = state.shelfStateR[j] = 0.0;
    state.curveNewestL = state.curveNewestR = 0.0;
    state.curveMiddleL = state.curveMiddleR = 0.0;
    state.curveOldestL = state.curveOldestR = 0.0;
    state.outputFractionL = state.outputFractionR = 0.0;
    state.tickFractionL = state.tickFractionR = 0.0;
    for (int k = 0; k < distanceStageCount; ++k)
    {
        state.outputStageL[k] = state.outputStageR[k] = 0.0;
        state.tickStageL[k] = state.tickStageR[k] = 0.0;
    }
}

// One step of the network, on the frame whose clock passed the threshold.
void runTick(EngineState& state, const BlockControls& c, InjectChain injectChain, double guardedInputL,
             double guardedInputR, double tickInputL, double tickInputR, std::uint32_t noiseL,
             std::uint32_t noiseR)
{
    checkEarlyPair(state, c.positionRow, guardedInputL, guardedInputR);
    const EarlyResult early = runEarlyStage(state, tickInputL, tickInputR);
    stepModulation(state, tickInputL, tickInputR, c.regenTarget, noiseL, noiseR);

    double injectionL[6], injectionR[6];
    injectChain(state.feedbackL, state.injectionDrift, state.feedbackGain, early.tankInputL, injectionL);
    injectChain(state.feedbackR, state.injectionDrift, state.feedbackGain, early.tankInputR, injectionR);
    const TankOutput tank = runTank(state, injectionL, injectionR);

    double cascL = tank.tankOutL, cascR = tank.tankOutR;
    tickCascade(state, c, cascL, cascR);

    // The early output reaches the curve directly as well as through the network.
    state.curveOldestL = state.curveMiddleL;
    state.curveMiddleL = state.curveNewestL;
    state.curveNewestL = cascL + early.earlyOutL;
    state.curveOldestR = state.curveMiddleR;
    state.curveMiddleR = state.curveNewestR;
    state.curveNewestR = cascR + early.earlyOutR;
}

// A quadratic curve through the last three tick results, read at phase t. The
// middle point enters twice, so the weights add up to 2, not 1; at t = 0 it
// gives the two points before the newest, and it joins up from one cycle to
// the next.
inline double readCurve(double oldest, double middle, double newest, double t)
{
    const double u = 1.0 - t;
    double a = (u * oldest) * u;
    a = a + middle;
    const double b = ((middle + middle) * u) * t;
    a = a + b;
    a = a + (t * newest) * t;
    return a * curveScale;
}

enum class Finish
{
    ditherDouble,   // VST single precision: the dither and its sum in double
    ditherExtended, // Audio Unit: the dither and its sum in extended precision
    noDither        // VST double precision: the mix stored as it is
};

template <typename Sample, Finish finish>
void processFrames(EngineState& state, const BlockControls& c, const Sample* inputL, const Sample* inputR,
                   Sample* outputL, Sample* outputR, std::int32_t frames)
{
    const InjectChain injectChain = selectInjection();
    double clockPhase = state.clockPhase;
    double inputSumL = state.inputSumL, inputSumR = state.inputSumR;
    std::uint32_t noiseL = state.noiseStateL, noiseR = state.noiseStateR;

    for (std::int32_t i = 0; i < frames; ++i)
    {
        // Both inputs of a frame are read before either output is written, so
        // the host may process in place.
        const double guardedInputL = guardInput(static_cast<double>(inputL[i]), noiseL);
        const double guardedInputR = guardInput(static_cast<double>(inputR[i]), noiseR);

        clockPhase = clockPhase + c.clockStep;
        inputSumL = inputSumL + guardedInputL * c.clockStep;
        inputSumR = inputSumR + guardedInputR * c.clockStep;
        if (clockPhase > c.tickThreshold)
        {
            clockPhase = 0.0;
            runTick(state, c, injectChain, guardedInputL, guardedInputR, inputSumL, inputSumR, noiseL, noiseR);
            inputSumL = 0.0;
            inputSumR = 0.0;
        }

        double curveOutL = readCurve(state.curveOldestL, state.curveMiddleL, state.curveNewestL, clockPhase);
        double curveOutR = readCurve(state.curveOldestR, state.curveMiddleR, state.curveNewestR, clockPhase);
        if (!std::isfinite(curveOutL) || !std::isfinite(curveOutR))
        {
            clearNetwork(state);
            curveOutL = curveOutR = 0.0;
        }

        primeStages(state, c.distanceStages, curveOutL, curveOutR);
        double wetL = curveOutL, wetR = curveOutR;
        outputCascade(state, c, wetL, wetR);

        const double mixL = wetL * c.wetGain + guardedInputL * c.dryGain;
        const double mixR = wetR * c.wetGain + guardedInputR * c.dryGain;

        if constexpr (finish == Finish::noDither)
        {
            advanceNoise(noiseL, noiseR);
            outputL[i] = mixL;
            outputR[i] = mixR;
        }
        else if constexpr (finish == Finish::ditherDouble)
        {
            ditherToFloat(mixL, mixR, noiseL, noiseR, outputL[i], outputR[i]);
        }
        else
        {
            ditherToFloatExtended(mixL, mixR, noiseL, noiseR, outputL[i], outputR[i]);
        }
    }

    state.clockPhase = clockPhase;
    state.inputSumL = inputSumL;
    state.inputSumR = inputSumR;
    state.noiseStateL = noiseL;
    state.noiseStateR = noiseR;
}

} // namespace

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount],
                  const float* inputL, const float* inputR, float* outputL, float* outputR, std::int32_t frames,
                  Flavour flavour)
{
    if (flavour == Flavour::audioUnit)
    {
        const BlockControls c = deriveBlockControls(sampleRate, parameters, DistanceArithmetic::audioUnit);
        processFrames<float, Finish::ditherExtended>(state, c, inputL, inputR, outputL, outputR, frames);
    }
    else
    {
        const BlockControls c = deriveBlockControls(sampleRate, parameters, DistanceArithmetic::vstSingle);
        processFrames<float, Finish::ditherDouble>(state, c, inputL, inputR, outputL, outputR, frames);
    }
}

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount],
                  const double* inputL, const double* inputR, double* outputL, double* outputR,
                  std::int32_t frames)
{
    const BlockControls c = deriveBlockControls(sampleRate, parameters, DistanceArithmetic::vstDouble);
    processFrames<double, Finish::noDither>(state, c, inputL, inputR, outputL, outputR, frames);
}

} // namespace cindervault
