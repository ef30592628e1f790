#include "EngineState.h"

#include <cstdlib>
#include <cstring>

namespace cindervault
{

void seedNoiseStates(EngineState& state, std::uint32_t (*draw)(void* source), void* source)
{
    // The 32-bit negation of the first usable draw: the seeds lie in the top of
    // the range and are never 0.
    const auto seed = [&]()
    {
        std::uint32_t value = 1;
        do
        {
            value = draw(source) * 0xFFFFFFFFu;
        } while (value < 16386u);
        return value;
    };
    state.noiseStateL = seed();
    state.noiseStateR = seed();
}

void seedNoiseStates(EngineState& state)
{
    seedNoiseStates(
        state, [](void*) { return static_cast<std::uint32_t>(std::rand()); }, nullptr);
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
