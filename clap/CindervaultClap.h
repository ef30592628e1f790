// The Cindervault CLAP plug-in instance: the plug-in record the host holds,
// the five parameters in the core's atomic store, and one EngineState for the
// instance's whole life. The C callbacks of the record and of the extensions
// (CindervaultClap.cpp) check their arguments and forward to the members here.
#pragma once

#include "clap/abi/ClapAbi.h"
#include "engine/engine.h"
#include "plugin/ParameterStore.h"

#include <cstdint>

namespace cindervault
{

class CindervaultClap
{
public:
    // A new instance in zero-filled storage with its engine reset (noise seeds
    // drawn from rand, as the VST 2.4 build does), or null if there is no
    // memory. The record points at `descriptor`, which outlives it.
    static const clap::clap_plugin* create(const clap::clap_plugin_descriptor* descriptor, const clap::clap_host* host);

    // For in-process tests: the instance behind a record made by create.
    static CindervaultClap* fromRecord(const clap::clap_plugin* plugin);
    EngineState& engineState() { return engine; }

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
    CindervaultClap(const clap::clap_plugin_descriptor* descriptor, const clap::clap_host* host);
    ~CindervaultClap() = default;

    // Applies one event if it is a value for one of our parameters: sanitized,
    // into the store and into `values`, the block's current set.
    void applyEvent(const clap::clap_event_header& event, float (&values)[parameterCount]);

    struct Channels;
    void render(const Channels& channels, std::uint32_t from, std::uint32_t to, const float (&values)[parameterCount]);

    clap::clap_plugin record;
    const clap::clap_host* host;
    const clap::clap_host_params* hostParams = nullptr;
    ParameterStore parameters;
    double sampleRate = 44100.0; // until the first activate
    bool active = false;
    EngineState engine;
};

} // namespace cindervault
