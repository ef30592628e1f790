// The factory presets as a VST 3 program list: one list on the root unit and
// a program-change parameter, through which hosts list and choose them. A
// program chosen on the controller's side is handed to the host as edits of
// the values it changes, so that the host's controls, automation and saved
// session follow; the processor applies a chosen program within its
// processing call and reports the five values as output changes too, for
// hosts that send a program to the processor alone. Nothing asks the host for
// a restart from inside its call (some hosts hold a lock there). The state
// holds the values, not the program: a session reloads what the user last
// heard, tweaks and all.
#pragma once

#include "plugin/presets.h"
#include "vst3/abi/Vst3Abi.h"

namespace cindervault
{

// Fixed ids, never changed after a release: hosts store them in sessions.
constexpr vst3::ParamID programParameterId = 100;
constexpr vst3::ProgramListID factoryProgramListId = 1;

constexpr auto programCount = static_cast<vst3::int32>(factoryPresetCount);

// The program a normalized value of the program-change parameter selects:
// index / (count - 1), rounded to the nearest, clamped; NaN is the first.
const FactoryPreset& programAt(vst3::ParamValue normalized);
vst3::ParamValue normalizedProgram(vst3::int32 index);

void describeProgramParameter(vst3::ParameterInfo& info);

} // namespace cindervault
