/*
 * Effect layer between AUBase and a concrete effect that supplies ProcessBufferLists. Initialize
 * checks the channel counts of input 0 and output 0. Each Render then pulls input 0 and either
 * copies it through or hands it to the effect. The bypass and in-place flags are shared state:
 * SetProperty changes them, and Render reads them afresh on every slice. Properties not handled
 * here fall through to AUBase.
 */
#include "AUEffectBase.h"

#include <cstring>

AUEffectBase::AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace)
    : AUBase(audioUnit, 1, 1), mProcessesInPlace(inProcessesInPlace)
{
}

OSStatus AUEffectBase::Initialize()
{
    // Both counts come from the current stream formats, so the formats must be set before this
    // call to be the ones checked.
    const UInt32 inputs = GetInput(0)->GetStreamFormat().mChannelsPerFrame;
    const UInt32 outputs = GetOutput(0)->GetStreamFormat().mChannelsPerFrame;
    const AUChannelInfo* configurations = nullptr;
    const UInt32 count = SupportedNumChannels(&configurations);
    if (count == 0) return inputs == outputs ? noErr : kAudioUnitErr_FormatNotSupported;
    for (UInt32 i = 0; i < count; ++i)
    {
        // The sign tests come before the casts because a negative SInt16 would turn into a huge
        // unsigned count: -1 becomes 4294967295. An entry with a negative count therefore matches
        // nothing. With inputs 2 and outputs 2, the entry {1, 2} is passed over and {2, 2} returns
        // noErr.
        if (configurations[i].inChannels >= 0 && configurations[i].outChannels >= 0 &&
            static_cast<UInt32>(configurations[i].inChannels) == inputs &&
            static_cast<UInt32>(configurations[i].outChannels) == outputs)
            return noErr;
    }
    return kAudioUnitErr_FormatNotSupported;
}

// The base keeps no signal history, so there is nothing to clear. An effect with such state
// overrides this, and SetProperty reaches the override through the virtual call.
OSStatus AUEffectBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                       UInt32& outDataSize, Boolean& outWritable)
{
    if (inScope == kAudioUnitScope_Global &&
        (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing))
    {
        // This size must agree with the UInt32 that GetProperty copies out for the same two
        // properties.
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                   void* outData)
{
    if (inScope == kAudioUnitScope_Global)
    {
        UInt32 value;
        switch (inID)
        {
        case kAudioUnitProperty_BypassEffect:
            value = IsBypassEffect() ? 1 : 0;
            // Copying bytes puts no alignment demand on outData, which must have room for four
            // bytes.
            std::memcpy(outData, &value, sizeof value);
            return noErr;
        case kAudioUnitProperty_InPlaceProcessing:
            value = ProcessesInPlace() ? 1 : 0;
            std::memcpy(outData, &value, sizeof value);
            return noErr;
        default:
            break;
        }
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                   const void* inData, UInt32 inDataSize)
{
    if (inScope == kAudioUnitScope_Global &&
        (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing))
    {
        // Checked before the copy so that no more than inDataSize bytes are read. A larger size is
        // accepted and the extra bytes are ignored.
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        const bool on = value != 0;
        if (inID == kAudioUnitProperty_InPlaceProcessing)
        {
            SetProcessesInPlace(on);
            return noErr;
        }
        // Setting the current value again changes nothing, so a repeated "off" does not trigger
        // another Reset and cut into running audio state.
        if (on != IsBypassEffect())
        {
            const bool switchingOff = !on;
            SetBypassEffect(on);
            // The effect resumes from a clean state, not from the one it had
            // when it was bypassed.
            if (switchingOff && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
        }
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 inNumberFrames)
{
    AudioBufferList& output = GetOutput(0)->GetBufferList();
    AudioBufferList* input = nullptr;
    // PullInput sets input only on success, so the result has to be tested before input is
    // dereferenced. In place, input and output normally share memory, and ProcessBufferLists must
    // then cope with reading and writing the same samples.
    const OSStatus result = GetInput(0)->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames,
                                                   ProcessesInPlace() ? &output : nullptr, input);
    if (result != noErr) return result;

    if (ShouldBypassEffect())
    {
        const AudioBuffer* from = input->mBuffers;
        AudioBuffer* to = output.mBuffers;
        for (UInt32 i = 0; i < input->mNumberBuffers && i < output.mNumberBuffers; ++i)
        {
            // Equal pointers mean the audio already sits in the output. The test is made per
            // buffer, not on the in-place flag, because the callback may point the list at its own
            // audio even when it was offered the output buffers.
            if (from[i].mData != to[i].mData)
                std::memmove(to[i].mData, from[i].mData, inNumberFrames * sizeof(Float32));
        }
        return noErr;
    }
    return ProcessBufferLists(ioActionFlags, *input, output, inNumberFrames);
}

// Read from the output format at each call, so a format change shows at once without a cached copy
// to refresh.
Float64 AUEffectBase::GetSampleRate() { return GetOutput(0)->GetStreamFormat().mSampleRate; }

AudioUnitParameterValue AUEffectBase::GetParameter(AudioUnitParameterID paramID)
{
    return Globals()->GetParameter(paramID);
}

void AUEffectBase::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value)
{
    Globals()->SetParameter(paramID, value);
}
