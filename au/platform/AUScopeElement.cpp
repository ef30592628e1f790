/*
 * Storage behind an audio unit's scopes: parameter values, stream formats, and the list through
 * which input audio is pulled. AUScope owns the elements that an AUElementCreator makes. For an
 * input element, the format fixes the channel count, AllocatePullList reserves room for that many
 * buffers, and PullInput fills the list through the host's callback; they must run in that order.
 * Lookup and parameter errors are thrown as statuses, while PullInput returns its own.
 */
#include "AUScopeElement.h"

#include <cmath>
#include <cstring>

AUElement::AUElement(AUBase& audioUnit) : mAudioUnit(audioUnit) {}

AUElement::~AUElement() = default;

// The new array is completed before the old one is replaced, so a failed allocation leaves the
// element unchanged. Only the values are atomic, not the pointer or the count, so this must not
// overlap a parameter read or write on another thread. A negative count is treated as 0.
void AUElement::UseIndexedParameters(int inNumberOfParameters)
{
    const UInt32 count = inNumberOfParameters > 0 ? static_cast<UInt32>(inNumberOfParameters) : 0;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> parameters(new std::atomic<AudioUnitParameterValue>[count]);
    for (UInt32 i = 0; i < count; ++i) parameters[i].store(0.0f, std::memory_order_relaxed);
    mParameters = std::move(parameters);
    mParameterCount = count;
}

// The caller provides room for GetNumberOfParameters() entries; with three parameters the list is
// 0, 1, 2.
void AUElement::GetParameterList(AudioUnitParameterID* outList) const
{
    for (UInt32 i = 0; i < mParameterCount; ++i) outList[i] = i;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const
{
    if (paramID >= mParameterCount) throwComponentStatus(kAudioUnitErr_InvalidParameter);
    // Relaxed order suffices for a single untorn value, but it promises nothing about the order in
    // which changes to several parameters become visible.
    return mParameters[paramID].load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value)
{
    if (paramID >= mParameterCount) throwComponentStatus(kAudioUnitErr_InvalidParameter);
    mParameters[paramID].store(value, std::memory_order_relaxed);
}

AUIOElement::AUIOElement(AUBase& audioUnit) : AUElement(audioUnit), mStreamFormat(CanonicalFormat(44100.0, 2)) {}

AudioStreamBasicDescription AUIOElement::CanonicalFormat(Float64 sampleRate, UInt32 channels)
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    // Non-interleaved sizes describe one channel's buffer, so packet and frame stay at 4 bytes
    // whether there are 1 or 8 channels.
    format.mBytesPerPacket = sizeof(Float32);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = sizeof(Float32);
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 8 * sizeof(Float32);
    return format;
}

bool AUIOElement::IsValidFormat(const AudioStreamBasicDescription& format)
{
    // Built from the candidate's own rate and channel count, so the comparisons below test only
    // the layout. Those two values get their own range checks, and mReserved is not compared.
    const AudioStreamBasicDescription canonical = CanonicalFormat(format.mSampleRate, format.mChannelsPerFrame);
    return std::isfinite(format.mSampleRate) && format.mSampleRate > 0.0 && format.mChannelsPerFrame >= 1 &&
           format.mFormatID == canonical.mFormatID && format.mFormatFlags == canonical.mFormatFlags &&
           format.mBytesPerPacket == canonical.mBytesPerPacket &&
           format.mFramesPerPacket == canonical.mFramesPerPacket && format.mBytesPerFrame == canonical.mBytesPerFrame &&
           format.mBitsPerChannel == canonical.mBitsPerChannel;
}

bool BufferListHolds(const AudioBufferList& list, UInt32 channels, UInt32 frames)
{
    if (list.mNumberBuffers != channels) return false;
    // Widened to 64 bits so the product cannot wrap: 1073741824 frames need 4294967296 bytes,
    // which would be 0 in 32 bits. An ordinary 512-frame slice needs 2048 bytes per buffer.
    const UInt64 bytes = UInt64{frames} * sizeof(Float32);
    const AudioBuffer* buffers = list.mBuffers;
    for (UInt32 i = 0; i < channels; ++i)
    {
        if (buffers[i].mNumberChannels != 1 || buffers[i].mData == nullptr || buffers[i].mDataByteSize < bytes)
            return false;
    }
    return true;
}

void AUInputElement::AllocatePullList()
{
    const UInt32 channels = GetStreamFormat().mChannelsPerFrame;
    if (mPullStorage != nullptr && mPullCapacity >= channels) return;
    // AudioBufferList declares a single buffer, so the size is counted from where mBuffers starts.
    // With 8-byte pointers, two channels take 8 + 2 * 16 = 40 bytes, rounded up to 3 words if
    // max_align_t is 16 bytes. Using max_align_t as the unit keeps the storage aligned for the
    // list.
    const std::size_t bytes = offsetof(AudioBufferList, mBuffers) + std::size_t{channels} * sizeof(AudioBuffer);
    const std::size_t words = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    mPullStorage.reset(new std::max_align_t[words]);
    mPullCapacity = channels;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                                   AudioUnitElement inElement, UInt32 frames, const AudioBufferList* inPlace,
                                   AudioBufferList*& outInput)
{
    if (!HasRenderCallback()) return kAudioUnitErr_NoConnection;
    const UInt32 channels = GetStreamFormat().mChannelsPerFrame;
    // Catches a channel count raised after the last AllocatePullList, which would otherwise write
    // past the storage. Rendering reports an error here instead of allocating.
    if (mPullStorage == nullptr || mPullCapacity < channels) return kAudioUnitErr_Uninitialized;

    AudioBufferList* list = new (mPullStorage.get()) AudioBufferList;
    list->mNumberBuffers = channels;
    AudioBuffer* buffers = list->mBuffers;
    // With a different number of buffers the output cannot stand in for the input channel by
    // channel, so the callback gets null pointers instead.
    const bool offerInPlace = inPlace != nullptr && inPlace->mNumberBuffers == channels;
    for (UInt32 i = 0; i < channels; ++i)
    {
        buffers[i].mNumberChannels = 1;
        buffers[i].mDataByteSize = frames * static_cast<UInt32>(sizeof(Float32));
        buffers[i].mData = offerInPlace ? inPlace->mBuffers[i].mData : nullptr;
    }

    const OSStatus result =
        mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &inTimeStamp, inElement, frames, list);
    if (result != noErr) return result;
    // The callback may have rewritten the list, so it is checked again: a pointer still null, a
    // changed buffer count or too short a buffer gives paramErr. The accepted list lives in this
    // element's storage and is overwritten by the next pull.
    if (!BufferListHolds(*list, channels, frames)) return paramErr;
    outInput = list;
    return noErr;
}

void AUScope::Initialize(AUElementCreator& creator, AudioUnitScope scope, UInt32 numElements)
{
    // Destroys the previous elements, so pointers obtained from GetElement earlier become invalid.
    mElements.clear();
    for (UInt32 i = 0; i < numElements; ++i)
    {
        // Owned at once, so the element is freed if push_back throws.
        std::unique_ptr<AUElement> element(creator.CreateElement(scope, i));
        mElements.push_back(std::move(element));
    }
}

AUElement* AUScope::GetElement(AudioUnitElement element) const
{
    return element < mElements.size() ? mElements[element].get() : nullptr;
}

AUElement* AUScope::SafeGetElement(AudioUnitElement element) const
{
    AUElement* found = GetElement(element);
    if (found == nullptr) throwComponentStatus(kAudioUnitErr_InvalidElement);
    return found;
}
