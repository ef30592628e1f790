/*
 * Loads a component library at run time and drives a component through its entry routine. The
 * module side yields that routine or an error text; the instance side opens the component against
 * a heap record, then turns each typed method into a block of selector and arguments, passed to
 * the entry with the storage pointer kept in that record. Open must come first, because the other
 * calls read the record. Input audio flows by callback: the component calls supplyInput during a
 * render, and it serves the channel pointers stored beforehand.
 */
#include "auhost.h"

#include <dlfcn.h>

#include <cstring>

namespace cindervault::auhost
{

ComponentModule::ComponentModule(const std::string& path, const char* entryName)
{
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the middle
    // of a later call. RTLD_LOCAL keeps the module's names from resolving symbols in libraries
    // loaded afterwards.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        // dlerror can return null, and a std::string must not be assigned a null pointer, so a
        // fixed text covers that case.
        loadError = why != nullptr ? why : "dlopen failed";
        return;
    }
    void* found = dlsym(handle, entryName);
    if (found == nullptr)
    {
        // The handle stays open on this path: symbol() still works on a module that lacks the
        // entry, and the destructor still unloads it.
        loadError = std::string("no entry named ") + entryName;
        return;
    }
    // POSIX guarantees that a function's address survives this conversion.
    entryRoutine = reinterpret_cast<ComponentRoutine>(found);
}

ComponentModule::~ComponentModule()
{
    // Unloading invalidates the entry and every address symbol() returned, so instances made from
    // this module must be destroyed first.
    if (handle != nullptr) dlclose(handle);
}

void* ComponentModule::symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }

AudioUnitInstance::AudioUnitInstance(ComponentRoutine entryRoutine) : entry(entryRoutine) {}

AudioUnitInstance::~AudioUnitInstance()
{
    if (isOpen())
    {
        // A fault injected by a test may still be armed; clearing it keeps it from being applied
        // to this last close. The result of close is dropped, as a destructor has no way to report
        // it.
        record().faultOnCall = StandInFault::none;
        close();
    }
}

// The entry must not be null, so check ComponentModule::entry() first. Only the three fault fields
// are copied; any storage pointer in `faults` is left behind. If the component fails and sets no
// storage, isOpen() stays false while record() remains usable.
OSStatus AudioUnitInstance::open(const ComponentInstanceRecord& faults)
{
    instance = std::make_unique<ComponentInstanceRecord>();
    instance->faultOnConstruction = faults.faultOnConstruction;
    instance->faultOnCall = faults.faultOnCall;
    instance->faultStatus = faults.faultStatus;
    // The open call's only argument is the new instance itself; there is no
    // storage yet.
    ComponentCallBlock openBlock(kComponentOpenSelect, instance.get());
    return entry(&openBlock.parameters(), nullptr);
}

OSStatus AudioUnitInstance::close()
{
    ComponentCallBlock closeBlock = block(kComponentCloseSelect);
    const OSStatus result = call(closeBlock);
    // Storage is cleared only on success. After a failed close isOpen() remains true, so the
    // caller can try again, and the destructor will make its own attempt.
    if (result == noErr) instance->storage = nullptr;
    return result;
}

// Storage is read from the record at each call, not cached, so a component sees whatever pointer
// the record holds now. It requires an earlier open(), since `instance` is null until then; after
// a successful close the entry receives null storage.
OSStatus AudioUnitInstance::call(ComponentCallBlock& callBlock)
{
    return entry(&callBlock.parameters(), instance->storage);
}

OSStatus AudioUnitInstance::initialize()
{
    ComponentCallBlock b = block(kAudioUnitInitializeSelect);
    return call(b);
}

OSStatus AudioUnitInstance::uninitialize()
{
    ComponentCallBlock b = block(kAudioUnitUninitializeSelect);
    return call(b);
}

OSStatus AudioUnitInstance::reset(AudioUnitScope scope, AudioUnitElement element)
{
    ComponentCallBlock b = block(kAudioUnitResetSelect);
    // The add() calls follow the argument order of the call being made. The types matter as much
    // as the order, since each value is added with its own type.
    b.add(scope).add(element);
    return call(b);
}

OSStatus AudioUnitInstance::version()
{
    ComponentCallBlock b = block(kComponentVersionSelect);
    return call(b);
}

OSStatus AudioUnitInstance::canDo(SInt16 selector)
{
    ComponentCallBlock b = block(kComponentCanDoSelect);
    b.add(selector);
    return call(b);
}

OSStatus AudioUnitInstance::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                            UInt32* outDataSize, Boolean* outWritable)
{
    ComponentCallBlock b = block(kAudioUnitGetPropertyInfoSelect);
    b.add(id).add(scope).add(element).add(outDataSize).add(outWritable);
    return call(b);
}

OSStatus AudioUnitInstance::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        void* outData, UInt32* ioDataSize)
{
    ComponentCallBlock b = block(kAudioUnitGetPropertySelect);
    b.add(id).add(scope).add(element).add(outData).add(ioDataSize);
    return call(b);
}

OSStatus AudioUnitInstance::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        const void* inData, UInt32 inDataSize)
{
    ComponentCallBlock b = block(kAudioUnitSetPropertySelect);
    b.add(id).add(scope).add(element).add(inData).add(inDataSize);
    return call(b);
}

OSStatus AudioUnitInstance::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                         AudioUnitParameterValue* outValue)
{
    ComponentCallBlock b = block(kAudioUnitGetParameterSelect);
    b.add(id).add(scope).add(element).add(outValue);
    return call(b);
}

OSStatus AudioUnitInstance::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                         AudioUnitParameterValue value, UInt32 bufferOffset)
{
    ComponentCallBlock b = block(kAudioUnitSetParameterSelect);
    b.add(id).add(scope).add(element).add(value).add(bufferOffset);
    return call(b);
}

OSStatus AudioUnitInstance::render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                                   UInt32 bus, UInt32 frames, AudioBufferList* ioData)
{
    ComponentCallBlock b = block(kAudioUnitRenderSelect);
    b.add(ioActionFlags).add(timeStamp).add(bus).add(frames).add(ioData);
    return call(b);
}

// Sets the input scope first and stops if that is refused, leaving the output untouched. If only
// the output is refused, the input keeps the new rate; nothing is rolled back.
OSStatus AudioUnitInstance::setSampleRate(Float64 sampleRate)
{
    const OSStatus result = setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, sampleRate);
    if (result != noErr) return result;
    return setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, sampleRate);
}

OSStatus AudioUnitInstance::setChannels(AudioUnitScope scope, UInt32 channels)
{
    AudioStreamBasicDescription format{};
    // Reading the current format first means only the channel count changes: going from 2 channels
    // to 1 sends back the sample rate and the byte sizes exactly as the unit reported them.
    const OSStatus result = getProperty(kAudioUnitProperty_StreamFormat, scope, 0, format);
    if (result != noErr) return result;
    format.mChannelsPerFrame = channels;
    return setProperty(kAudioUnitProperty_StreamFormat, scope, 0, format);
}

OSStatus AudioUnitInstance::connectInput()
{
    // The callback receives the address of the `input` member, so this object must stay alive and
    // in place while the unit can still render. Later setInput() calls take effect without
    // reconnecting.
    const AURenderCallbackStruct callback{&AudioUnitInstance::supplyInput, &input};
    return setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback);
}

OSStatus AudioUnitInstance::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                        UInt32 frames, AudioBufferList* ioData)
{
    HostInput& source = *static_cast<HostInput*>(refCon);
    // Counted before the check below, so a pull that is refused for lack of input still shows in
    // inputPulls().
    ++source.pulls;
    if (source.channels[0] == nullptr || source.channels[1] == nullptr) return paramErr; // no input given yet
    AudioBuffer* buffers = ioData->mBuffers;
    for (UInt32 i = 0; i < ioData->mNumberBuffers && i < 2; ++i)
    {
        // A null buffer is pointed at the host's array without copying; the cast only drops const
        // to fit AudioBuffer. A buffer that already is the host's array is skipped, as memcpy must
        // not be given overlapping ranges. Otherwise 512 frames copy 2048 bytes, so the host
        // arrays must hold at least `frames` floats. Buffers beyond the second are left alone.
        if (buffers[i].mData == nullptr)
            buffers[i].mData = const_cast<float*>(source.channels[i]);
        else if (buffers[i].mData != source.channels[i])
            std::memcpy(buffers[i].mData, source.channels[i], frames * sizeof(float));
    }
    return noErr;
}

void AudioUnitInstance::setInput(const float* inputL, const float* inputR)
{
    input.channels[0] = inputL;
    input.channels[1] = inputR;
}

OSStatus AudioUnitInstance::renderStereo(const float* inputL, const float* inputR, float* outputL, float* outputR,
                                         UInt32 frames)
{
    setInput(inputL, inputR);

    // AudioBufferList declares room for one buffer, so two need a struct of their own with the
    // same leading layout. The assertion guards the cast made for the render call.
    struct StereoBufferList
    {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } output;
    static_assert(offsetof(StereoBufferList, mBuffers) == offsetof(AudioBufferList, mBuffers),
                  "a stereo list must lay out as an AudioBufferList");
    const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
    output.mNumberBuffers = 2;
    output.mBuffers[0] = AudioBuffer{1, bytes, outputL};
    output.mBuffers[1] = AudioBuffer{1, bytes, outputR};

    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime;
    timeStamp.mFlags = 1; // sample time valid
    const OSStatus result = render(&flags, &timeStamp, 0, frames, reinterpret_cast<AudioBufferList*>(&output));
    // The clock advances even when the render failed, so calls of 256 frames are stamped 0, 256,
    // 512 whatever they returned. The input pointers also stay set, and a later direct render()
    // would be served from the same arrays.
    sampleTime += frames;
    return result;
}

} // namespace cindervault::auhost
