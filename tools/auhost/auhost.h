// A small Audio Unit host of the project's own, for the tests: it loads a
// component module with dlopen, looks up its entry, and drives the component
// only through that entry, as the Component Manager does: the open call with a
// fresh instance record, then every other call with the storage the component
// left in that record. The calls are laid out as the stand-in Component
// Manager header describes.
#pragma once

#include <AudioUnit/AudioUnit.h>

#include <memory>
#include <string>

namespace cindervault::auhost
{

// A loaded component module (unloaded on destruction).
class ComponentModule
{
public:
    ComponentModule(const std::string& path, const char* entryName);
    ~ComponentModule();
    ComponentModule(const ComponentModule&) = delete;
    ComponentModule& operator=(const ComponentModule&) = delete;

    // Null if the module or its entry could not be found; error() says why.
    ComponentRoutine entry() const { return entryRoutine; }
    const std::string& error() const { return loadError; }
    // Looks up any other exported name (null if the module does not export it).
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    ComponentRoutine entryRoutine = nullptr;
    std::string loadError;
};

// One component instance, opened and driven through the entry.
class AudioUnitInstance
{
public:
    explicit AudioUnitInstance(ComponentRoutine entry);
    ~AudioUnitInstance(); // closes the instance if it is open
    AudioUnitInstance(const AudioUnitInstance&) = delete;
    AudioUnitInstance& operator=(const AudioUnitInstance&) = delete;

    // The open call, with a fresh instance record whose fault fields (see
    // StandInFault) are taken from `faults`. Returns the entry's result.
    OSStatus open(const ComponentInstanceRecord& faults = ComponentInstanceRecord{});
    OSStatus close();
    bool isOpen() const { return instance != nullptr && instance->storage != nullptr; }
    // The instance record, for injecting a fault into later calls.
    ComponentInstanceRecord& record() { return *instance; }

    // Any call: the block's instance slot is this instance.
    OSStatus call(ComponentCallBlock& block);
    ComponentCallBlock block(SInt16 selector) { return ComponentCallBlock(selector, instance.get()); }

    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0);
    OSStatus version();
    OSStatus canDo(SInt16 selector);

    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32* outDataSize, Boolean* outWritable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                         UInt32* ioDataSize);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inDataSize);

    template <typename T>
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
    {
        UInt32 size = sizeof value;
        return getProperty(id, scope, element, &value, &size);
    }
    template <typename T>
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value)
    {
        return setProperty(id, scope, element, &value, sizeof value);
    }

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* outValue);
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset = 0);

    OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 bus,
                    UInt32 frames, AudioBufferList* ioData);

    // The host's own conveniences on top of the calls above.

    // Sets the sample rate of the input and the output element.
    OSStatus setSampleRate(Float64 sampleRate);
    // Sets the canonical format with `channels` channels on one scope's element 0.
    OSStatus setChannels(AudioUnitScope scope, UInt32 channels);
    // Installs the host's render callback, which serves the input given to
    // renderStereo: it copies it into the buffers the unit offers, or, where
    // the unit offers none, points them at the host's arrays.
    OSStatus connectInput();
    // The arrays the render callback serves from now on.
    void setInput(const float* inputL, const float* inputR);
    // One stereo render call of `frames` frames from inputL/R into outputL/R,
    // with a time stamp that advances by the frames rendered.
    OSStatus renderStereo(const float* inputL, const float* inputR, float* outputL, float* outputR, UInt32 frames);
    // How many times the render callback was called.
    int inputPulls() const { return input.pulls; }

private:
    struct HostInput
    {
        const float* channels[2] = {nullptr, nullptr};
        int pulls = 0;
    };
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames, AudioBufferList* ioData);

    ComponentRoutine entry;
    std::unique_ptr<ComponentInstanceRecord> instance;
    HostInput input;
    Float64 sampleTime = 0.0;
};

} // namespace cindervault::auhost
