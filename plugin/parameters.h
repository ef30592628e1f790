// The five parameters as every front end presents them: the name a host
// shows, a symbol for formats that need one, the default, a line saying what
// the control does, and (from texts.h) the display texts and their reading.
// The index order, the defaults and the range rule are the engine's.
#pragma once

#include "engine/engine.h"
#include "plugin/texts.h"

namespace cindervault
{

struct ParameterInfo
{
    const char* name;      // the whole name, for formats with room for it
    const char* shortName; // at most 8 characters: VST 2.4, the Audio Unit, short titles
    const char* symbol;    // lower case, for formats that address ports or ids by name
    float defaultValue;
    const char* description; // one sentence of plain ASCII, for formats that show a hint or comment
};

constexpr ParameterInfo parameterInfo[parameterCount] = {
    {"Regen", "Regen", "regen", parameterDefaults[parameterRegen],
     "Ceiling of the feedback gain: the length of the tail."},
    {"Position", "Positin", "position", parameterDefaults[parameterPosition],
     "Which set of early delay lengths is used, taken up only while the input is quiet."},
    {"DownRez", "DownRez", "downrez", parameterDefaults[parameterDownRez],
     "The internal rate of the network: 1 runs it at about 48 kHz, 0 at 24 ticks a second."},
    {"Distance", "Distnce", "distance", parameterDefaults[parameterDistance],
     "How many averaging stages darken the wet signal: (5 x Distance)^2 of them."},
    {"Dry/Wet", "Dry/Wet", "drywet", parameterDefaults[parameterDryWet], "The output mix."},
};

// A host's double (a normalized or plain 0..1 value) as the float the plug-in
// holds: clamped in double first, so that no double beyond the float range is
// ever converted; NaN gives the default, as sanitizeParameter does.
float parameterFromHost(int index, double value);

} // namespace cindervault
