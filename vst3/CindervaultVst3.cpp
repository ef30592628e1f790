// Life, identity, buses, parameters and state of the Cindervault VST 3 effect.
// The processing call is in process.cpp.
#include "vst3/CindervaultVst3.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "vst3/convert.h"
#include "vst3/programs.h"
#include "vst3/view.h"

#include <cstring>

namespace cindervault
{

namespace
{

bool isParameterId(vst3::ParamID id) { return id < static_cast<vst3::ParamID>(parameterCount); }

bool isAudioBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index)
{
    return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

// The core's state loop over a host's stream.
auto readerOf(vst3::IBStream& stream)
{
    return [&stream](void* data, std::size_t size) -> long long
    {
        vst3::int32 count = 0;
        if (stream.read(data, static_cast<vst3::int32>(size), &count) != vst3::kResultOk) return -1;
        return count;
    };
}

auto writerOf(vst3::IBStream& stream)
{
    return [&stream](const void* data, std::size_t size) -> long long
    {
        vst3::int32 count = 0;
        if (stream.write(const_cast<void*>(data), static_cast<vst3::int32>(size), &count) != vst3::kResultOk) return -1;
        return count;
    };
}

} // namespace

CindervaultVst3* CindervaultVst3::create() { return newPluginObject<CindervaultVst3>(); }

CindervaultVst3::CindervaultVst3() = default;

CindervaultVst3::~CindervaultVst3()
{
    if (componentHandler != nullptr) componentHandler->release();
}

vst3::tresult VST3_CALL CindervaultVst3::queryInterface(const vst3::TUID iid, void** obj)
{
    if (obj == nullptr) return vst3::kInvalidArgument;
    if (vst3::sameUid(iid, vst3::iid::FUnknown) || vst3::sameUid(iid, vst3::iid::IPluginBase) ||
        vst3::sameUid(iid, vst3::iid::IComponent))
        *obj = static_cast<vst3::IComponent*>(this);
    else if (vst3::sameUid(iid, vst3::iid::IAudioProcessor))
        *obj = static_cast<vst3::IAudioProcessor*>(this);
    else if (vst3::sameUid(iid, vst3::iid::IEditController))
        *obj = static_cast<vst3::IEditController*>(this);
    else if (vst3::sameUid(iid, vst3::iid::IUnitInfo))
        *obj = static_cast<vst3::IUnitInfo*>(this);
    else if (vst3::sameUid(iid, vst3::iid::IProcessContextRequirements))
        *obj = static_cast<vst3::IProcessContextRequirements*>(this);
    else
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    addRef();
    return vst3::kResultOk;
}

vst3::uint32 VST3_CALL CindervaultVst3::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

vst3::uint32 VST3_CALL CindervaultVst3::release()
{
    const vst3::uint32 remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

// A host initializes the object once as the component and once more as the
// controller; neither needs anything from the host.
vst3::tresult VST3_CALL CindervaultVst3::initialize(vst3::FUnknown* /*context*/) { return vst3::kResultOk; }

vst3::tresult VST3_CALL CindervaultVst3::terminate()
{
    setComponentHandler(nullptr);
    return vst3::kResultOk;
}

// The controller is this same object: there is no class of its own to name.
vst3::tresult VST3_CALL CindervaultVst3::getControllerClassId(vst3::TUID /*classId*/) { return vst3::kNotImplemented; }

vst3::tresult VST3_CALL CindervaultVst3::setIoMode(vst3::IoMode /*mode*/) { return vst3::kNotImplemented; }

vst3::int32 VST3_CALL CindervaultVst3::getBusCount(vst3::MediaType type, vst3::BusDirection dir)
{
    return isAudioBus(type, dir, 0) ? 1 : 0;
}

vst3::tresult VST3_CALL CindervaultVst3::getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                                    vst3::BusInfo& bus)
{
    if (!isAudioBus(type, dir, index)) return vst3::kInvalidArgument;
    bus.mediaType = vst3::kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    copyText(bus.name, dir == vst3::kInput ? identity::inputBusName : identity::outputBusName);
    bus.busType = vst3::kMain;
    bus.flags = vst3::kDefaultActive;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getRoutingInfo(vst3::RoutingInfo& /*inInfo*/, vst3::RoutingInfo& /*outInfo*/)
{
    return vst3::kNotImplemented;
}

// Both buses are always processed; a host may switch them on and off freely.
vst3::tresult VST3_CALL CindervaultVst3::activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                                     vst3::TBool /*state*/)
{
    return isAudioBus(type, dir, index) ? vst3::kResultOk : vst3::kInvalidArgument;
}

// Hosts re-initialise a plug-in by deactivating and activating it (after an
// export, on un-bypass) and expect it to start clean: activation clears the
// reverb, as the core's VST 3 row says.
vst3::tresult VST3_CALL CindervaultVst3::setActive(vst3::TBool state)
{
    if (state != 0) instance.hostEvent(HostEvent::activate);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                                            vst3::SpeakerArrangement* outputs, vst3::int32 numOuts)
{
    const bool stereoPair = numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
                            inputs[0] == vst3::kStereo && outputs[0] == vst3::kStereo;
    return stereoPair ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                                           vst3::SpeakerArrangement& arr)
{
    if (!isAudioBus(vst3::kAudio, dir, index)) return vst3::kInvalidArgument;
    arr = vst3::kStereo;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::canProcessSampleSize(vst3::int32 symbolicSampleSize)
{
    return symbolicSampleSize == vst3::kSample32 || symbolicSampleSize == vst3::kSample64 ? vst3::kResultOk
                                                                                          : vst3::kResultFalse;
}

vst3::uint32 VST3_CALL CindervaultVst3::getLatencySamples() { return 0; }

vst3::tresult VST3_CALL CindervaultVst3::setupProcessing(vst3::ProcessSetup& setup)
{
    if (canProcessSampleSize(setup.symbolicSampleSize) != vst3::kResultOk) return vst3::kInvalidArgument;
    if (!PluginInstance::isUsableSampleRate(setup.sampleRate)) return vst3::kInvalidArgument;
    instance.setSampleRate(setup.sampleRate);
    return vst3::kResultOk;
}

// Nothing to start or stop: the tail goes on where it was.
vst3::tresult VST3_CALL CindervaultVst3::setProcessing(vst3::TBool /*state*/) { return vst3::kResultOk; }

vst3::uint32 VST3_CALL CindervaultVst3::getTailSamples() { return instance.tailFrames(vst3::kInfiniteTail); }

// A state that is short, foreign or of an unknown version changes nothing.
vst3::tresult CindervaultVst3::readComponentState(vst3::IBStream* state)
{
    if (state == nullptr) return vst3::kInvalidArgument;
    return instance.loadState(readerOf(*state)) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult CindervaultVst3::writeComponentState(vst3::IBStream* state)
{
    if (state == nullptr) return vst3::kInvalidArgument;
    return instance.saveState(writerOf(*state)) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::setComponentState(vst3::IBStream* state)
{
    if (state == nullptr) return vst3::kInvalidArgument;
    return readState(readerOf(*state), controllerValues) ? vst3::kResultOk : vst3::kResultFalse;
}

// The controller has nothing of its own to save: everything is in the
// component's state.
vst3::tresult CindervaultVst3::readControllerState(vst3::IBStream* state)
{
    return state != nullptr ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult CindervaultVst3::writeControllerState(vst3::IBStream* state)
{
    return state != nullptr ? vst3::kResultOk : vst3::kInvalidArgument;
}

// The five parameters and, last, the program-change parameter.
vst3::int32 VST3_CALL CindervaultVst3::getParameterCount() { return parameterCount + 1; }

vst3::tresult VST3_CALL CindervaultVst3::getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info)
{
    if (paramIndex == parameterCount)
    {
        describeProgramParameter(info);
        return vst3::kResultOk;
    }
    if (paramIndex < 0 || paramIndex >= parameterCount) return vst3::kInvalidArgument;
    const ParameterInfo& parameter = parameterInfo[paramIndex];
    info.id = static_cast<vst3::ParamID>(paramIndex);
    copyText(info.title, parameter.name);
    copyText(info.shortTitle, parameter.shortName);
    copyText(info.units, "");
    info.stepCount = 0;
    info.defaultNormalizedValue = static_cast<double>(parameter.defaultValue);
    info.unitId = 0;
    info.flags = vst3::kCanAutomate;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                               vst3::String128 string)
{
    if (id == programParameterId && string != nullptr) return programText(valueNormalized, string);
    if (!isParameterId(id) || string == nullptr) return vst3::kInvalidArgument;
    char text[parameterTextSize];
    formatHostValue(static_cast<int>(id), valueNormalized, text);
    copyText(string, sizeof(vst3::String128) / sizeof(vst3::char16), text);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                               vst3::ParamValue& valueNormalized)
{
    if (id == programParameterId && string != nullptr) return programFromText(string, valueNormalized);
    if (!isParameterId(id) || string == nullptr) return vst3::kInvalidArgument;
    char text[128];
    if (!asciiText(string, text)) return vst3::kResultFalse;
    return hostValueFromText(static_cast<int>(id), text, valueNormalized) ? vst3::kResultOk : vst3::kResultFalse;
}

// The normalized value is the engine's own 0..1 value: plain and normalized
// are the same number.
vst3::ParamValue VST3_CALL CindervaultVst3::normalizedParamToPlain(vst3::ParamID /*id*/,
                                                                   vst3::ParamValue valueNormalized)
{
    return valueNormalized;
}

vst3::ParamValue VST3_CALL CindervaultVst3::plainParamToNormalized(vst3::ParamID /*id*/, vst3::ParamValue plainValue)
{
    return plainValue;
}

vst3::ParamValue VST3_CALL CindervaultVst3::getParamNormalized(vst3::ParamID id)
{
    if (id == programParameterId) return programValue.load(std::memory_order_relaxed);
    return isParameterId(id) ? static_cast<double>(controllerValues.get(static_cast<int>(id))) : 0.0;
}

vst3::tresult VST3_CALL CindervaultVst3::setParamNormalized(vst3::ParamID id, vst3::ParamValue value)
{
    if (id == programParameterId) return selectProgram(value);
    if (!isParameterId(id)) return vst3::kInvalidArgument;
    controllerValues.set(static_cast<int>(id), parameterFromHost(static_cast<int>(id), value));
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::setComponentHandler(vst3::IComponentHandler* handler)
{
    if (handler != nullptr) handler->addRef();
    if (componentHandler != nullptr) componentHandler->release();
    componentHandler = handler;
    return vst3::kResultOk;
}

// The plug-in's own editor is the one view; any other name has none.
vst3::IPlugView* VST3_CALL CindervaultVst3::createView(vst3::FIDString name)
{
    if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
    return createEditorView(*this);
}

// A value the view moves is the controller's at once, as the host's own
// setParamNormalized would make it; the host sends it on to the processor.
void CindervaultVst3::editorEdit(EditStep step, vst3::ParamID id, vst3::ParamValue value)
{
    switch (step)
    {
    case EditStep::begin:
        if (componentHandler != nullptr) componentHandler->beginEdit(id);
        break;
    case EditStep::perform:
        setParamNormalized(id, value);
        if (componentHandler != nullptr) componentHandler->performEdit(id, value);
        break;
    case EditStep::end:
        if (componentHandler != nullptr) componentHandler->endEdit(id);
        break;
    }
}

} // namespace cindervault
