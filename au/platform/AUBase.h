// Stand-in for the Core Audio SDK's Audio Unit base class: the scopes and
// elements, initialization, the properties and parameters an effect publishes,
// rendering, and the dispatch of the Component Manager's Audio Unit calls to
// the virtual operations below.
//
// What the stand-in serves, and how (the platform's behaviour as far as the
// effect relies on it):
//  - initialize / uninitialize: DoInitialize runs Initialize once (again only
//    after an uninitialize); DoCleanup runs Cleanup.
//  - properties: sample rate and stream format (input and output scope,
//    writable only while uninitialized, canonical formats only), parameter
//    list, parameter info, latency, supported channel configurations (the
//    size comes from SupportedNumChannels(nullptr)), parameter value strings,
//    tail time (if SupportsTail), the render callback (input scope, write
//    only); anything else goes to the virtual GetPropertyInfo / GetProperty /
//    SetProperty.
//  - parameters: get and set on any element that has them; values unclamped.
//  - reset: Reset(scope, element).
//  - render: refused with kAudioUnitErr_Uninitialized until initialized; the
//    host supplies the output buffers (one per channel, frames floats each)
//    and, through the render callback, the input. There is no parameter
//    scheduling: each render call is one slice.
// Errors found deep inside a call are thrown as OSStatus and returned by the
// component entry.
#pragma once

#include "AUScopeElement.h"
#include "ComponentBase.h"

#include <AudioUnit/AudioUnit.h>

class AUBase : public ComponentBase, public AUElementCreator
{
public:
    AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0);
    ~AUBase() override;

    // Creates the elements (once).
    void PostConstructor() override;
    virtual void CreateElements();
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;

    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);

    // Properties beyond the ones this class serves itself (see above); the
    // base knows none and answers kAudioUnitErr_InvalidProperty.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);

    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);

    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);

    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    virtual bool SupportsTail();

    // The channel configurations (inputs, outputs). With a non-null pointer,
    // stores the address of the list through it; returns the list's length.
    // 0 means no restriction is published.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);

    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const AudioStreamBasicDescription& inPrevFormat,
                                        const AudioStreamBasicDescription& inNewFormat);

    // One slice of audio into the output element's buffer list.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames);

    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                      UInt32 inNumberFrames, AudioBufferList* ioData);

    bool IsInitialized() const { return mInitialized; }

    // Throws kAudioUnitErr_InvalidScope for a scope the unit lacks.
    AUScope& GetScope(AudioUnitScope inScope);
    // Throws kAudioUnitErr_InvalidScope / kAudioUnitErr_InvalidElement.
    AUElement* SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    AUElement* Globals();
    AUInputElement* GetInput(AudioUnitElement inElement);
    AUOutputElement* GetOutput(AudioUnitElement inElement);
    AUIOElement* GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement);

    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);

protected:
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);

private:
    OSStatus SetStreamFormatOf(AudioUnitScope inScope, AudioUnitElement inElement,
                               const AudioStreamBasicDescription& inFormat);

    AUScope mGlobalScope;
    AUScope mInputScope;
    AUScope mOutputScope;
    UInt32 mInitialInputs;
    UInt32 mInitialOutputs;
    bool mElementsCreated = false;
    bool mInitialized = false;
};
