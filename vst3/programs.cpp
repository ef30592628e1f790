// The program list of the Cindervault VST 3 effect (IUnitInfo) and the
// program-change parameter's texts; the processing call applies programs
// (process.cpp).
#include "vst3/programs.h"

#include "vst3/CindervaultVst3.h"
#include "vst3/convert.h"

#include <cmath>
#include <cstring>

namespace cindervault
{

namespace
{

bool isFactoryList(vst3::ProgramListID id) { return id == factoryProgramListId; }

bool isProgram(vst3::int32 index) { return index >= 0 && index < programCount; }

} // namespace

const FactoryPreset& programAt(vst3::ParamValue normalized)
{
    const double steps = static_cast<double>(programCount - 1);
    const double position = std::isnan(normalized) ? 0.0 : std::round(normalized * steps);
    const double clamped = position < 0.0 ? 0.0 : (position > steps ? steps : position);
    return factoryPresets[static_cast<std::size_t>(clamped)];
}

vst3::ParamValue normalizedProgram(vst3::int32 index)
{
    return static_cast<double>(index) / static_cast<double>(programCount - 1);
}

void describeProgramParameter(vst3::ParameterInfo& info)
{
    info.id = programParameterId;
    copyText(info.title, "Program");
    copyText(info.shortTitle, "Program");
    copyText(info.units, "");
    info.stepCount = programCount - 1;
    info.defaultNormalizedValue = 0.0; // the first program is the default settings
    info.unitId = vst3::kRootUnitId;
    info.flags = vst3::kCanAutomate | vst3::kIsList | vst3::kIsProgramChange;
}

vst3::int32 VST3_CALL CindervaultVst3::getUnitCount() { return 1; }

vst3::tresult VST3_CALL CindervaultVst3::getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info)
{
    if (unitIndex != 0) return vst3::kInvalidArgument;
    info.id = vst3::kRootUnitId;
    info.parentUnitId = vst3::kNoParentUnitId;
    copyText(info.name, "Root");
    info.programListId = factoryProgramListId;
    return vst3::kResultOk;
}

vst3::int32 VST3_CALL CindervaultVst3::getProgramListCount() { return 1; }

vst3::tresult VST3_CALL CindervaultVst3::getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info)
{
    if (listIndex != 0) return vst3::kInvalidArgument;
    info.id = factoryProgramListId;
    copyText(info.name, "Factory");
    info.programCount = programCount;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                                        vst3::String128 name)
{
    if (!isFactoryList(listId) || !isProgram(programIndex) || name == nullptr) return vst3::kInvalidArgument;
    copyText(name, sizeof(vst3::String128) / sizeof(vst3::char16), factoryPresets[programIndex].name);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString,
                                                        vst3::String128)
{
    return vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::hasProgramPitchNames(vst3::ProgramListID, vst3::int32)
{
    return vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16,
                                                             vst3::String128)
{
    return vst3::kResultFalse;
}

vst3::UnitID VST3_CALL CindervaultVst3::getSelectedUnit() { return vst3::kRootUnitId; }

vst3::tresult VST3_CALL CindervaultVst3::selectUnit(vst3::UnitID unitId)
{
    return unitId == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult VST3_CALL CindervaultVst3::getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::int32,
                                                      vst3::UnitID&)
{
    return vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*)
{
    return vst3::kNotImplemented;
}

// The controller shows a chosen program's values at once, and hands each value
// the program changes to the host as an edit (begin, perform, end), the
// format's way for a plug-in to change a parameter itself: the host moves its
// own control, treats it as the musician's change (automation, undo) and
// passes it on to the processor, which takes the program from the same change
// in its next block anyway. Edits, and no restart: some hosts hold a lock
// across this call that a restart takes again. A program that changes nothing
// (chosen again, or automation playing the same program back) tells the host
// nothing.
vst3::tresult CindervaultVst3::selectProgram(vst3::ParamValue value)
{
    const double clamped = std::isnan(value) ? 0.0 : (value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value));
    programValue.store(clamped, std::memory_order_relaxed);
    float before[parameterCount];
    float chosen[parameterCount];
    controllerValues.snapshot(before);
    applyFactoryPreset(programAt(clamped), controllerValues);
    controllerValues.snapshot(chosen);
    // A host that answers an edit by setting the program again gets no second round.
    if (componentHandler == nullptr || reportingProgram) return vst3::kResultOk;
    reportingProgram = true;
    for (int i = 0; i < parameterCount; ++i)
    {
        if (chosen[i] == before[i]) continue;
        const auto id = static_cast<vst3::ParamID>(i);
        componentHandler->beginEdit(id);
        componentHandler->performEdit(id, static_cast<double>(chosen[i]));
        componentHandler->endEdit(id);
    }
    reportingProgram = false;
    return vst3::kResultOk;
}

vst3::tresult CindervaultVst3::programText(vst3::ParamValue value, vst3::String128 string)
{
    copyText(string, sizeof(vst3::String128) / sizeof(vst3::char16), programAt(value).name);
    return vst3::kResultOk;
}

vst3::tresult CindervaultVst3::programFromText(const vst3::char16* string, vst3::ParamValue& value)
{
    char text[128];
    if (!asciiText(string, text)) return vst3::kResultFalse;
    for (vst3::int32 i = 0; i < programCount; ++i)
        if (std::strcmp(text, factoryPresets[i].name) == 0)
        {
            value = normalizedProgram(i);
            return vst3::kResultOk;
        }
    return vst3::kResultFalse;
}

} // namespace cindervault
