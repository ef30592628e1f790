// The Cindervault CLAP instance: lifecycle, processing with sample-accurate
// parameter events, the parameter, port, state, latency and tail extensions,
// and the C callbacks the host calls, each of which checks its arguments and
// forwards to the instance.
#include "clap/CindervaultClap.h"
#include "clap/gui.h"
#include "clap/presets.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/silence.h"

#include <cstring>
#include <limits>

namespace cindervault
{

namespace
{

bool isParameterId(clap::clap_id id) { return id < static_cast<clap::clap_id>(parameterCount); }

std::uint32_t eventCount(const clap::clap_input_events* events)
{
    if (events == nullptr || events->size == nullptr || events->get == nullptr) return 0;
    return events->size(events);
}

CindervaultClap* instance(const clap::clap_plugin* plugin) { return CindervaultClap::fromRecord(plugin); }

// ---------------------------------------------------------------------------
// The plug-in record's callbacks

bool CLAP_ABI pluginInit(const clap::clap_plugin* plugin)
{
    CindervaultClap* self = instance(plugin);
    return self != nullptr && self->init();
}

void CLAP_ABI pluginDestroy(const clap::clap_plugin* plugin)
{
    if (CindervaultClap* self = instance(plugin)) self->destroy();
}

bool CLAP_ABI pluginActivate(const clap::clap_plugin* plugin, double sampleRate, std::uint32_t, std::uint32_t)
{
    CindervaultClap* self = instance(plugin);
    return self != nullptr && self->activate(sampleRate);
}

void CLAP_ABI pluginDeactivate(const clap::clap_plugin* plugin)
{
    if (CindervaultClap* self = instance(plugin)) self->deactivate();
}

bool CLAP_ABI pluginStartProcessing(const clap::clap_plugin* plugin)
{
    const CindervaultClap* self = instance(plugin);
    return self != nullptr && self->startProcessing();
}

void CLAP_ABI pluginStopProcessing(const clap::clap_plugin*) {}

void CLAP_ABI pluginReset(const clap::clap_plugin* plugin)
{
    if (CindervaultClap* self = instance(plugin)) self->reset();
}

std::int32_t CLAP_ABI pluginProcess(const clap::clap_plugin* plugin, const clap::clap_process* block)
{
    CindervaultClap* self = instance(plugin);
    if (self == nullptr || block == nullptr) return clap::processError;
    return self->process(*block);
}

const void* CLAP_ABI pluginGetExtension(const clap::clap_plugin* plugin, const char* id)
{
    const CindervaultClap* self = instance(plugin);
    return self != nullptr && id != nullptr ? self->extension(id) : nullptr;
}

void CLAP_ABI pluginOnMainThread(const clap::clap_plugin*) {}

// ---------------------------------------------------------------------------
// Audio ports: one stereo main port a side, 32 and 64 bits, an in-place pair.

std::uint32_t CLAP_ABI audioPortCount(const clap::clap_plugin* plugin, bool)
{
    return instance(plugin) != nullptr ? 1 : 0;
}

bool CLAP_ABI audioPortGet(const clap::clap_plugin* plugin, std::uint32_t index, bool isInput,
                           clap::clap_audio_port_info* info)
{
    if (instance(plugin) == nullptr || index != 0 || info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    copyText(info->name, sizeof info->name, isInput ? identity::inputBusName : identity::outputBusName);
    // Both sides in the same sample size: the engine reads and writes one kind.
    info->flags = clap::audioPortIsMain | clap::audioPortSupports64Bits | clap::audioPortRequiresCommonSampleSize;
    info->channel_count = 2;
    info->port_type = clap::portStereo;
    info->in_place_pair = 0; // the other side's port
    return true;
}

constexpr clap::clap_plugin_audio_ports audioPortsExtension = {audioPortCount, audioPortGet};

// ---------------------------------------------------------------------------
// Parameters

std::uint32_t CLAP_ABI paramCount(const clap::clap_plugin* plugin)
{
    return instance(plugin) != nullptr ? static_cast<std::uint32_t>(parameterCount) : 0;
}

bool CLAP_ABI paramGetInfo(const clap::clap_plugin* plugin, std::uint32_t index, clap::clap_param_info* info)
{
    if (instance(plugin) == nullptr || !isParameterId(index) || info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = clap::paramIsAutomatable;
    info->cookie = nullptr;
    copyText(info->name, sizeof info->name, parameterInfo[index].name);
    info->module[0] = '\0';
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = static_cast<double>(parameterInfo[index].defaultValue);
    return true;
}

bool CLAP_ABI paramGetValue(const clap::clap_plugin* plugin, clap::clap_id id, double* value)
{
    const CindervaultClap* self = instance(plugin);
    return self != nullptr && value != nullptr && self->getParameterValue(id, *value);
}

// The value the plug-in would use for `value`, rounded to three decimals.
bool CLAP_ABI paramValueToText(const clap::clap_plugin* plugin, clap::clap_id id, double value, char* text,
                               std::uint32_t capacity)
{
    if (instance(plugin) == nullptr || !isParameterId(id)) return false;
    char display[parameterTextSize];
    formatHostValue(static_cast<int>(id), value, display);
    return copyText(text, capacity, display);
}

// Any finite decimal number, brought into range as a value event would be.
bool CLAP_ABI paramTextToValue(const clap::clap_plugin* plugin, clap::clap_id id, const char* text, double* value)
{
    if (instance(plugin) == nullptr || !isParameterId(id) || text == nullptr || value == nullptr) return false;
    return hostValueFromText(static_cast<int>(id), text, *value);
}

void CLAP_ABI paramFlush(const clap::clap_plugin* plugin, const clap::clap_input_events* events,
                         const clap::clap_output_events* out)
{
    if (CindervaultClap* self = instance(plugin)) self->flush(events, out);
}

constexpr clap::clap_plugin_params paramsExtension = {paramCount,       paramGetInfo,     paramGetValue,
                                                      paramValueToText, paramTextToValue, paramFlush};

// ---------------------------------------------------------------------------
// State, latency, tail

bool CLAP_ABI stateSave(const clap::clap_plugin* plugin, const clap::clap_ostream* stream)
{
    const CindervaultClap* self = instance(plugin);
    return self != nullptr && stream != nullptr && stream->write != nullptr && self->saveState(*stream);
}

bool CLAP_ABI stateLoad(const clap::clap_plugin* plugin, const clap::clap_istream* stream)
{
    CindervaultClap* self = instance(plugin);
    return self != nullptr && stream != nullptr && stream->read != nullptr && self->loadState(*stream);
}

constexpr clap::clap_plugin_state stateExtension = {stateSave, stateLoad};

std::uint32_t CLAP_ABI latencyGet(const clap::clap_plugin*) { return 0; }

constexpr clap::clap_plugin_latency latencyExtension = {latencyGet};

std::uint32_t CLAP_ABI tailGet(const clap::clap_plugin* plugin)
{
    const CindervaultClap* self = instance(plugin);
    return self != nullptr ? self->tailFrames() : 0;
}

constexpr clap::clap_plugin_tail tailExtension = {tailGet};

} // namespace

// ---------------------------------------------------------------------------
// Creation and lifecycle

CindervaultClap::CindervaultClap(const clap::clap_plugin_descriptor* descriptor, const clap::clap_host* hostRecord)
    : record{descriptor,
             this,
             pluginInit,
             pluginDestroy,
             pluginActivate,
             pluginDeactivate,
             pluginStartProcessing,
             pluginStopProcessing,
             pluginReset,
             pluginProcess,
             pluginGetExtension,
             pluginOnMainThread},
      host(hostRecord)
{
}

const clap::clap_plugin* CindervaultClap::create(const clap::clap_plugin_descriptor* descriptor,
                                                 const clap::clap_host* host)
{
    CindervaultClap* self = newPluginObject<CindervaultClap>(descriptor, host);
    return self != nullptr ? &self->record : nullptr;
}

CindervaultClap* CindervaultClap::fromRecord(const clap::clap_plugin* plugin)
{
    return plugin != nullptr ? static_cast<CindervaultClap*>(plugin->plugin_data) : nullptr;
}

// Host extensions may be asked for from init on, never at creation.
bool CindervaultClap::init()
{
    if (host == nullptr || host->get_extension == nullptr) return true;
    hostParams = static_cast<const clap::clap_host_params*>(host->get_extension(host, clap::extParams));
    hostTimerSupport =
        static_cast<const clap::clap_host_timer_support*>(host->get_extension(host, clap::extTimerSupport));
    hostFdSupport =
        static_cast<const clap::clap_host_posix_fd_support*>(host->get_extension(host, clap::extPosixFdSupport));
    hostGuiSupport = static_cast<const clap::clap_host_gui*>(host->get_extension(host, clap::extGui));
    return true;
}

// The editor goes first: it may still be hooked into the host's loop.
CindervaultClap::~CindervaultClap() = default;

void CindervaultClap::destroy() { delete this; }

// Nothing to allocate: the engine lives in the instance. Hosts activate
// after a deactivation to start clean (a new export, un-bypassing): the
// reverb is cleared, as the core's CLAP row says.
bool CindervaultClap::activate(double rate)
{
    if (active || !PluginInstance::isUsableSampleRate(rate)) return false;
    instance.setSampleRate(rate);
    instance.hostEvent(HostEvent::activate);
    active = true;
    return true;
}

void CindervaultClap::deactivate() { active = false; }

bool CindervaultClap::startProcessing() const { return active; }

// The host's reset (a jump in the transport, going to sleep) asks for a clean
// start: every memory, filter and cascade goes back to its initial value, so
// the tail stops at once. The noise generators run on from where they are: a
// fresh draw would call rand, which may lock, and this is the audio thread.
void CindervaultClap::reset()
{
    static_assert(memoryRuleFor(PluginFormat::clap, HostEvent::reset), "the format's reset has a rule");
    instance.hostEvent(HostEvent::reset);
}

const void* CindervaultClap::extension(const char* id) const
{
    if (std::strcmp(id, clap::extAudioPorts) == 0) return &audioPortsExtension;
    if (std::strcmp(id, clap::extParams) == 0) return &paramsExtension;
    if (std::strcmp(id, clap::extState) == 0) return &stateExtension;
    if (std::strcmp(id, clap::extLatency) == 0) return &latencyExtension;
    if (std::strcmp(id, clap::extTail) == 0) return &tailExtension;
    if (const void* presets = clapPresetLoadExtension(id)) return presets;
    return clapGuiExtension(id);
}

// ---------------------------------------------------------------------------
// Processing

namespace
{

// The two channels of each side, all of one sample size.
struct Channels
{
    bool doublePrecision = false;
    StereoBuffers<float> audio32{};
    StereoBuffers<double> audio64{};

    // False unless the block has our stereo input and output ports, both with
    // 64-bit or both with 32-bit channels.
    bool take(const clap::clap_process& block)
    {
        if (block.audio_inputs == nullptr || block.audio_outputs == nullptr || block.audio_inputs_count < 1 ||
            block.audio_outputs_count < 1)
            return false;
        const clap::clap_audio_buffer& in = block.audio_inputs[0];
        const clap::clap_audio_buffer& out = block.audio_outputs[0];
        if (in.channel_count < 2 || out.channel_count < 2) return false;
        if (in.data64 != nullptr && out.data64 != nullptr)
        {
            doublePrecision = true;
            audio64 = {in.data64[0], in.data64[1], out.data64[0], out.data64[1]};
            return audio64.inputL != nullptr && audio64.inputR != nullptr && audio64.outputL != nullptr &&
                   audio64.outputR != nullptr;
        }
        if (in.data32 == nullptr || out.data32 == nullptr) return false;
        audio32 = {in.data32[0], in.data32[1], out.data32[0], out.data32[1]};
        return audio32.inputL != nullptr && audio32.inputR != nullptr && audio32.outputL != nullptr &&
               audio32.outputR != nullptr;
    }
};

// The host's event list as the core's changes: parameter values for our
// parameters, in the list's (time) order; every other event is passed over.
struct EventChanges
{
    const clap::clap_input_events* events;
    std::uint32_t count;
    std::uint32_t position = 0;

    explicit EventChanges(const clap::clap_input_events* list) : events(list), count(eventCount(list)) {}

    bool next(ParameterChange& change)
    {
        while (position < count)
        {
            const clap::clap_event_header* event = events->get(events, position++);
            if (event == nullptr || event->space_id != clap::coreEventSpaceId || event->type != clap::eventParamValue ||
                event->size < sizeof(clap::clap_event_param_value))
                continue;
            const auto& value = reinterpret_cast<const clap::clap_event_param_value&>(*event);
            if (!isParameterId(value.param_id)) continue;
            change = ParameterChange{event->time, value.param_id, value.value};
            return true;
        }
        return false;
    }
};

} // namespace

// The block is split at each parameter event's frame, so that every value
// applies from its own sample on; a block without events is one engine call.
// A block without our ports takes its events and reports an error.
std::int32_t CindervaultClap::process(const clap::clap_process& block)
{
    if (!active) return clap::processError;
    Channels channels;
    const bool audioTaken = channels.take(block);
    const std::uint32_t frames = audioTaken ? block.frames_count : 0;
    EventChanges changes(block.in_events);
    if (channels.doublePrecision)
        instance.process(channels.audio64, frames, changes);
    else
        instance.process(channels.audio32, frames, changes);
    sendEditorEdits(block.out_events);
    if (!audioTaken) return block.frames_count != 0 ? clap::processError : clap::processContinue;
    // A constant channel the host may take as such, claimed only for exact
    // zeros.
    block.audio_outputs[0].constant_mask =
        frames == 0                ? 0
        : channels.doublePrecision ? silentChannels(channels.audio64.outputL, channels.audio64.outputR, frames)
                                   : silentChannels(channels.audio32.outputL, channels.audio32.outputR, frames);
    // Never quiet, even when the output is: the network keeps a faint floor of
    // its own, and with Dry/Wet at 0 the tail rings on unheard behind exact
    // zeros, ready for the moment the mix opens.
    return clap::processContinue;
}

// Outside processing: the same events, applied to the store alone.
void CindervaultClap::flush(const clap::clap_input_events* events, const clap::clap_output_events* out)
{
    EventChanges changes(events);
    instance.process(StereoBuffers<float>{}, 0, changes);
    sendEditorEdits(out);
}

void CindervaultClap::editorEdit(const EditorEdit& edit)
{
    if (edit.kind == EditorEdit::Kind::value)
        instance.parameters.set(static_cast<int>(edit.parameter), static_cast<float>(edit.value));
    editorEdits.push(edit);
    if (hostParams != nullptr && hostParams->request_flush != nullptr) hostParams->request_flush(host);
}

// An edit the host's list does not take stays for the next call.
void CindervaultClap::sendEditorEdits(const clap::clap_output_events* out)
{
    if (out == nullptr || out->try_push == nullptr) return;
    while (const EditorEdit* edit = editorEdits.oldest())
    {
        bool sent = false;
        if (edit->kind == EditorEdit::Kind::value)
        {
            clap::clap_event_param_value event{};
            event.header = {sizeof event, 0, clap::coreEventSpaceId, clap::eventParamValue, 0};
            event.param_id = edit->parameter;
            event.cookie = nullptr;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = edit->value;
            sent = out->try_push(out, &event.header);
        }
        else
        {
            clap::clap_event_param_gesture event{};
            const auto type = edit->kind == EditorEdit::Kind::gestureBegin ? clap::eventParamGestureBegin
                                                                           : clap::eventParamGestureEnd;
            event.header = {sizeof event, 0, clap::coreEventSpaceId, type, 0};
            event.param_id = edit->parameter;
            sent = out->try_push(out, &event.header);
        }
        if (!sent) return;
        editorEdits.take();
    }
}

bool CindervaultClap::getParameterValue(clap::clap_id id, double& value) const
{
    if (!isParameterId(id)) return false;
    value = static_cast<double>(instance.parameters.get(static_cast<int>(id)));
    return true;
}

// INT32_MAX is the format's infinite tail.
std::uint32_t CindervaultClap::tailFrames() const
{
    return instance.tailFrames(static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()));
}

// ---------------------------------------------------------------------------
// State: the core's. Streams may move fewer bytes than asked a call.

bool CindervaultClap::saveState(const clap::clap_ostream& stream) const
{
    return instance.saveState([&stream](const void* data, std::size_t size) -> long long
                              { return stream.write(&stream, data, size); });
}

// A state that is short, foreign or of an unknown version leaves every value
// as it was. A load while active reaches the audio thread through the store.
bool CindervaultClap::loadState(const clap::clap_istream& stream)
{
    if (!instance.loadState([&stream](void* data, std::size_t size) -> long long
                            { return stream.read(&stream, data, size); }))
        return false;
    if (hostParams != nullptr && hostParams->rescan != nullptr) hostParams->rescan(host, clap::paramRescanValues);
    return true;
}

} // namespace cindervault
