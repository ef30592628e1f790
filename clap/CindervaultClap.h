// The Cindervault CLAP plug-in instance: the plug-in record the host holds
// and the core's plug-in instance (the engine, the five values, the rate). The C callbacks of the record and of the
// extensions (CindervaultClap.cpp) check their arguments and forward to the members here.
#pragma once

#include "clap/abi/ClapAbi.h"
#include "clap/edits.h"
#include "plugin/Instance.h"

#include <cstdint>
#include <memory>

namespace cindervault
{

class ClapGui; // clap/gui.cpp

class CindervaultClap
{
public:
    // A new instance with its engine reset (noise seeds drawn from rand, as
    // the VST 2.4 build does), or null if there is no memory. The record
    // points at `descriptor`, which outlives it.
    static const clap::clap_plugin* create(const clap::clap_plugin_descriptor* descriptor, const clap::clap_host* host);

    // For in-process tests: the instance behind a record made by create.
    static CindervaultClap* fromRecord(const clap::clap_plugin* plugin);

    CindervaultClap(const clap::clap_plugin_descriptor* descriptor, const clap::clap_host* host);
    ~CindervaultClap();
    CindervaultClap(const CindervaultClap&) = delete;
    CindervaultClap& operator=(const CindervaultClap&) = delete;

    bool init();
    void destroy();
    bool activate(double rate);
    void deactivate();
    bool startProcessing() const;
    void reset();
    std::int32_t process(const clap::clap_process& block);
    const void* extension(const char* id) const;

    bool getParameterValue(clap::clap_id id, double& value) const;
    void flush(const clap::clap_input_events* events, const clap::clap_output_events* out);
    bool saveState(const clap::clap_ostream& stream) const;
    bool loadState(const clap::clap_istream& stream);
    std::uint32_t tailFrames() const;
    bool loadFactoryPreset(const char* loadKey); // clap/presets.cpp

    // For the editor (clap/gui.cpp), on the main thread: the host's services,
    // the values and rate it shows, and its edits, which take effect in the
    // store at once and reach the host from the next flush or process.
    const clap::clap_host* hostRecord() const { return host; }
    const clap::clap_host_timer_support* hostTimers() const { return hostTimerSupport; }
    const clap::clap_host_gui* hostGui() const { return hostGuiSupport; }
    const clap::clap_host_posix_fd_support* hostDescriptors() const { return hostFdSupport; }
    float editorValue(int index) const { return instance.parameters.get(index); }
    double editorSampleRate() const { return instance.sampleRate(); }
    void editorEdit(const EditorEdit& edit);
    std::unique_ptr<ClapGui>& editor() { return gui; }

private:
    // The editor's edits as the host's out events, as many as it takes.
    void sendEditorEdits(const clap::clap_output_events* out);

    clap::clap_plugin record;
    const clap::clap_host* host;
    const clap::clap_host_params* hostParams = nullptr;
    const clap::clap_host_timer_support* hostTimerSupport = nullptr;
    const clap::clap_host_gui* hostGuiSupport = nullptr;
    const clap::clap_host_posix_fd_support* hostFdSupport = nullptr;
    EditQueue editorEdits;
    std::unique_ptr<ClapGui> gui;
    PluginInstance instance{PluginFormat::clap};
    bool active = false;
};

} // namespace cindervault
