#include "plugin/Instance.h"

#include "plugin/tail.h"

#include <cmath>

namespace cindervault
{

namespace
{

const ResetRules& rulesOf(PluginFormat format)
{
    for (const ResetRules& row : resetTable)
        if (row.format == format) return row;
    return resetTable[0];
}

} // namespace

PluginInstance::PluginInstance(PluginFormat format)
    : rules(rulesOf(format)),
      arithmetic(format == PluginFormat::audioUnit ? Arithmetic::audioUnit : Arithmetic::standard), rate(44100.0)
{
    // The Audio Unit's first seeds come with its Initialize; until then the
    // generators stand at zero, defined.
    engine.noiseStateL = 0;
    engine.noiseStateR = 0;
    apply(rules.onCreate);
}

bool PluginInstance::isUsableSampleRate(double candidate) { return std::isfinite(candidate) && candidate > 0.0; }

void PluginInstance::hostEvent(HostEvent event)
{
    apply(event == HostEvent::activate ? rules.onActivate : rules.onReset);
}

void PluginInstance::apply(MemoryRule rule)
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
    if (!(frames >= 1.0)) return 1;
    if (!(frames < static_cast<double>(infinite))) return infinite - 1;
    return static_cast<std::uint32_t>(frames);
}

} // namespace cindervault
