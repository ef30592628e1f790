// The LV2 plug-in's ports, in index order: the stereo input (left first, as
// hosts map file channels to audio ports by index), the stereo output, then
// one control input per parameter of the core, in the core's order. The glue
// and the generated plug-in description both take their indices from here.
#pragma once

#include "plugin/parameters.h"

#include <cstdint>

namespace cindervault::lv2
{

enum PortIndex : std::uint32_t
{
    portInputL = 0,
    portInputR = 1,
    portOutputL = 2,
    portOutputR = 3,
    portFirstControl = 4,
    portCount = portFirstControl + parameterCount
};

struct AudioPortInfo
{
    PortIndex index;
    bool isInput;
    const char* symbol;
    const char* name;
    const char* designation; // the port group's channel designation (pg: / lv2: names)
    const char* comment;     // one line for the description
};

constexpr AudioPortInfo audioPorts[] = {
    {portInputL, true, "in_left", "Left In", "left", "The left channel of the input."},
    {portInputR, true, "in_right", "Right In", "right", "The right channel of the input."},
    {portOutputL, false, "out_left", "Left Out", "left", "The left channel of the output, dry and wet mixed."},
    {portOutputR, false, "out_right", "Right Out", "right", "The right channel of the output, dry and wet mixed."},
};

// The UI's URI is the plug-in's with this suffix.
constexpr const char* uiUriSuffix = "#ui";

// The LV2 version of the plug-in, from the product's one version. LV2 reads a
// minor version of zero, or an odd minor or micro version, as a development
// build that hosts should hide; doubling keeps every release even and non-zero
// and the order of releases intact (1.0.0 is 2000.0, 1.2.3 is 2004.6).
constexpr int lv2MinorVersion(int major, int minor) { return 2 * (1000 * major + minor); }
constexpr int lv2MicroVersion(int patch) { return 2 * patch; }

} // namespace cindervault::lv2
