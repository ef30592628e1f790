/*
 * Turns the Component Manager's numbered requests into calls on one effect object.
 * ComponentEntryDispatch counts and unpacks the arguments, the Dispatch functions answer the
 * standard properties and hand others to the virtuals, and a derived class overrides the virtuals
 * whose neutral defaults do not suit it. CreateElements has to run before a scope is used, since
 * it gives the scopes their elements. mInitialized gates rendering and, by default, format
 * changes. Failures travel two ways: as returned codes, and as statuses thrown by the scope and
 * element lookups.
 */
#include "AUBase.h"

#include <cstring>
#include <limits>

namespace
{

// Copies bytes because outData is an untyped host pointer whose alignment is not known. T decides
// how many bytes are written, so it must match the size DispatchGetPropertyInfo reports for the
// same property.
template <typename T> void storeProperty(void* outData, const T& value) { std::memcpy(outData, &value, sizeof value); }

bool isIOScope(AudioUnitScope scope) { return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output; }

} // namespace

// Only records the element counts. Creating the elements here would call the virtual CreateElement
// before the derived object exists, so a derived override would be bypassed.
AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 /*numGroupElements*/)
    : ComponentBase(inInstance), mInitialInputs(numInputElements), mInitialOutputs(numOutputElements)
{
}

AUBase::~AUBase() = default;

void AUBase::PostConstructor() { CreateElements(); }

void AUBase::CreateElements()
{
    // Cindervault's constructor already calls CreateElements so that it can set parameter
    // defaults. This guard keeps a later PostConstructor call from setting the scopes up a second
    // time.
    if (mElementsCreated) return;
    // The global scope has exactly one element, the element 0 that Globals fetches.
    mGlobalScope.Initialize(*this, kAudioUnitScope_Global, 1);
    mInputScope.Initialize(*this, kAudioUnitScope_Input, mInitialInputs);
    mOutputScope.Initialize(*this, kAudioUnitScope_Output, mInitialOutputs);
    mElementsCreated = true;
}

// The types made here are what the static casts in GetInput, GetOutput, GetIOElement and DoRender
// rely on. An override must return an AUInputElement for the input scope and an AUOutputElement
// for the output scope, or types derived from them.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement /*element*/)
{
    switch (scope)
    {
    case kAudioUnitScope_Input:
        return new AUInputElement(*this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(*this);
    default:
        return new AUElement(*this);
    }
}

OSStatus AUBase::Initialize() { return noErr; }

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, Boolean&)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue& outValue)
{
    // A bad scope or element leaves through a thrown status, so outValue is written only after the
    // lookup has succeeded.
    outValue = SafeGetElement(inScope, inElement)->GetParameter(inID);
    return noErr;
}

// The frame offset is ignored: the value goes to the element at once, even if the host named a
// later frame of the coming slice.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue inValue, UInt32 /*inBufferOffsetInFrames*/)
{
    SafeGetElement(inScope, inElement)->SetParameter(inID, inValue);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

Float64 AUBase::GetLatency() { return 0.0; }

Float64 AUBase::GetTailTime() { return 0.0; }

bool AUBase::SupportsTail() { return false; }

// With 0, DispatchGetPropertyInfo reports the property as invalid, so a host's get request ends
// before DispatchGetProperty would copy from a null list.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo**) { return 0; }

// The default locks formats from a successful DoInitialize until DoCleanup, so code prepared in
// Initialize can count on the rate and channel count staying put.
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

// The previous format is unused here; it is passed for overrides that need to compare old and new.
// SetStreamFormatOf has already validated the new one.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const AudioStreamBasicDescription&, const AudioStreamBasicDescription& inNewFormat)
{
    GetIOElement(inScope, inElement)->SetStreamFormat(inNewFormat);
    return noErr;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) { return noErr; }

OSStatus AUBase::DoInitialize()
{
    // A repeated request succeeds without running Initialize again, so it does not reset an effect
    // that is already rendering.
    if (mInitialized) return noErr;
    // Pull lists are allocated before the virtual Initialize, so a derived class finds its inputs
    // prepared.
    for (UInt32 i = 0; i < mInputScope.GetNumberOfElements(); ++i) GetInput(i)->AllocatePullList();
    const OSStatus result = Initialize();
    // On failure the flag stays false: rendering is still refused, formats stay writable and the
    // next request tries again. DoCleanup will not call Cleanup for this attempt, so a failing
    // Initialize must release whatever it took.
    if (result != noErr) return result;
    mInitialized = true;
    return noErr;
}

void AUBase::DoCleanup()
{
    // Pairs each Cleanup with a successful Initialize. IsInitialized still answers true while
    // Cleanup runs.
    if (!mInitialized) return;
    Cleanup();
    mInitialized = false;
}

// Checks everything the host passed before the virtual Render sees it. The largest frame count
// accepted is 1,073,741,823: one more, times 4 bytes per float, is 4,294,967,296, which wraps to 0
// in a UInt32.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                          UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData)
{
    if (!mInitialized) return kAudioUnitErr_Uninitialized;
    if (ioActionFlags == nullptr || inTimeStamp == nullptr || ioData == nullptr) return paramErr;
    // A buffer's byte size is a UInt32.
    if (inNumberFrames > std::numeric_limits<UInt32>::max() / sizeof(Float32)) return paramErr;
    // A bus the unit lacks is an error code, never an exception: this is the
    // audio thread.
    AUElement* element = mOutputScope.GetElement(inBusNumber);
    if (element == nullptr) return kAudioUnitErr_InvalidElement;
    AUOutputElement* output = static_cast<AUOutputElement*>(element);
    // The host's list is tested against the output format before the element receives it. For two
    // channels and 512 frames, each channel needs 2048 bytes.
    if (!BufferListHolds(*ioData, output->GetStreamFormat().mChannelsPerFrame, inNumberFrames)) return paramErr;
    // Render has no buffer argument, so the output element must hold the list before the call.
    output->SetBufferList(*ioData);
    return Render(*ioActionFlags, *inTimeStamp, inNumberFrames);
}

AUScope& AUBase::GetScope(AudioUnitScope inScope)
{
    switch (inScope)
    {
    case kAudioUnitScope_Global:
        return mGlobalScope;
    case kAudioUnitScope_Input:
        return mInputScope;
    case kAudioUnitScope_Output:
        return mOutputScope;
    default:
        // Must not return, since this branch has no scope to give back. Callers can therefore use
        // the reference without a check.
        throwComponentStatus(kAudioUnitErr_InvalidScope);
    }
}

AUElement* AUBase::SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).SafeGetElement(inElement);
}

AUElement* AUBase::Globals() { return mGlobalScope.SafeGetElement(0); }

AUInputElement* AUBase::GetInput(AudioUnitElement inElement)
{
    return static_cast<AUInputElement*>(mInputScope.SafeGetElement(inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement)
{
    return static_cast<AUOutputElement*>(mOutputScope.SafeGetElement(inElement));
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    // This test must come before the cast: global elements are plain AUElement objects, not
    // AUIOElement ones.
    if (!isIOScope(inScope)) throwComponentStatus(kAudioUnitErr_InvalidScope);
    return static_cast<AUIOElement*>(SafeGetElement(inScope, inElement));
}

// Both the sample rate and the stream format setters end here. The checks run in order, so an
// unsupported format on an initialized unit reports kAudioUnitErr_FormatNotSupported, not
// kAudioUnitErr_Initialized.
OSStatus AUBase::SetStreamFormatOf(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const AudioStreamBasicDescription& inFormat)
{
    AUIOElement* element = GetIOElement(inScope, inElement);
    if (!AUIOElement::IsValidFormat(inFormat)) return kAudioUnitErr_FormatNotSupported;
    if (!StreamFormatWritable(inScope, inElement)) return kAudioUnitErr_Initialized;
    // A copy, not a reference, because ChangeStreamFormat overwrites the element's format and an
    // override may still need the old values.
    const AudioStreamBasicDescription previous = element->GetStreamFormat();
    return ChangeStreamFormat(inScope, inElement, previous, inFormat);
}

// The size given here is the one ComponentEntryDispatch compares with the host's buffer, so it
// must cover every byte DispatchGetProperty writes for the same property. Change the two together.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                         UInt32& outDataSize, Boolean& outWritable)
{
    switch (inID)
    {
    case kAudioUnitProperty_SampleRate:
        // Called only for its check: it throws if the scope is not input or output, or if the
        // element does not exist.
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(Float64);
        outWritable = StreamFormatWritable(inScope, inElement);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = StreamFormatWritable(inScope, inElement);
        return noErr;
    case kAudioUnitProperty_ParameterList:
        // An ID takes 4 bytes, so an element with five parameters reports 20.
        outDataSize = static_cast<UInt32>(SafeGetElement(inScope, inElement)->GetNumberOfParameters() *
                                          sizeof(AudioUnitParameterID));
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ParameterInfo: // the element is the parameter ID
        outDataSize = sizeof(AudioUnitParameterInfo);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
    {
        // The null pointer asks only whether this parameter has named values. Overrides must
        // accept it and return an error if there are none.
        const OSStatus result = GetParameterValueStrings(inScope, inElement, nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef); // NOLINT(bugprone-sizeof-expression): the property is the reference
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        GetInput(inElement);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    // These three leave the switch to share the global scope and element checks below.
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_TailTime:
        break;
    default:
        return GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    }

    // Global properties.
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    SafeGetElement(inScope, inElement);
    outWritable = false;
    switch (inID)
    {
    case kAudioUnitProperty_Latency:
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
    {
        // Null asks for the count alone. Cindervault returns 1, and an AUChannelInfo is two 16-bit
        // numbers, so the size is 4 bytes.
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0) return kAudioUnitErr_InvalidProperty;
        outDataSize = static_cast<UInt32>(count * sizeof(AUChannelInfo));
        return noErr;
    }
    // Only the tail time can arrive here, as the first switch lets just three properties through.
    default: // kAudioUnitProperty_TailTime
        if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        return noErr;
    }
}

// Expects DispatchGetPropertyInfo to have accepted the same property, scope and element, and
// outData to have room for the size it gave. Neither the size nor SupportsTail is tested again
// here.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     void* outData)
{
    switch (inID)
    {
    case kAudioUnitProperty_SampleRate:
        storeProperty(outData, GetIOElement(inScope, inElement)->GetStreamFormat().mSampleRate);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        storeProperty(outData, GetIOElement(inScope, inElement)->GetStreamFormat());
        return noErr;
    case kAudioUnitProperty_ParameterList:
    {
        const AUElement* element = SafeGetElement(inScope, inElement);
        // IDs are simply indexes: five parameters give 0 to 4, stored at byte offsets 0, 4, 8, 12
        // and 16.
        for (AudioUnitParameterID id = 0; id < element->GetNumberOfParameters(); ++id)
            std::memcpy(static_cast<char*>(outData) + id * sizeof id, &id, sizeof id);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        return GetParameterInfo(inScope, inElement, *static_cast<AudioUnitParameterInfo*>(outData));
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_SetRenderCallback: // write only
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_Latency:
        storeProperty(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
    {
        const AUChannelInfo* configurations = nullptr;
        const UInt32 count = SupportedNumChannels(&configurations);
        std::memcpy(outData, configurations, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_TailTime:
        storeProperty(outData, GetTailTime());
        return noErr;
    default:
        return GetProperty(inID, inScope, inElement, outData);
    }
}

// Data shorter than the property's type is refused; longer data is accepted and the extra bytes
// are ignored.
OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData, UInt32 inDataSize)
{
    switch (inID)
    {
    case kAudioUnitProperty_SampleRate:
    {
        if (inDataSize < sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
        // Starts from a copy of the current format so that only the rate changes, then takes the
        // same path as a full format change.
        AudioStreamBasicDescription format = GetIOElement(inScope, inElement)->GetStreamFormat();
        std::memcpy(&format.mSampleRate, inData, sizeof(Float64));
        return SetStreamFormatOf(inScope, inElement, format);
    }
    case kAudioUnitProperty_StreamFormat:
    {
        if (inDataSize < sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidPropertyValue;
        AudioStreamBasicDescription format;
        std::memcpy(&format, inData, sizeof format);
        return SetStreamFormatOf(inScope, inElement, format);
    }
    case kAudioUnitProperty_SetRenderCallback:
    {
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        AURenderCallbackStruct callback;
        std::memcpy(&callback, inData, sizeof callback);
        // There is no initialization test, so the host may replace the callback while the unit is
        // initialized, unlike the formats.
        GetInput(inElement)->SetRenderCallback(callback);
        return noErr;
    }
    // Known but read-only properties get their own error, which tells the host they exist. Unknown
    // ones go to the virtual SetProperty.
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_TailTime:
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return SetProperty(inID, inScope, inElement, inData, inDataSize);
    }
}

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This)
{
    if (params == nullptr || This == nullptr) return paramErr;
    // Close requests skip this call, so nothing it throws can keep an instance from being closed.
    if (params->what != kComponentCloseSelect) This->ThrowInjectedCallFault();

    const ComponentParameters& p = *params;
    // Each case that takes arguments compares this count with what it needs before reading them,
    // so a short parameter block yields paramErr.
    const int arguments = componentArgumentCount(p);
    switch (p.what)
    {
    case kAudioUnitInitializeSelect:
        return This->DoInitialize();

    case kAudioUnitUninitializeSelect:
        This->DoCleanup();
        return noErr;

    case kAudioUnitGetPropertyInfoSelect:
    {
        if (arguments < 5) return paramErr;
        // Results are collected in locals and passed on only after success, and the host may leave
        // either output pointer null.
        UInt32 dataSize = 0;
        Boolean writable = false;
        const OSStatus result = This->DispatchGetPropertyInfo(
            componentArgument<AudioUnitPropertyID>(p, 0), componentArgument<AudioUnitScope>(p, 1),
            componentArgument<AudioUnitElement>(p, 2), dataSize, writable);
        if (result != noErr) return result;
        if (UInt32* outDataSize = componentArgument<UInt32*>(p, 3)) *outDataSize = dataSize;
        if (Boolean* outWritable = componentArgument<Boolean*>(p, 4)) *outWritable = writable;
        return noErr;
    }

    case kAudioUnitGetPropertySelect:
    {
        if (arguments < 5) return paramErr;
        const AudioUnitPropertyID id = componentArgument<AudioUnitPropertyID>(p, 0);
        const AudioUnitScope scope = componentArgument<AudioUnitScope>(p, 1);
        const AudioUnitElement element = componentArgument<AudioUnitElement>(p, 2);
        void* outData = componentArgument<void*>(p, 3);
        UInt32* ioDataSize = componentArgument<UInt32*>(p, 4);
        // The size pointer is required: it brings in the buffer's capacity and takes back the
        // number of bytes written.
        if (ioDataSize == nullptr) return paramErr;
        UInt32 dataSize = 0;
        Boolean writable = false;
        // Runs first even when data is wanted, because it rejects unsupported properties and
        // supplies the size for the capacity test.
        OSStatus result = This->DispatchGetPropertyInfo(id, scope, element, dataSize, writable);
        if (result != noErr) return result;
        if (outData == nullptr) // asks for the size only
        {
            *ioDataSize = dataSize;
            return noErr;
        }
        // A host offering 4 bytes for the latency, a Float64 of 8, gets paramErr and its buffer is
        // not touched.
        if (*ioDataSize < dataSize) return paramErr;
        result = This->DispatchGetProperty(id, scope, element, outData);
        // A larger buffer is told the real size; after a failure the host's value stays as it was.
        if (result == noErr) *ioDataSize = dataSize;
        return result;
    }

    case kAudioUnitSetPropertySelect:
    {
        if (arguments < 5) return paramErr;
        const void* inData = componentArgument<const void*>(p, 3);
        if (inData == nullptr) return paramErr;
        return This->DispatchSetProperty(
            componentArgument<AudioUnitPropertyID>(p, 0), componentArgument<AudioUnitScope>(p, 1),
            componentArgument<AudioUnitElement>(p, 2), inData, componentArgument<UInt32>(p, 4));
    }

    case kAudioUnitGetParameterSelect:
    {
        if (arguments < 4) return paramErr;
        AudioUnitParameterValue* outValue = componentArgument<AudioUnitParameterValue*>(p, 3);
        // Checked here because GetParameter takes a reference and cannot test for null itself.
        if (outValue == nullptr) return paramErr;
        return This->GetParameter(componentArgument<AudioUnitParameterID>(p, 0),
                                  componentArgument<AudioUnitScope>(p, 1), componentArgument<AudioUnitElement>(p, 2),
                                  *outValue);
    }

    case kAudioUnitSetParameterSelect:
        if (arguments < 5) return paramErr;
        return This->SetParameter(componentArgument<AudioUnitParameterID>(p, 0),
                                  componentArgument<AudioUnitScope>(p, 1), componentArgument<AudioUnitElement>(p, 2),
                                  componentArgument<AudioUnitParameterValue>(p, 3), componentArgument<UInt32>(p, 4));

    case kAudioUnitResetSelect:
        if (arguments < 2) return paramErr;
        return This->Reset(componentArgument<AudioUnitScope>(p, 0), componentArgument<AudioUnitElement>(p, 1));

    case kAudioUnitRenderSelect:
        if (arguments < 5) return paramErr;
        return This->DoRender(componentArgument<AudioUnitRenderActionFlags*>(p, 0),
                              componentArgument<const AudioTimeStamp*>(p, 1), componentArgument<UInt32>(p, 2),
                              componentArgument<UInt32>(p, 3), componentArgument<AudioBufferList*>(p, 4));

    case kComponentCanDoSelect:
    {
        if (arguments < 1) return paramErr;
        // The argument is the selector being asked about. The result is an answer, not a status: 1
        // means supported. A selector added to the outer switch needs an entry in this list too.
        switch (componentArgument<SInt16>(p, 0))
        {
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitRenderSelect:
            return 1;
        default:
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
    }

    // Whatever is not an Audio Unit request handled above, closing included, belongs to the
    // component base.
    default:
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
}
