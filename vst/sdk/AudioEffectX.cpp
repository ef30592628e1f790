// The plug-in side of the VST 2.4 interface: the AEffect record, the C entry
// trampolines and the opcode dispatch; see AudioEffectX.h.
#include "vst/sdk/AudioEffectX.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vst2
{

// One index runs through both loops, so the zero fill starts where the text ended. With "NaN" and
// maxLength 8, bytes 0 to 2 get the letters, 3 to 7 zeros, and byte 8 the terminator. The caller's
// buffer must therefore hold maxLength + 1 bytes even for a short text.
void boundedCopy(char* text, const char* source, int maxLength)
{
    if (text == nullptr || maxLength < 0) return;
    int i = 0;
    if (source != nullptr)
    {
        for (; i < maxLength && source[i] != '\0'; ++i) text[i] = source[i];
    }
    for (; i < maxLength; ++i) text[i] = '\0';
    text[maxLength] = '\0';
}

// Builds the text in a local buffer, integer digits first and then the fraction, and hands it to
// boundedCopy. For 0.7f and maxLength 8, v is about 0.69999999: "0." leaves six places, m becomes
// about 699999.99, and its digits are peeled off from the right to give "0.699999".
void float2string(float value, char* text, int maxLength)
{
    if (text == nullptr || maxLength < 0) return;
    // Hosts ask for 8 characters; wider requests get at most 32 significant ones.
    const int width = maxLength < 32 ? maxLength : 32;
    char digits[40];
    int length = 0;
    double v = static_cast<double>(value);
    // This test must come before the size check: a NaN is not finite either and would be shown as
    // "too big".
    if (std::isnan(v))
    {
        boundedCopy(text, "NaN", maxLength);
        return;
    }
    if (v < 0.0)
    {
        digits[length++] = '-';
        v = -v;
    }

    // Integer digits, most significant first. A value with more of them than
    // the text can hold is not a value our parameters take; say so briefly.
    double integerPart = std::floor(v);
    int integerDigits = 1;
    // Counts digits by powers of ten: 123 passes 10 and 100 and stops at 1000, giving 3. The limit
    // of 40 ends the loop for infinity, which no scale can exceed.
    for (double scale = 10.0; scale <= integerPart && integerDigits < 40; scale *= 10.0) ++integerDigits;
    if (length + integerDigits > width || !std::isfinite(v))
    {
        boundedCopy(text, "too big", maxLength);
        return;
    }
    for (int i = integerDigits - 1; i >= 0; --i)
    {
        digits[length + i] = static_cast<char>('0' + static_cast<int>(std::fmod(integerPart, 10.0)));
        integerPart = std::floor(integerPart / 10.0);
    }
    length += integerDigits;

    // Fraction digits from the last to the first, truncated: m holds the
    // fraction scaled by 10^count; a position whose remaining m is not
    // positive gets '0'.
    if (length < width) digits[length++] = '.';
    // Zero when the integer part leaves no room: at width 8, 1234567 becomes "1234567." and
    // 12345678 has no point at all.
    const int fractionDigits = width - length;
    double fractionScale = 1.0; // 10^fractionDigits, exact
    for (int i = 0; i < fractionDigits; ++i) fractionScale *= 10.0;
    double m = std::fmod(v, 1.0) * fractionScale;
    for (int i = fractionDigits - 1; i >= 0; --i)
    {
        // m is not floored between steps; the cast to int drops whatever lies below the current
        // digit.
        digits[length + i] = m > 0.0 ? static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0))) : '0';
        m = m / 10.0;
    }
    length += fractionDigits;
    digits[length] = '\0';
    boundedCopy(text, digits, maxLength);
}

namespace
{

// The cast is valid because the constructor stored this pointer as an AudioEffect*; storing a
// derived pointer type there would break it.
AudioEffect* effectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The call is virtual, so an AudioEffectX sees the opcode before the base does. After effClose the
// record has gone with the object that holds it, so nothing here may read effect once the call
// returns.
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

// A plain cast would keep only the low 32 bits on a 64-bit host, turning 4294967297 into 1; here
// it becomes INT32_MAX. Negative values become 0.
VstInt32 clampToInt32(VstIntPtr value)
{
    if (value < 0) return 0;
    if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(INT32_MAX)) return INT32_MAX;
    return static_cast<VstInt32>(value);
}

} // namespace

// Value-initializing cEffect zeroes the fields not set below, such as initialDelay and the
// reserved ones. The channel counts and ID are defaults that a derived class replaces through the
// protected setters, and no capability flag is set until it asks for one.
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
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = &processReplacingTrampoline;
    cEffect.processDoubleReplacing = &processDoubleReplacingTrampoline;
}

AudioEffect::~AudioEffect() = default;

// Touches only the given bits: adding 32 to flags of 16 gives 48, and clearing 16 then leaves 32.
void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Leaves *data unwritten; the byte count of 0 is the whole answer.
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
        // Runs while the object is still whole, so an override of close may use its members.
        close();
        // The object is gone after this; nothing may touch it any more.
        destroyEffectInstance(this);
        // A constant, since no member can be read at this point.
        return 1;
    case effSetProgram:
        // The range is checked at pointer width, before the cast can cut anything off. With
        // numPrograms 0, no value passes.
        if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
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
        // The rate arrives in the float argument, unlike the block size, which comes in value.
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
        // Here ptr is the place where the block's address is to be written, so a null one is
        // answered without calling getChunk.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // A null ptr is passed on, so an override must check it; a negative size arrives as 0.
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
        // The && binds tighter than the ?:, so a null text gives 0 without the call.
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        // The -1 for "no" keeps its sign when widened to the return type.
        return canDo(text);
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effSetProcessPrecision:
        return setProcessPrecision(clampToInt32(value)) ? 1 : 0;
    default:
        // The qualified name matters: an unqualified call would be virtual and come straight back
        // here without end.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace vst2
