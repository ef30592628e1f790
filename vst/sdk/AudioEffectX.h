// Our own thin VST 2.4 plug-in layer: the AudioEffect / AudioEffectX base
// classes that own the AEffect record, the C trampolines the host calls, and the
// dispatcher that turns opcodes into virtual operations. Only what our effects
// and real hosts rely on is here; every opcode not served answers 0.
//
// The base keeps the sample rate (44100 Hz until the host sets one) and the
// block size (1024), stores them unchanged when the host sets them, ignores
// program changes when there are no programs, does nothing on suspend and
// resume, reports a tail size of 0, lets every parameter be automated, and
// answers no to setProcessPrecision and setBypass.
//
// This layer never includes effect headers.
#pragma once

#include "vst/abi/Vst2Abi.h"

#include <atomic>

namespace vst2
{

class AudioEffect;

// The factory pair each plug-in built on this layer supplies: the entry calls
// createEffectInstance (null: no effect for the host), and the dispatcher hands
// the object to destroyEffectInstance once it has served effClose.
AudioEffect* createEffectInstance(AudioMasterCallback host);
void destroyEffectInstance(AudioEffect* effect);

class AudioEffect
{
public:
    AudioEffect(AudioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    VstInt32 getBlockSize() const { return blockSize; }

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float newSampleRate) { sampleRate.store(newSampleRate, std::memory_order_relaxed); }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double**, double**, VstInt32) {}

    virtual void setParameter(VstInt32, float) {}
    virtual float getParameter(VstInt32) { return 0.0f; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < cEffect.numParams; }

    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { name[0] = '\0'; }

    virtual void getParameterLabel(VstInt32, char*) {}
    virtual void getParameterDisplay(VstInt32, char*) {}
    virtual void getParameterName(VstInt32, char*) {}

    // Chunks: getChunk stores the block's address through `data` and returns its
    // byte count; setChunk reads at most `byteSize` bytes (data may be null).
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);

protected:
    // The setters that describe the effect in the AEffect record.
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    void isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

    AudioMasterCallback audioMaster;
    // Set by the host's dispatcher thread, read by every processing call.
    std::atomic<float> sampleRate{44100.0f};
    VstInt32 blockSize = 1024;
    VstInt32 curProgram = 0;
    AEffect cEffect;

private:
    void setFlag(VstInt32 flag, bool state);
};

class AudioEffectX : public AudioEffect
{
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    // 1 yes, -1 no, 0 don't know; `text` may be null.
    virtual VstInt32 canDo(const char*) { return 0; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual bool setBypass(bool) { return false; }
    virtual bool setProcessPrecision(VstInt32) { return false; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
};

} // namespace vst2
