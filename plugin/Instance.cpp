/*
 * Turns host events into changes of the engine's memory, and the decay time into a frame count.
 * Creation and later events take their rule from the format's table and both end in apply;
 * tailFrames reads only stored parameters and the rate.
 */
#include "plugin/Instance.h"

#include "plugin/tail.h"

#include <cmath>

namespace cindervault
{

EngineInstance::EngineInstance(PluginFormat format)
    : pluginFormat(format), singlePrecision(format == PluginFormat::audioUnit ? Arithmetic::singlePrecisionExtended
                                                                              : Arithmetic::singlePrecision),
      rate(44100.0)
{
    // The Audio Unit's first seeds come with its Initialize; until then the
    // generators stand at zero, defined.
    engine.noiseStateL = 0;
    engine.noiseStateR = 0;
    // Follows the zeroing because the clear rule keeps the noise state it finds.
    apply(resetRulesOf(format).onCreate);
}

bool EngineInstance::isUsableSampleRate(double candidate) { return std::isfinite(candidate) && candidate > 0.0; }

void EngineInstance::hostEvent(HostEvent event)
{
    if (const std::optional<MemoryRule> rule = memoryRuleFor(pluginFormat, event)) apply(*rule);
}

void EngineInstance::apply(MemoryRule rule)
{
    switch (rule)
    {
    case MemoryRule::keep:
        break;
    case MemoryRule::clear:
        clearEngineKeepingNoise(engine);
        break;
    case MemoryRule::clearWithNewSeeds:
        resetEngineState(engine);
        break;
    }
}

std::uint32_t PluginInstance::tailFrames(std::uint32_t infinite) const
{
    const double seconds = tailSeconds(parameters.get(parameterRegen), parameters.get(parameterDownRez), sampleRate());
    if (std::isinf(seconds)) return infinite;
    const double frames = std::ceil(seconds * sampleRate());
    // Negated so that NaN gives 1 as well.
    if (!(frames >= 1.0)) return 1;
    // With infinite at 4294967295 the cap is 4294967294, which keeps the cast in range and the
    // answer distinct.
    if (!(frames < static_cast<double>(infinite))) return infinite - 1;
    return static_cast<std::uint32_t>(frames);
}

} // namespace cindervault
