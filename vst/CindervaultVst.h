// The Cindervault VST 2.4 effect: identity, capabilities, the five parameters
// with their names and display texts, the one program name, the state chunk,
// and the two processing entries, each a single engine call. It holds one
// plug-in instance for its whole life; resume asks it for the format's
// activation rule, which keeps the tail (the VST 2.4 row of the core's reset
// table).
#pragma once

#include "plugin/Instance.h"
#include "vst/sdk/AudioEffectX.h"

#include <memory>
#include <set>
#include <string>

namespace cindervault
{

class Cindervault final : public vst2::AudioEffectX
{
public:
    explicit Cindervault(vst2::AudioMasterCallback host);
    ~Cindervault() override;

    void processReplacing(float** inputs, float** outputs, vst2::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, vst2::VstInt32 sampleFrames) override;
    void setSampleRate(float newSampleRate) override;
    void resume() override;

    void setParameter(vst2::VstInt32 index, float value) override;
    float getParameter(vst2::VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst2::VstInt32 index, char* text) override;
    void getParameterDisplay(vst2::VstInt32 index, char* text) override;
    void getParameterName(vst2::VstInt32 index, char* text) override;

    vst2::VstInt32 getChunk(void** data, bool isPreset) override;
    vst2::VstInt32 setChunk(void* data, vst2::VstInt32 byteSize, bool isPreset) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst2::VstInt32 getVendorVersion() override;
    vst2::VstInt32 canDo(const char* text) override;
    vst2::VstInt32 getPlugCategory() override;

private:
    char programName[vst2::kVstMaxProgNameLen + 1];
    std::set<std::string, std::less<>> canDoSet;
    // Hosts set parameters and chunks from other threads while audio runs.
    PluginInstance instance{PluginFormat::vst2};
    std::unique_ptr<std::uint8_t[]> chunkBlock;
};

} // namespace cindervault
