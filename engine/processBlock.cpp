// The engine's processing call.
//
// The reverb does not run at the host's rate. The guarded input is summed over
// `cycleLength` frames; once that many, when the clock ticks, the sum enters
// the early stage, the modulated injection, the tank and the tick-rate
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

// Derives and keeps the controls for a rate, values and arithmetic not seen
// in the block before. Out of line, so that the check that usually finds them
// the same stays a few instructions.
[[gnu::noinline]] static void deriveIntoCache(EngineState::ControlsCache& cache, double sampleRate,
                                              const float (&parameters)[parameterCount], Arithmetic arithmetic)
{
    cache.controls = deriveBlockControls(sampleRate, parameters, arithmetic);
    cache.sampleRate = sampleRate;
    std::memcpy(cache.parameters, parameters, sizeof parameters);
    cache.arithmetic = static_cast<std::int32_t>(arithmetic);
    cache.valid = 1;
}

// The controls for this block: the ones derived for the previous block when
// the rate, the values (bit for bit) and the arithmetic are the same. Hosts
// that split blocks at automation points, or run one frame at a time, make this
// check once a frame, so it is written without branches or a loop.
static const BlockControls& controlsFor(EngineState& state, double sampleRate,
                                        const float (&parameters)[parameterCount], Arithmetic arithmetic)
{
    static_assert(sizeof state.controlsCache.parameters == sizeof parameters, "one cached value per parameter");
    static_assert(parameterCount == 5, "the comparison below names each parameter");
    EngineState::ControlsCache& cache = state.controlsCache;
    const std::uint32_t differentValues =
        (bitsOf(cache.parameters[0]) ^ bitsOf(parameters[0])) | (bitsOf(cache.parameters[1]) ^ bitsOf(parameters[1])) |
        (bitsOf(cache.parameters[2]) ^ bitsOf(parameters[2])) | (bitsOf(cache.parameters[3]) ^ bitsOf(parameters[3])) |
        (bitsOf(cache.parameters[4]) ^ bitsOf(parameters[4]));
    const bool same = (cache.valid != 0) & (cache.arithmetic == static_cast<std::int32_t>(arithmetic)) &
                      (bitsOf(cache.sampleRate) == bitsOf(sampleRate)) & (differentValues == 0);
    if (!same) deriveIntoCache(cache, sampleRate, parameters, arithmetic);
    // The frame loop reads the controls through a reference either way: they
    // are not copied for each call.
    return cache.controls;
}

static const FrameKernels& kernels() { return usesHardwareFusedMultiplyAdd() ? fusedKernels : portableKernels; }

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount], const float* inputL,
                  const float* inputR, float* outputL, float* outputR, std::int32_t frames, Arithmetic arithmetic)
{
    if (frames <= 0) return;
    if (arithmetic == Arithmetic::singlePrecisionExtended)
    {
        const BlockControls& c = controlsFor(state, sampleRate, parameters, Arithmetic::singlePrecisionExtended);
        kernels().singlePrecisionExtended(state, c, inputL, inputR, outputL, outputR, frames);
    }
    else
    {
        const BlockControls& c = controlsFor(state, sampleRate, parameters, Arithmetic::singlePrecision);
        kernels().singlePrecision(state, c, inputL, inputR, outputL, outputR, frames);
    }
}

void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount],
                  const double* inputL, const double* inputR, double* outputL, double* outputR, std::int32_t frames)
{
    if (frames <= 0) return;
    const BlockControls& c = controlsFor(state, sampleRate, parameters, Arithmetic::doublePrecision);
    kernels().doublePrecision(state, c, inputL, inputR, outputL, outputR, frames);
}

} // namespace cindervault
