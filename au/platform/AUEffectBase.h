// Stand-in for the Core Audio SDK's effect base: one input and one output
// element, the channel check at initialization, bypass and in-place
// processing, and the render that pulls the input and hands both buffer lists
// to ProcessBufferLists.
#pragma once

#include "AUBase.h"

class AUEffectBase : public AUBase
{
public:
    AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace = true);

    // Fails with kAudioUnitErr_FormatNotSupported unless the input and output
    // channel counts match one of SupportedNumChannels' configurations (or,
    // with none published, each other).
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    // Bypass (switching it off while initialized calls Reset(global, 0)) and
    // in-place processing, both UInt32 in the global scope.
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;

    // Pulls the input (into the output buffers when processing in place); while
    // bypassed copies it to the output, otherwise calls ProcessBufferLists once.
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;

    // The effect's work on one slice: one buffer per channel in each list.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 inFramesToProcess) = 0;

    virtual bool ShouldBypassEffect() { return IsBypassEffect(); }
    bool IsBypassEffect() const { return mBypassEffect; }
    void SetBypassEffect(bool inFlag) { mBypassEffect = inFlag; }
    bool ProcessesInPlace() const { return mProcessesInPlace; }
    void SetProcessesInPlace(bool inProcessesInPlace) { mProcessesInPlace = inProcessesInPlace; }

    // The output's sample rate (44100 until the host sets one).
    Float64 GetSampleRate();

    // The global element's parameters.
    using AUBase::GetParameter;
    using AUBase::SetParameter;
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID);
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value);

private:
    bool mBypassEffect = false;
    bool mProcessesInPlace;
};
