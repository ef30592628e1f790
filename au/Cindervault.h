// The Audio Unit effect: the five parameters in the SDK's global element, one
// stereo configuration, no latency, the reverb's tail time, and one reverb engine per
// instance. Everything else (properties, formats, state, bypass, parameter
// scheduling) is the SDK's.
#pragma once

#include "AUEffectBase.h"

#include "plugin/Instance.h"

class Cindervault : public AUEffectBase
{
public:
    explicit Cindervault(AudioUnit component);
    ~Cindervault() override;

    OSStatus Version() override;

    // The base checks for two inputs and two outputs; only then is the engine
    // reset, so the engine never runs on a state that was not reset.
    OSStatus Initialize() override;

    // Clears the whole engine, whatever scope or element is named, with fresh
    // noise seeds.
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;

    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;

    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;

    // One slice of stereo audio through the engine (in place or not).
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 inFramesToProcess) override;

private:
    // The engine and the rate; the five values live in the SDK's element.
    // The reverb is seeded by the first Initialize.
    cindervault::EngineInstance instance{cindervault::PluginFormat::audioUnit};
};
