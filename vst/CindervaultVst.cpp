// Construction, identity, capabilities, parameters and program name of the
// Cindervault VST effect, and its factory pair.
#include "vst/CindervaultVst.h"

#include "plugin/identity.h"
#include "plugin/texts.h"

#include <cstring>
#include <string_view>

namespace cindervault
{

namespace
{

// Adapts one plug-in instance to the VST 2.4 virtual calls. The constructor fills in the record
// the host reads; later calls arrive through the base layer's trampolines and dispatcher.
// Parameter, rate, resume and audio calls go on to the shared instance, while names and identity
// texts are copied into the host's buffers.
bool isParameterIndex(vst2::VstInt32 index) { return index >= 0 && index < parameterCount; }

} // namespace

// Declaring zero programs makes the base dispatcher's range check drop every effSetProgram, so the
// single program name is just stored text.
Cindervault::Cindervault(vst2::AudioMasterCallback host) : AudioEffectX(host, 0, parameterCount), canDoSet()
{
    canDoSet.insert("plugAsChannelInsert");
    canDoSet.insert("plugAsSend");
    canDoSet.insert("x2in2out");

    // The base record starts with one input and two outputs; both processing calls read two
    // channel pointers from each side, so the counts must say 2.
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(vst2::fourCharCode(identity::productCode));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    // Tells the host to save and restore state through getChunk and setChunk.
    programsAreChunks(true);
    copyText(programName, "Default");
}

Cindervault::~Cindervault() = default;

void Cindervault::setParameter(vst2::VstInt32 index, float value)
{
    // The engine derives table rows and stage counts from these values, so a
    // host's value outside 0..1 is clamped, and not-a-number is the default.
    instance.parameters.set(index, value);
}

float Cindervault::getParameter(vst2::VstInt32 index) { return instance.parameters.get(index); }

void Cindervault::setProgramName(char* name) { copyText(programName, name); }

void Cindervault::getProgramName(char* name) { copyText(name, vst2::kVstMaxProgNameLen + 1, programName); }

void Cindervault::getParameterLabel(vst2::VstInt32 index, char* text)
{
    // An index out of range leaves the host's buffer untouched; the size passed counts the
    // terminator, so 8 characters need 9 bytes.
    if (isParameterIndex(index)) copyText(text, vst2::kVstMaxParamStrLen + 1, "");
}

void Cindervault::getParameterDisplay(vst2::VstInt32 index, char* text)
{
    if (!isParameterIndex(index)) return;
    char display[parameterTextSize];
    formatParameterValue(instance.parameters.get(index), display);
    copyText(text, vst2::kVstMaxParamStrLen + 1, display);
}

void Cindervault::getParameterName(vst2::VstInt32 index, char* text)
{
    // The index check must come first, because the index goes straight into the parameterInfo
    // table.
    if (isParameterIndex(index)) copyText(text, vst2::kVstMaxParamStrLen + 1, parameterInfo[index].shortName);
}

bool Cindervault::getEffectName(char* name)
{
    copyText(name, vst2::kVstMaxEffectNameLen + 1, identity::productName);
    return true;
}

bool Cindervault::getVendorString(char* text)
{
    copyText(text, vst2::kVstMaxVendorStrLen + 1, identity::vendorName);
    return true;
}

bool Cindervault::getProductString(char* text)
{
    // "vendor product", as hosts list it.
    char product[sizeof identity::vendorName + sizeof identity::productName];
    // Both sizeof values count a terminator, and the vendor's spare one becomes the space. With a
    // 4-letter vendor and a 3-letter product the buffer is 5 + 4 = 9 bytes: letters at 0 to 3,
    // space at 4, product at 5 to 7, terminator at 8.
    std::memcpy(product, identity::vendorName, sizeof identity::vendorName - 1);
    product[sizeof identity::vendorName - 1] = ' ';
    std::memcpy(product + sizeof identity::vendorName, identity::productName, sizeof identity::productName);
    copyText(text, vst2::kVstMaxProductStrLen + 1, product);
    return true;
}

vst2::VstInt32 Cindervault::getVendorVersion() { return identity::vstVendorVersion; }

vst2::VstInt32 Cindervault::canDo(const char* text)
{
    // A string_view must not be built from null, so null is answered with "no" first.
    if (text == nullptr) return -1;
    return canDoSet.find(std::string_view(text)) != canDoSet.end() ? 1 : -1;
}

vst2::VstInt32 Cindervault::getPlugCategory() { return vst2::kPlugCategEffect; }

void Cindervault::processReplacing(float** inputs, float** outputs, vst2::VstInt32 sampleFrames)
{
    // The count is checked while still signed: cast to unsigned, -1 would become 4294967295
    // frames.
    if (inputs == nullptr || outputs == nullptr || sampleFrames <= 0) return;
    instance.process(StereoBuffers<float>{inputs[0], inputs[1], outputs[0], outputs[1]},
                     static_cast<std::uint32_t>(sampleFrames));
}

void Cindervault::processDoubleReplacing(double** inputs, double** outputs, vst2::VstInt32 sampleFrames)
{
    if (inputs == nullptr || outputs == nullptr || sampleFrames <= 0) return;
    instance.process(StereoBuffers<double>{inputs[0], inputs[1], outputs[0], outputs[1]},
                     static_cast<std::uint32_t>(sampleFrames));
}

// The host's resume (effMainsChanged on) is the format's activation; its rule
// keeps the tail.
void Cindervault::resume() { instance.hostEvent(HostEvent::activate); }

// The rate as the host sets it, whatever it is: the engine takes any.
void Cindervault::setSampleRate(float newSampleRate)
{
    // The base keeps its own copy for getSampleRate, so both must be updated together.
    AudioEffectX::setSampleRate(newSampleRate);
    instance.setSampleRate(static_cast<double>(newSampleRate));
}

} // namespace cindervault

namespace vst2
{

AudioEffect* createEffectInstance(AudioMasterCallback host)
{
    return cindervault::newPluginObject<cindervault::Cindervault>(host);
}

// Deleting through the base pointer runs the whole destructor chain because AudioEffect's
// destructor is virtual.
void destroyEffectInstance(AudioEffect* effect) { delete effect; }

} // namespace vst2
