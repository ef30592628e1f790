// The engine's processing call.
//
// The network does not run at the host's rate. The guarded input is summed over
// `cycleLength` frames; once per cycle, at a tick, the sum enters the early
// stage, the modulated injection, the feedback network and the tick-rate
// Distance cascade, and the result becomes the newest of three curve points.
// On every frame the output is read from that curve at the clock's phase, runs
// through the output-rate cascade, is mixed with the dry input and finished in
// the block's precision. The frame loop itself is in sampleLoop.h.
#include "engine.h"

#include "controls.h"
#include "frameKernels.h"
#include "numerics.h"

#include <cstdint>
#include <cstring>

namespace cindervault
{

// Values compared as bit patterns: -0 differs from +0, and a NaN equals itself.
static std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

static std::uint32_t bitsOf(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The controls for this block: the ones derived for the previous block when
// the rate, the values (bit for bit) and the arithmetic are the same.
static const BlockControls& controlsFor(EngineState& state, double sampleRate,
                                        const float (&parameters)[parameterCount], DistanceArithmetic arithmetic)
{
    static_assert(sizeof state.controlsCache.parameters == sizeof parameters, "one cached value per parameter");
    EngineState::ControlsCache& cache = state.controlsCache;
    const auto form = static_cast<std::int32_t>(arithmetic);
    bool same = cache.valid != 0 && cache.arithmetic == form && bitsOf(cache.sampleRate) == bitsOf(sampleRate);
    for (int p = 0; p < parameterCount && same; ++p) same = bitsOf(cache.parameters[p]) == bitsOf(parameters[p]);
    if (!same)
    {
        cache.controls = deriveBlockControls(sampleRate, parameters, arithmetic);
        cache.sampleRate = sampleRate;
        std::memcpy(cache.parameters, parameters, sizeof parameters);
        cache.arithmetic = form;
        cache.valid = 1;
    }
    return cache.controls;
}

static const FrameKernels& kernels() { return usesHardwareFusedMultiplyAdd() ? fusedKernels : portableKernels; }

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount], const float* inputL,
                  const float* inputR, float* outputL, float* outputR, std::int32_t frames, Flavour flavour)
{
    if (frames <= 0) return;
    if (flavour == Flavour::audioUnit)
    {
        const BlockControls c = controlsFor(state, sampleRate, parameters, DistanceArithmetic::audioUnit);
        kernels().audioUnit(state, c, inputL, inputR, outputL, outputR, frames);
    }
    else
    {
        const BlockControls c = controlsFor(state, sampleRate, parameters, DistanceArithmetic::vstSingle);
        kernels().vstSingle(state, c, inputL, inputR, outputL, outputR, frames);
    }
}

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount],
                  const double* inputL, const double* inputR, double* outputL, double* outputR, std::int32_t frames)
{
    if (frames <= 0) return;
    const BlockControls c = controlsFor(state, sampleRate, parameters, DistanceArithmetic::vstDouble);
    kernels().vstDouble(state, c, inputL, inputR, outputL, outputR, frames);
}

} // namespace cindervault
