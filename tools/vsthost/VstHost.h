// A small VST 2.4 host library: loads a plug-in library the way a host does
// (dlopen / LoadLibrary, the entry looked up by name, a host callback that
// answers the version query) and drives the effect only through its AEffect
// record. It knows nothing about any particular plug-in; the offline renderer
// and the test hosts use it alike.
#pragma once

#include "vst/abi/Vst2Abi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cindervault::vsthost
{

// The callback a Plugin uses unless the caller supplies one: it answers
// audioMasterVersion with 2400 (or, while Plugin::load runs the entry on the
// loading thread, with LoadOptions::versionAnswer) and every other request
// with 0.
vst2::VstIntPtr VST_CALL defaultHostCallback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                             vst2::VstIntPtr value, void* ptr, float opt);

struct LoadOptions
{
    // Null: defaultHostCallback.
    vst2::AudioMasterCallback hostCallback = nullptr;
    // Null: "VSTPluginMain", then "main", as hosts look them up.
    const char* entryName = nullptr;
    // Send effOpen once the effect is created, as hosts do.
    bool sendOpen = true;
    // What defaultHostCallback answers to the version query during the entry
    // call (0 plays a host too old for VST 2.4).
    vst2::VstIntPtr versionAnswer = vst2::kVstVersion;
};

// An open plug-in library (closed again when the handle goes away).
class Library
{
public:
    // Null and a one-line message in `error` if the file cannot be loaded.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of an exported function, or null.
    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

// One effect instance created through a library's entry. Destruction suspends
// the effect if it is running, sends effClose, and then unloads the library.
class Plugin
{
public:
    // Loads the library at `path`, calls its entry and checks the record. On
    // failure returns null and a one-line message in `error`: the file cannot
    // be loaded, it has no entry, the entry returned null, or the record is not
    // a VST 2.4 effect.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error, const LoadOptions& options = {});
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    // The entry name that was used ("VSTPluginMain" or "main").
    const std::string& entryName() const { return entryName_; }

    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f) const;

    // Identity and record fields.
    std::string effectName() const;
    std::string vendorString() const;
    std::string productString() const;
    vst2::VstInt32 vendorVersion() const;
    vst2::VstInt32 vstVersion() const;
    vst2::VstInt32 plugCategory() const;
    vst2::VstInt32 numParams() const { return effect_->numParams; }
    vst2::VstInt32 numPrograms() const { return effect_->numPrograms; }
    vst2::VstInt32 numInputs() const { return effect_->numInputs; }
    vst2::VstInt32 numOutputs() const { return effect_->numOutputs; }
    vst2::VstInt32 uniqueID() const { return effect_->uniqueID; }
    vst2::VstInt32 flags() const { return effect_->flags; }
    vst2::VstIntPtr canDo(const char* capability) const;

    // Parameters.
    std::string parameterName(vst2::VstInt32 index) const;
    std::string parameterLabel(vst2::VstInt32 index) const;
    std::string parameterDisplay(vst2::VstInt32 index) const;
    float getParameter(vst2::VstInt32 index) const;
    void setParameter(vst2::VstInt32 index, float value) const;

    // Program name and state chunk (isPreset: a program rather than the bank).
    std::string programName() const;
    void setProgramName(const std::string& name) const;
    std::vector<std::uint8_t> getChunk(bool isPreset = false) const;
    vst2::VstIntPtr setChunk(const void* data, std::size_t byteSize, bool isPreset = false) const;

    // Processing setup and calls.
    void setSampleRate(float sampleRate) const;
    void setBlockSize(vst2::VstInt32 blockSize) const;
    void mainsChanged(bool resumed);
    void suspend() { mainsChanged(false); }
    void resume() { mainsChanged(true); }
    void processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames) const;
    void processDoubleReplacing(double** inputs, double** outputs, vst2::VstInt32 frames) const;

private:
    Plugin(std::unique_ptr<Library> library, vst2::AEffect* effect, std::string entryName);
    std::string textAnswer(vst2::VstInt32 opcode, vst2::VstInt32 index) const;

    std::unique_ptr<Library> library_;
    vst2::AEffect* effect_;
    std::string entryName_;
    bool resumed_ = false;
};

} // namespace cindervault::vsthost
