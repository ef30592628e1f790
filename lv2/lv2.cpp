// The LV2 plug-in library: one C descriptor table and thin callbacks that
// check their arguments and forward to the engine. Each instance owns one
// engine state for its whole life; the control ports are the plug-in's only
// state, and hosts save and restore them themselves.
#include "engine/engine.h"
#include "lv2/ports.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace cindervault::lv2
{

namespace
{

struct Instance
{
    double sampleRate;
    const float* inputL;
    const float* inputR;
    float* outputL;
    float* outputR;
    const float* controls[parameterCount];
    EngineState engine;
};

// The engine state is far too large for anything but the heap, and the reset
// leaves the fields it does not set as the zero-filled storage had them.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    void* storage = ::operator new(sizeof(Instance), std::align_val_t(alignof(Instance)), std::nothrow);
    if (storage == nullptr) return nullptr;
    std::memset(storage, 0, sizeof(Instance));
    auto* instance = static_cast<Instance*>(storage);
    instance->sampleRate = sampleRate;
    // Draws the noise seeds from the C library's rand, left first, as the VST
    // construction does.
    resetEngineState(instance->engine);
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

// Activation neither clears nor reseeds the engine: like the VST build across
// suspend and resume, the network keeps its tail and its noise states.
void activate(LV2_Handle) {}

void deactivate(LV2_Handle) {}

// One engine call per run. A host may write anything into a control port, so
// each value is brought into range first; a port left unconnected makes the
// run do nothing, and so does a run of no frames.
void run(LV2_Handle handle, uint32_t sampleCount)
{
    auto* instance = static_cast<Instance*>(handle);
    constexpr auto maxFrames = static_cast<uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (sampleCount == 0 || sampleCount > maxFrames) return;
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
    processBlock(instance->engine, instance->sampleRate, parameters, instance->inputL, instance->inputR,
                 instance->outputL, instance->outputR, static_cast<std::int32_t>(sampleCount), Arithmetic::standard);
}

void cleanup(LV2_Handle handle)
{
    if (handle == nullptr) return;
    auto* instance = static_cast<Instance*>(handle);
    ::operator delete(instance, std::align_val_t(alignof(Instance)));
}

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
