// The factory presets: named starting points that every format with a preset
// list offers, in this order. The first is the default settings, so that a
// host showing the first entry of a fresh instance tells the truth. The values
// are in the parameters' index order (Regen, Position, DownRez, Distance,
// Dry/Wet) and chosen as multiples of 1/16, which the six-decimal text shows
// exactly ("0.312500", not "0.299999"; three decimals round 0.3125 to "0.313").
// Names stay within a host's usual preset column.
#pragma once

#include "plugin/ParameterStore.h"

#include <cstddef>

namespace cindervault
{

struct FactoryPreset
{
    const char* name;
    float values[parameterCount];
    const char* purpose; // one line: what it is for
};

constexpr std::size_t factoryPresetCount = 9;
extern const FactoryPreset factoryPresets[factoryPresetCount];

constexpr std::size_t factoryPresetNameLimit = 16;

// The preset of that name (exact, case and all), or null.
const FactoryPreset* findFactoryPreset(const char* name);

// The preset at that position of the list, or null past its end.
const FactoryPreset* factoryPresetAt(std::size_t index);

// Sets all five values through the store's own range rule.
void applyFactoryPreset(const FactoryPreset& preset, ParameterStore& store);

} // namespace cindervault
