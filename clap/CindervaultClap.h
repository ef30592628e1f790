// The Cindervault CLAP plug-in instance: the plug-in record the host holds
// and the core's plug-in instance (the engine, the five values, the rate). The C callbacks of the record and of the
// extensions (CindervaultClap.cpp) check their arguments and forward to the members here.
#pragma once

#include "clap/abi/ClapAbi.h"
#include "plugin/Instance.h"

#include <cstdint>

namespace cindervault
{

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

    bool init();
    void destroy();
    bool activate(double rate);
    void deactivate();
    bool startProcessing() const;
    void reset();
    std::int32_t process(const clap::clap_process& block);
    const void* extension(const char* id) const;

    bool getParameterValue(clap::clap_id id, double& value) const;
    void flush(const clap::clap_input_events* events);
    bool saveState(const clap::clap_ostream& stream) const;
    bool loadState(const clap::clap_istream& stream);
    std::uint32_t tailFrames() const;
    bool loadFactoryPreset(const char* loadKey); // clap/presets.cpp

private:
    clap::clap_plugin record;
    const clap::clap_host* host;
    const clap::clap_host_params* hostParams = nullptr;
    PluginInstance instance{PluginFormat::clap};
    bool active = false;
};

} // namespace cindervault
