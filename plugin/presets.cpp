#include "plugin/presets.h"

#include <cstring>

namespace cindervault
{

// Each line's reverberation time is measured fully wet at 48 kHz (see the
// README's preset table for the command). DownRez 0.75 halves the network's
// rate, which doubles every delay: the large spaces get their size from it
// and their top end rolls off as a large space's does.
// clang-format off
const FactoryPreset factoryPresets[] = {
    //                Regen    Position DownRez  Distance Dry/Wet
    {"Default",      {0.5f,    0.75f,   1.0f,    0.25f,   0.5f},
        "the plug-in's own settings: a mid-sized, even space to start from"},
    {"Small Room",   {0.125f,  0.125f,  1.0f,    0.25f,   0.25f},
        "a short, close ambience that thickens a voice or a drum without a tail"},
    {"Medium Room",  {0.25f,   0.375f,  1.0f,    0.25f,   0.3125f},
        "a live room around drums, guitars and ensembles"},
    {"Chamber",      {0.375f,  0.5f,    1.0f,    0.125f,  0.3125f},
        "a dense, bright decay of about a second for vocals and snare"},
    {"Hall",         {0.5625f, 0.875f,  1.0f,    0.375f,  0.375f},
        "a concert hall for strings, piano and pads"},
    {"Large Hall",   {0.5f,    0.875f,  0.75f,   0.375f,  0.375f},
        "a bigger, darker hall with later reflections for slow material"},
    {"Cathedral",    {0.6875f, 1.0f,    0.75f,   0.4375f, 0.4375f},
        "a stone space of many seconds for choirs, organ and ambient swells"},
    {"Endless Tail", {1.0f,    1.0f,    0.75f,   0.375f,  0.5f},
        "Regen at its top: a wash that outlasts the music, for drones and pads"},
    {"Lo-Fi Space",  {0.0625f, 0.5f,    0.1875f, 0.0f,    0.4375f},
        "the network at a few kHz: grainy, aliased echoes for effects"},
};
// clang-format on

static_assert(sizeof factoryPresets / sizeof factoryPresets[0] == factoryPresetCount, "one line per preset");

const FactoryPreset* findFactoryPreset(const char* name)
{
    if (name == nullptr) return nullptr;
    for (const FactoryPreset& preset : factoryPresets)
        if (std::strcmp(preset.name, name) == 0) return &preset;
    return nullptr;
}

const FactoryPreset* factoryPresetAt(std::size_t index)
{
    return index < factoryPresetCount ? &factoryPresets[index] : nullptr;
}

void applyFactoryPreset(const FactoryPreset& preset, ParameterStore& store)
{
    for (int i = 0; i < parameterCount; ++i) store.set(i, preset.values[i]);
}

} // namespace cindervault
