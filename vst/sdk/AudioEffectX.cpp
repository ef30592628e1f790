// The plug-in side of the VST 2.4 interface: the AEffect record, the C entry
// trampolines and the opcode dispatch; see AudioEffectX.h.
#include "vst/sdk/AudioEffectX.h"

#include <cstdint>

namespace vst2
{

namespace
{

// Connects the host's C calls to a C++ effect object. The constructor fills an AEffect record with
// plain function pointers and the object's own address, and the trampolines use that address to
// reach the virtual methods. Opcodes go to AudioEffectX::dispatcher first, which serves the
// descriptive queries and passes the rest to AudioEffect::dispatcher. The record is a member of
// the object, so it ends with it on effClose.
AudioEffect* effectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The virtual call starts at the most derived dispatcher; a null record or a null object answers
// 0.
VstIntPtr VST_CALL dispatchTrampoline(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    AudioEffect* object = effectOf(effect);
    return object != nullptr ? object->dispatcher(opcode, index, value, ptr, opt) : 0;
}

// The old accumulating call: never used by a host that sees effFlagsCanReplacing,
// and a valid function that does nothing for those that call it anyway.
void VST_CALL processTrampoline(AEffect*, float**, float**, VstInt32) {}

void VST_CALL processReplacingTrampoline(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // Without an object the call returns and leaves the output buffers as they were.
    if (AudioEffect* object = effectOf(effect)) object->processReplacing(inputs, outputs, sampleFrames);
}

void VST_CALL processDoubleReplacingTrampoline(AEffect* effect, double** inputs, double** outputs,
                                               VstInt32 sampleFrames)
{
    if (AudioEffect* object = effectOf(effect)) object->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VST_CALL setParameterTrampoline(AEffect* effect, VstInt32 index, float value)
{
    if (AudioEffect* object = effectOf(effect)) object->setParameter(index, value);
}

float VST_CALL getParameterTrampoline(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = effectOf(effect);
    return object != nullptr ? object->getParameter(index) : 0.0f;
}

// Narrows a pointer-sized host value by saturating it. On 64-bit, 4294967297 gives 2147483647,
// where a plain cast would give 1; negative values give 0.
VstInt32 clampToInt32(VstIntPtr value)
{
    if (value < 0) return 0;
    // The value is not negative here, so the unsigned casts keep it, and the 64-bit comparison
    // holds for both pointer sizes.
    if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(INT32_MAX)) return INT32_MAX;
    return static_cast<VstInt32>(value);
}

} // namespace

// Value-initializing cEffect zeroes the record, so fields not assigned below, such as initialDelay
// and the reserved ones, are 0.
AudioEffect::AudioEffect(AudioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(host), cEffect()
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &dispatchTrampoline;
    cEffect.process = &processTrampoline;
    cEffect.setParameter = &setParameterTrampoline;
    cEffect.getParameter = &getParameterTrampoline;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // These counts, the flags and the unique ID are placeholders that a derived constructor
    // replaces through the protected setters.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // Stored from an AudioEffect pointer, which is the exact type effectOf casts back to; storing
    // a derived pointer instead could break that cast.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = &processReplacingTrampoline;
    cEffect.processDoubleReplacing = &processDoubleReplacingTrampoline;
}

AudioEffect::~AudioEffect() = default;

// Changes only the given bit: with flags at 0x10, setting 0x20 gives 0x30, and then clearing 0x10
// leaves 0x20.
void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// By default there is no state: the count is 0 and no address is written through the pointer.
VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        // Runs while the object is still whole, so an override of close is reached; a virtual call
        // made from the base destructor would not reach it.
        close();
        // The object is gone after this; nothing may touch it any more.
        destroyEffectInstance(this);
        // A constant, so the return reads nothing from the destroyed object.
        return 1;
    case effSetProgram:
        // The range is checked at full width before the cast; on 64-bit, 4294967296 would
        // otherwise narrow to 0 and select the first program.
        if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        // Null is stopped here for the text opcodes, so the overrides can use the pointer without
        // a check.
        if (text != nullptr) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text != nullptr) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text != nullptr) getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        // The rate is the one value here that travels in the float argument.
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(clampToInt32(value));
        return 0;
    case effMainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;
    case effGetChunk:
        // A nonzero index asks for the single preset rather than the whole bank; the result is the
        // block's byte count.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // Null is passed on, so an override must check the data pointer itself.
        return setChunk(ptr, clampToInt32(value), index != 0);
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    default:
        return 0;
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode)
    {
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        // The null test comes first, so the virtual method is not called without a buffer, and the
        // answer is then 0.
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        // Unlike the text queries, this passes null through, and -1 for "no" reaches the host with
        // its sign kept.
        return canDo(text);
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effSetProcessPrecision:
        return setProcessPrecision(clampToInt32(value)) ? 1 : 0;
    default:
        // Opcodes not served above, effClose among them, go to the base; nothing may follow this
        // call, as the object may be gone.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace vst2
