// The LV2 plug-in library: one C descriptor table and thin callbacks that
// check their arguments and forward to the core's plug-in instance. The
// control ports are the plug-in's only state, and hosts save and restore
// them themselves.
#include "lv2/ports.h"
#include "plugin/Instance.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

#include <lv2/core/lv2.h>

#include <cstdint>

namespace cindervault::lv2
{

namespace
{

struct Instance
{
    const float* inputL = nullptr;
    const float* inputR = nullptr;
    float* outputL = nullptr;
    float* outputR = nullptr;
    const float* controls[parameterCount] = {};
    EngineInstance plugin{PluginFormat::lv2};
};

// Draws the noise seeds from the C library's rand, left first, as the VST
// construction does.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    auto* instance = newPluginObject<Instance>();
    if (instance != nullptr) instance->plugin.setSampleRate(sampleRate);
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto* instance = static_cast<Instance*>(handle);
    switch (port)
    {
    case portInputL:
        instance->inputL = static_cast<const float*>(data);
        break;
    case portInputR:
        instance->inputR = static_cast<const float*>(data);
        break;
    case portOutputL:
        instance->outputL = static_cast<float*>(data);
        break;
    case portOutputR:
        instance->outputR = static_cast<float*>(data);
        break;
    default:
        if (port >= portFirstControl && port < portCount)
            instance->controls[port - portFirstControl] = static_cast<const float*>(data);
        break;
    }
}

// After instantiate or deactivate, a plug-in must start from no history: the
// reverb is cleared, and the noise generators run on from where they are (the
// core's LV2 row).
void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->plugin.hostEvent(HostEvent::activate); }

void deactivate(LV2_Handle) {}

// One engine call per run (a run too long for the engine's count in
// consecutive pieces). A host may write anything into a control port, so each
// value is brought into range first; a port left unconnected makes the run do
// nothing, and so does a run of no frames.
void run(LV2_Handle handle, uint32_t sampleCount)
{
    auto* instance = static_cast<Instance*>(handle);
    if (sampleCount == 0) return;
    if (instance->inputL == nullptr || instance->inputR == nullptr || instance->outputL == nullptr ||
        instance->outputR == nullptr)
        return;
    float parameters[parameterCount];
    for (int i = 0; i < parameterCount; ++i)
    {
        const float* control = instance->controls[i];
        if (control == nullptr) return;
        parameters[i] = sanitizeParameter(i, *control);
    }
    instance->plugin.processWithValues(
        StereoBuffers<float>{instance->inputL, instance->inputR, instance->outputL, instance->outputR}, sampleCount,
        parameters);
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {
    identity::lv2Uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

} // namespace

} // namespace cindervault::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &cindervault::lv2::descriptor : nullptr;
}
