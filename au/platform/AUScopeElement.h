// Stand-in for the Core Audio SDK's scopes and elements: the global element
// with its indexed parameters, and the input and output elements with their
// stream formats (and, for inputs, the host's render callback).
#pragma once

#include "ComponentBase.h"

#include <AudioUnit/AudioUnit.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class AUBase;

// One element of a scope. Its parameters are indexed 0..n-1; values are stored
// as the host sends them, without clamping. A parameter may be written on one
// thread while the render thread reads it: each value is one atomic float.
class AUElement
{
public:
    explicit AUElement(AUBase& audioUnit);
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Makes the element hold exactly inNumberOfParameters parameters, all 0.
    void UseIndexedParameters(int inNumberOfParameters);

    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    void GetParameterList(AudioUnitParameterID* outList) const;

    // Both throw kAudioUnitErr_InvalidParameter for an ID the element lacks.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) const;
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value);

    AUBase& GetAudioUnit() const { return mAudioUnit; }

private:
    AUBase& mAudioUnit;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mParameters;
    UInt32 mParameterCount = 0;
};

// An input or output element: carries a stream format. Formats are always the
// canonical one (32-bit float, one buffer per channel); only the sample rate
// and the channel count vary.
class AUIOElement : public AUElement
{
public:
    explicit AUIOElement(AUBase& audioUnit);

    const AudioStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) { mStreamFormat = format; }

    // The canonical format with the given rate and channel count.
    static AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels);
    // Whether a format is one the stand-in can carry: the canonical layout, at
    // least one channel, and a finite sample rate above 0.
    static bool IsValidFormat(const AudioStreamBasicDescription& format);

private:
    AudioStreamBasicDescription mStreamFormat;
};

// Whether a buffer list has one one-channel buffer per channel, each with data
// for at least `frames` 32-bit floats.
bool BufferListHolds(const AudioBufferList& list, UInt32 channels, UInt32 frames);

// An input element: the host's render callback supplies its audio.
class AUInputElement : public AUIOElement
{
public:
    using AUIOElement::AUIOElement;

    void SetRenderCallback(const AURenderCallbackStruct& callback) { mCallback = callback; }
    bool HasRenderCallback() const { return mCallback.inputProc != nullptr; }

    // Makes room for a buffer list of one buffer per channel of the current
    // format. Allocates; called at initialization, never while rendering.
    void AllocatePullList();

    // Asks the render callback for `frames` frames of input. With `inPlace`
    // given, the list offered to the callback points at those buffers (the
    // host's output), so that the input arrives where the output goes;
    // otherwise its data pointers are null and the callback points them at its
    // own audio. On success `outInput` is the filled list.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 frames, const AudioBufferList* inPlace,
                       AudioBufferList*& outInput);

private:
    AURenderCallbackStruct mCallback{nullptr, nullptr};
    std::unique_ptr<std::max_align_t[]> mPullStorage;
    UInt32 mPullCapacity = 0; // buffers the storage has room for
};

// An output element: during a render it refers to the host's buffer list.
class AUOutputElement : public AUIOElement
{
public:
    using AUIOElement::AUIOElement;

    void SetBufferList(AudioBufferList& list) { mBufferList = &list; }
    AudioBufferList& GetBufferList() const { return *mBufferList; }

private:
    AudioBufferList* mBufferList = nullptr;
};

// Makes the elements of a scope (the audio unit class is one).
class AUElementCreator
{
public:
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) = 0;

protected:
    ~AUElementCreator() = default;
};

// The elements of one scope.
class AUScope
{
public:
    void Initialize(AUElementCreator& creator, AudioUnitScope scope, UInt32 numElements);

    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    // Null for an element the scope lacks.
    AUElement* GetElement(AudioUnitElement element) const;
    // Throws kAudioUnitErr_InvalidElement for an element the scope lacks.
    AUElement* SafeGetElement(AudioUnitElement element) const;

private:
    std::vector<std::unique_ptr<AUElement>> mElements;
};
