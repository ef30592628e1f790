// Life, identity, buses, parameters and state of the Cindervault VST 3 effect.
// The processing call is in process.cpp.
#include "vst3/CindervaultVst3.h"

#include "plugin/parameters.h"
#include "plugin/state.h"
#include "plugin/tail.h"
#include "vst3/convert.h"

#include <cmath>
#include <cstring>
#include <new>

namespace cindervault
{

namespace
{

bool isParameterId(vst3::ParamID id) { return id < static_cast<vst3::ParamID>(parameterCount); }

bool isAudioBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index)
{
    return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

// Reads up to stateByteCount bytes, however the stream splits them; the count
// read tells a short state from a whole one (some hosts' streams report
// success on a short read).
std::size_t readState(vst3::IBStream& stream, std::uint8_t (&bytes)[stateByteCount])
{
    std::size_t total = 0;
    while (total < stateByteCount)
    {
        vst3::int32 count = 0;
        const vst3::int32 wanted = static_cast<vst3::int32>(stateByteCount - total);
        if (stream.read(bytes + total, wanted, &count) != vst3::kResultOk || count <= 0 || count > wanted) break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

vst3::tresult readStateInto(vst3::IBStream* stream, ParameterStore& store)
{
    if (stream == nullptr) return vst3::kInvalidArgument;
    std::uint8_t bytes[stateByteCount];
    const std::size_t count = readState(*stream, bytes);
    // A short state gives the whole values it holds; the others stay as they were.
    decodeState(bytes, count, store);
    return count == stateByteCount ? vst3::kResultOk : vst3::kResultFalse;
}

} // namespace

CindervaultVst3* CindervaultVst3::create()
{
    // The engine record must start zero-filled: the reset sets only what it
    // names, and new of the class alone would not zero the rest.
    void* storage = ::operator new(sizeof(CindervaultVst3), std::align_val_t(alignof(CindervaultVst3)), std::nothrow);
    if (storage == nullptr) return nullptr;
    std::memset(storage, 0, sizeof(CindervaultVst3));
    return new (storage) CindervaultVst3();
}

CindervaultVst3::CindervaultVst3()
{
    // Draws the noise seeds from rand, once for the instance's whole life.
    resetEngineState(engine);
}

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
    if (remaining == 0)
    {
        // The storage address is taken while the object is still alive.
        void* storage = this;
        this->~CindervaultVst3();
        ::operator delete(storage, std::align_val_t(alignof(CindervaultVst3)));
    }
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
    copyText(bus.name, dir == vst3::kInput ? "Stereo In" : "Stereo Out");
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

// The format would allow a reset here; Cindervault keeps its tail across
// deactivation, a new rate and a new sample size, as its VST 2.4 build does.
vst3::tresult VST3_CALL CindervaultVst3::setActive(vst3::TBool /*state*/) { return vst3::kResultOk; }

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
    if (!(std::isfinite(setup.sampleRate) && setup.sampleRate > 0.0)) return vst3::kInvalidArgument;
    sampleRate = setup.sampleRate;
    return vst3::kResultOk;
}

// Nothing to start or stop: the tail goes on where it was.
vst3::tresult VST3_CALL CindervaultVst3::setProcessing(vst3::TBool /*state*/) { return vst3::kResultOk; }

// The tail at the current Regen, DownRez and rate, rounded up: never "no tail"
// (a host could cut the reverb off); "infinite" where the decay runs to minutes.
vst3::uint32 VST3_CALL CindervaultVst3::getTailSamples()
{
    const double seconds =
        tailSeconds(processorValues.get(parameterRegen), processorValues.get(parameterDownRez), sampleRate);
    if (std::isinf(seconds)) return vst3::kInfiniteTail;
    const double samples = std::ceil(seconds * sampleRate);
    constexpr double longest = static_cast<double>(vst3::kInfiniteTail - 1);
    if (!(samples >= 1.0)) return 1;
    if (samples > longest) return vst3::kInfiniteTail - 1;
    return static_cast<vst3::uint32>(samples);
}

vst3::tresult CindervaultVst3::readComponentState(vst3::IBStream* state)
{
    return readStateInto(state, processorValues);
}

vst3::tresult CindervaultVst3::writeComponentState(vst3::IBStream* state)
{
    if (state == nullptr) return vst3::kInvalidArgument;
    std::uint8_t bytes[stateByteCount];
    encodeState(processorValues, bytes);
    std::size_t total = 0;
    while (total < stateByteCount)
    {
        vst3::int32 count = 0;
        const vst3::int32 wanted = static_cast<vst3::int32>(stateByteCount - total);
        if (state->write(bytes + total, wanted, &count) != vst3::kResultOk || count <= 0 || count > wanted) break;
        total += static_cast<std::size_t>(count);
    }
    return total == stateByteCount ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult VST3_CALL CindervaultVst3::setComponentState(vst3::IBStream* state)
{
    return readStateInto(state, controllerValues);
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

vst3::int32 VST3_CALL CindervaultVst3::getParameterCount() { return parameterCount; }

vst3::tresult VST3_CALL CindervaultVst3::getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameterCount) return vst3::kInvalidArgument;
    const ParameterInfo& parameter = parameterInfo[paramIndex];
    info.id = static_cast<vst3::ParamID>(paramIndex);
    copyText(info.title, parameter.shortName);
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
    if (!isParameterId(id) || string == nullptr) return vst3::kInvalidArgument;
    const int index = static_cast<int>(id);
    char text[parameterTextSize];
    formatParameterValue(parameterFromHost(index, valueNormalized), text);
    copyText(string, sizeof(vst3::String128) / sizeof(vst3::char16), text);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL CindervaultVst3::getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                               vst3::ParamValue& valueNormalized)
{
    if (!isParameterId(id) || string == nullptr) return vst3::kInvalidArgument;
    char text[128];
    if (!asciiText(string, text)) return vst3::kResultFalse;
    float value = 0.0f;
    if (!parseParameterValue(text, value)) return vst3::kResultFalse;
    valueNormalized = static_cast<double>(sanitizeParameter(static_cast<int>(id), value));
    return vst3::kResultOk;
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
    return isParameterId(id) ? static_cast<double>(controllerValues.get(static_cast<int>(id))) : 0.0;
}

vst3::tresult VST3_CALL CindervaultVst3::setParamNormalized(vst3::ParamID id, vst3::ParamValue value)
{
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

// No editor: hosts draw generic controls from the parameter infos.
vst3::IPlugView* VST3_CALL CindervaultVst3::createView(vst3::FIDString /*name*/) { return nullptr; }

} // namespace cindervault
