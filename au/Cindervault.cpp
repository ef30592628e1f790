// The effect class: parameter descriptions, channel configuration, version,
// latency and tail. The render path and the reset are in render.cpp.
#include "Cindervault.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/tail.h"

namespace
{

// Parameter names for the host's generic controls, made from the parameter
// table when the module loads and released when it unloads.
struct ParameterNames
{
    CFStringRef strings[cindervault::parameterCount];

    ParameterNames()
    {
        for (int id = 0; id < cindervault::parameterCount; ++id)
            strings[id] = CFStringCreateWithCString(kCFAllocatorDefault, cindervault::parameterInfo[id].shortName,
                                                    kCFStringEncodingUTF8);
    }
    ~ParameterNames()
    {
        for (CFStringRef string : strings) CFRelease(string);
    }
    ParameterNames(const ParameterNames&) = delete;
    ParameterNames& operator=(const ParameterNames&) = delete;
};

const ParameterNames parameterNames;

// The one channel configuration: two inputs, two outputs. A constant, so that
// instances on several threads only ever read it.
const AUChannelInfo info = {2, 2};

} // namespace

Cindervault::Cindervault(AudioUnit component) : AUEffectBase(component, true)
{
    CreateElements();
    Globals()->UseIndexedParameters(cindervault::parameterCount);
    for (int id = 0; id < cindervault::parameterCount; ++id)
        AUEffectBase::SetParameter(static_cast<AudioUnitParameterID>(id), cindervault::parameterDefaults[id]);
}

Cindervault::~Cindervault() = default;

OSStatus Cindervault::Version() { return static_cast<OSStatus>(cindervault::identity::auVersion); }

OSStatus Cindervault::Initialize()
{
    const OSStatus result = AUEffectBase::Initialize();
    if (result != noErr) return result;
    instance.hostEvent(cindervault::HostEvent::activate);
    return noErr;
}

OSStatus Cindervault::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                      UInt32& outDataSize, Boolean& outWritable)
{
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Cindervault::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  void* outData)
{
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Cindervault::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                       AudioUnitParameterInfo& outParameterInfo)
{
    outParameterInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (inScope != kAudioUnitScope_Global ||
        inParameterID >= static_cast<AudioUnitParameterID>(cindervault::parameterCount))
        return kAudioUnitErr_InvalidParameter;

    // The names live as long as the module: the host must not release them, so
    // the release flag stays clear.
    const CFStringRef name = parameterNames.strings[inParameterID];
    if (name == nullptr) return kAudioUnitErr_InvalidParameter; // no memory when the module loaded
    outParameterInfo.cfNameString = name;
    outParameterInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(name, outParameterInfo.name, sizeof outParameterInfo.name, kCFStringEncodingUTF8);
    outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
    outParameterInfo.minValue = 0.0f;
    outParameterInfo.maxValue = 1.0f;
    outParameterInfo.defaultValue = cindervault::parameterDefaults[inParameterID];
    return noErr;
}

OSStatus Cindervault::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty; // no parameter has named values
}

// The wet and the dry signal both start at the frame they come in with.
Float64 Cindervault::GetLatency() { return 0.0; }

// The time the tail takes to decay by 60 dB at the current Regen and DownRez:
// hosts that honour it keep rendering the reverb that long after the input
// stops. The property has no value for "infinite", so a decay of hours is
// reported as it is.
Float64 Cindervault::GetTailTime()
{
    return cindervault::decaySeconds(GetParameter(cindervault::parameterRegen),
                                     GetParameter(cindervault::parameterDownRez), GetSampleRate());
}

bool Cindervault::SupportsTail() { return true; }

UInt32 Cindervault::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo != nullptr) *outInfo = &info;
    return 1;
}
