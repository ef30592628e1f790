#include "EngineState.h"

#include <cstdlib>
#include <cstring>

namespace cindervault
{

// rand gives 0 .. RAND_MAX, at most 2^31 - 1: the 32-bit negation of a draw
// is 0 for a draw of 0 and otherwise at least 2^32 - RAND_MAX, far above the
// smallest seed the generator is given.
constexpr std::uint32_t smallestSeed = 16386u;
static_assert(0u - static_cast<std::uint32_t>(RAND_MAX) >= smallestSeed, "only a draw of 0 gives a small seed");

void seedNoiseStates(EngineState& state)
{
    // The 32-bit negation of the first non-zero draw: the seeds lie in the top
    // of the range and are never 0.
    auto draw = []()
    {
        std::uint32_t seed = 1;
        do
        {
            seed = static_cast<std::uint32_t>(std::rand()) * 0xFFFFFFFFu;
        } while (seed == 0);
        return seed;
    };
    state.noiseStateL = draw();
    state.noiseStateR = draw();
}

static void clearEngineState(EngineState& state)
{
    // Every memory, filter and cascade state to zero; this also covers the slack
    // cells beyond each line, which nothing reads.
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    for (std::int32_t& cursor : state.earlyCursor) cursor = 2;                         // position 1
    for (int k = 0; k < earlyPairCount; ++k) state.earlyLength[k] = earlyMaxLength(k); // the Position 1.0 set
    state.earlyCheckSlot = 0;
    for (std::int16_t& cursor : state.tankCursor) cursor = 0; // position 0
    state.clockPhase = 1.0;                                   // the first frame after a reset ticks
    state.primedStages = 0;
    state.injectionDrift = 0.0;
    state.feedbackGain = 0.0006;
    state.driftCount = 0;
    state.gainCount = 0;
}

void resetEngineState(EngineState& state)
{
    clearEngineState(state);
    seedNoiseStates(state);
}

void clearEngineKeepingNoise(EngineState& state)
{
    const std::uint32_t noiseL = state.noiseStateL;
    const std::uint32_t noiseR = state.noiseStateR;
    clearEngineState(state);
    state.noiseStateL = noiseL;
    state.noiseStateR = noiseR;
}

} // namespace cindervault
