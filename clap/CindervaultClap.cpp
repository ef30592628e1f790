// The Cindervault CLAP instance: lifecycle, processing with sample-accurate
// parameter events, the parameter, port, state, latency and tail extensions,
// and the C callbacks the host calls, each of which checks its arguments and
// forwards to the instance.
#include "clap/CindervaultClap.h"

#include "plugin/parameters.h"
#include "plugin/state.h"
#include "plugin/tail.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace cindervault
{

namespace
{

constexpr const char* inputPortName = "Stereo In";
constexpr const char* outputPortName = "Stereo Out";

bool isParameterId(clap::clap_id id) { return id < static_cast<clap::clap_id>(parameterCount); }

// Copies text into a host buffer of `capacity` bytes, always terminated.
bool copyText(char* buffer, std::size_t capacity, const char* text)
{
    if (buffer == nullptr || capacity == 0) return false;
    std::size_t length = std::strlen(text);
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
}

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
    copyText(info->name, sizeof info->name, isInput ? inputPortName : outputPortName);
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
    copyText(info->name, sizeof info->name, parameterInfo[index].shortName);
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

// The VST 2.4 display text of the value the plug-in would use for `value`.
bool CLAP_ABI paramValueToText(const clap::clap_plugin* plugin, clap::clap_id id, double value, char* text,
                               std::uint32_t capacity)
{
    if (instance(plugin) == nullptr || !isParameterId(id)) return false;
    char display[parameterTextSize];
    formatParameterValue(parameterFromHost(static_cast<int>(id), value), display);
    return copyText(text, capacity, display);
}

// Any decimal number, brought into range as a value event would be.
bool CLAP_ABI paramTextToValue(const clap::clap_plugin* plugin, clap::clap_id id, const char* text, double* value)
{
    if (instance(plugin) == nullptr || !isParameterId(id) || text == nullptr || value == nullptr) return false;
    float parsed = 0.0f;
    if (!parseParameterValue(text, parsed) || std::isnan(parsed)) return false;
    *value = static_cast<double>(sanitizeParameter(static_cast<int>(id), parsed));
    return true;
}

void CLAP_ABI paramFlush(const clap::clap_plugin* plugin, const clap::clap_input_events* events,
                         const clap::clap_output_events*)
{
    if (CindervaultClap* self = instance(plugin)) self->flush(events);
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
    // Draws the noise seeds from rand, as the last step of the reset. The rest
    // of the record starts from the zero-filled storage of create.
    resetEngineState(engine);
}

// The object is built in zero-filled storage, so every engine field the reset
// does not set starts at zero; new of the class alone would not zero it.
const clap::clap_plugin* CindervaultClap::create(const clap::clap_plugin_descriptor* descriptor,
                                                 const clap::clap_host* host)
{
    void* storage = ::operator new(sizeof(CindervaultClap), std::align_val_t(alignof(CindervaultClap)), std::nothrow);
    if (storage == nullptr) return nullptr;
    std::memset(storage, 0, sizeof(CindervaultClap));
    try
    {
        return &(new (storage) CindervaultClap(descriptor, host))->record;
    }
    catch (...)
    {
        ::operator delete(storage, std::align_val_t(alignof(CindervaultClap)));
        return nullptr;
    }
}

CindervaultClap* CindervaultClap::fromRecord(const clap::clap_plugin* plugin)
{
    return plugin != nullptr ? static_cast<CindervaultClap*>(plugin->plugin_data) : nullptr;
}

// Host extensions may be asked for from init on, never at creation.
bool CindervaultClap::init()
{
    if (host != nullptr && host->get_extension != nullptr)
        hostParams = static_cast<const clap::clap_host_params*>(host->get_extension(host, clap::extParams));
    return true;
}

void CindervaultClap::destroy()
{
    void* storage = this;
    this->~CindervaultClap();
    ::operator delete(storage, std::align_val_t(alignof(CindervaultClap)));
}

// Nothing to allocate: the engine lives in the instance. The tail and the
// noise states carry on from before, as across a VST 2.4 suspend and resume.
bool CindervaultClap::activate(double rate)
{
    if (active || !(rate > 0.0) || !std::isfinite(rate)) return false;
    sampleRate = rate;
    active = true;
    return true;
}

void CindervaultClap::deactivate() { active = false; }

bool CindervaultClap::startProcessing() const { return active; }

// The host's reset (a jump in the transport, going to sleep) asks for a clean
// start: every memory, filter and cascade goes back to its initial value, so
// the tail stops at once. The noise generators run on from where they are: a
// fresh draw would call rand, which may lock, and this is the audio thread.
void CindervaultClap::reset() { clearEngineKeepingNoise(engine); }

const void* CindervaultClap::extension(const char* id) const
{
    if (std::strcmp(id, clap::extAudioPorts) == 0) return &audioPortsExtension;
    if (std::strcmp(id, clap::extParams) == 0) return &paramsExtension;
    if (std::strcmp(id, clap::extState) == 0) return &stateExtension;
    if (std::strcmp(id, clap::extLatency) == 0) return &latencyExtension;
    if (std::strcmp(id, clap::extTail) == 0) return &tailExtension;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Processing

// The two channels of each side, all of one sample size.
struct CindervaultClap::Channels
{
    bool doublePrecision = false;
    const float* in32[2] = {};
    float* out32[2] = {};
    const double* in64[2] = {};
    double* out64[2] = {};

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
            for (int c = 0; c < 2; ++c)
            {
                in64[c] = in.data64[c];
                out64[c] = out.data64[c];
                if (in64[c] == nullptr || out64[c] == nullptr) return false;
            }
            return true;
        }
        if (in.data32 == nullptr || out.data32 == nullptr) return false;
        for (int c = 0; c < 2; ++c)
        {
            in32[c] = in.data32[c];
            out32[c] = out.data32[c];
            if (in32[c] == nullptr || out32[c] == nullptr) return false;
        }
        return true;
    }
};

// Frames [from, to) in one engine call (or more, were a block ever longer than
// the engine's 32-bit count). Inputs and outputs may be the same memory.
void CindervaultClap::render(const Channels& channels, std::uint32_t from, std::uint32_t to,
                             const float (&values)[parameterCount])
{
    constexpr std::uint32_t longestCall = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    while (from < to)
    {
        const std::uint32_t count = to - from < longestCall ? to - from : longestCall;
        const auto frames = static_cast<std::int32_t>(count);
        if (channels.doublePrecision)
            processBlock(engine, sampleRate, values, channels.in64[0] + from, channels.in64[1] + from,
                         channels.out64[0] + from, channels.out64[1] + from, frames);
        else
            processBlock(engine, sampleRate, values, channels.in32[0] + from, channels.in32[1] + from,
                         channels.out32[0] + from, channels.out32[1] + from, frames, Arithmetic::standard);
        from += count;
    }
}

// The block is split at each parameter event's frame, so that every value
// applies from its own sample on; a block without events is one engine call.
// Events are taken in the list's (time) order; one dated beyond the block
// applies after its last frame.
std::int32_t CindervaultClap::process(const clap::clap_process& block)
{
    if (!active) return clap::processError;
    Channels channels;
    const bool audioTaken = channels.take(block);
    if (audioTaken) block.audio_outputs[0].constant_mask = 0;
    const bool audioUsable = audioTaken || block.frames_count == 0;

    float values[parameterCount];
    parameters.snapshot(values);
    std::uint32_t done = 0;
    const std::uint32_t events = eventCount(block.in_events);
    for (std::uint32_t i = 0; i < events; ++i)
    {
        const clap::clap_event_header* event = block.in_events->get(block.in_events, i);
        if (event == nullptr) continue;
        const std::uint32_t at = event->time < block.frames_count ? event->time : block.frames_count;
        if (audioUsable && at > done)
        {
            render(channels, done, at, values);
            done = at;
        }
        applyEvent(*event, values);
    }
    if (!audioUsable) return clap::processError;
    if (block.frames_count > done) render(channels, done, block.frames_count, values);
    // The network keeps a faint floor of its own on silence: never quiet.
    return clap::processContinue;
}

void CindervaultClap::applyEvent(const clap::clap_event_header& event, float (&values)[parameterCount])
{
    if (event.space_id != clap::coreEventSpaceId || event.type != clap::eventParamValue ||
        event.size < sizeof(clap::clap_event_param_value))
        return;
    const auto& change = reinterpret_cast<const clap::clap_event_param_value&>(event);
    if (!isParameterId(change.param_id)) return;
    const int index = static_cast<int>(change.param_id);
    const float value = parameterFromHost(index, change.value);
    parameters.set(index, value);
    values[index] = value;
}

// Outside processing: the same events, applied to the store alone.
void CindervaultClap::flush(const clap::clap_input_events* events)
{
    float values[parameterCount];
    const std::uint32_t count = eventCount(events);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const clap::clap_event_header* event = events->get(events, i)) applyEvent(*event, values);
}

bool CindervaultClap::getParameterValue(clap::clap_id id, double& value) const
{
    if (!isParameterId(id)) return false;
    value = static_cast<double>(parameters.get(static_cast<int>(id)));
    return true;
}

std::uint32_t CindervaultClap::tailFrames() const
{
    const double seconds = tailSeconds(parameters.get(parameterRegen), parameters.get(parameterDownRez), sampleRate);
    if (std::isinf(seconds)) return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const double frames = std::ceil(seconds * sampleRate);
    constexpr double longest = static_cast<double>(std::numeric_limits<std::int32_t>::max() - 1);
    return frames < longest ? static_cast<std::uint32_t>(frames) : static_cast<std::uint32_t>(longest);
}

// ---------------------------------------------------------------------------
// State: the core's 20 bytes. Streams may move fewer bytes than asked a call.

bool CindervaultClap::saveState(const clap::clap_ostream& stream) const
{
    std::uint8_t bytes[stateByteCount];
    encodeState(parameters, bytes);
    std::size_t written = 0;
    while (written < stateByteCount)
    {
        const std::int64_t n = stream.write(&stream, bytes + written, stateByteCount - written);
        // Nothing written is no progress: a stream that stalls fails the save.
        if (n <= 0 || static_cast<std::uint64_t>(n) > stateByteCount - written) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// All 20 bytes or nothing: a short or failing stream leaves every value as it
// was. A load while active reaches the audio thread through the store.
bool CindervaultClap::loadState(const clap::clap_istream& stream)
{
    std::uint8_t bytes[stateByteCount];
    std::size_t got = 0;
    while (got < stateByteCount)
    {
        const std::int64_t n = stream.read(&stream, bytes + got, stateByteCount - got);
        if (n == 0) break;
        if (n < 0 || static_cast<std::uint64_t>(n) > stateByteCount - got) return false;
        got += static_cast<std::size_t>(n);
    }
    if (got < stateByteCount || decodeState(bytes, got, parameters) != parameterCount) return false;
    if (hostParams != nullptr && hostParams->rescan != nullptr) hostParams->rescan(host, clap::paramRescanValues);
    return true;
}

} // namespace cindervault
