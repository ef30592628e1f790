// Loading and driving a CLAP plug-in as a host does; see ClapHost.h.
#include "tools/claphost/ClapHost.h"

#include <cstring>

namespace cindervault::claphost
{

// ---------------------------------------------------------------------------
// Module

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error)
{
    // Until init succeeds, an early return needs no cleanup beyond this pointer, whose destruction
    // unloads the library.
    std::unique_ptr<vsthost::Library> library = vsthost::Library::open(path, error);
    if (!library) return nullptr;
    const auto* entry = static_cast<const clap::clap_plugin_entry*>(library->symbol("clap_entry"));
    if (entry == nullptr)
    {
        error = path + " has no clap_entry";
        return nullptr;
    }
    if (!clap::isCompatible(entry->clapVersion))
    {
        error = path + ": interface version " + std::to_string(entry->clapVersion.major) + " is not supported";
        return nullptr;
    }
    // All three are checked before the first is used, because the destructor later calls deinit
    // without a test of its own.
    if (entry->init == nullptr || entry->deinit == nullptr || entry->get_factory == nullptr)
    {
        error = path + ": the entry lacks a function";
        return nullptr;
    }
    if (!entry->init(path.c_str()))
    {
        error = path + ": the entry's init failed";
        return nullptr;
    }
    const auto* factory = static_cast<const clap::clap_plugin_factory*>(entry->get_factory(clap::pluginFactoryId));
    if (factory == nullptr)
    {
        // Init has succeeded by now, so it must be paired with deinit, and that while the library
        // is still loaded. No Module exists yet to do it.
        entry->deinit();
        error = path + " has no plug-in factory";
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. From here on the Module owns
    // the duty to call deinit.
    return std::unique_ptr<Module>(new Module(std::move(library), entry, factory));
}

Module::Module(std::unique_ptr<vsthost::Library> library, const clap::clap_plugin_entry* entry,
               const clap::clap_plugin_factory* factory)
    : library_(std::move(library)), entry_(entry), factory_(factory)
{
}

// The body runs before members are destroyed, so deinit executes while library_ still keeps its
// code mapped. Instances must be gone by then, since their functions live in the same library.
Module::~Module() { entry_->deinit(); }

// ---------------------------------------------------------------------------
// Host

Host::Host(bool offerExtensions, bool offerEditorSupport)
    : record_(), params_(), presetLoad_(), timerSupport_(), fdSupport_(), gui_(), offerExtensions_(offerExtensions),
      offerEditorSupport_(offerEditorSupport), mainThread_(std::this_thread::get_id())
{
    record_.clapVersion = clap::interfaceVersion;
    record_.host_data = this;
    record_.name = "cindervault-claphost";
    record_.vendor = "brackenfold";
    record_.url = "";
    record_.version = "1.0.0";
    record_.get_extension = &Host::getExtension;
    record_.request_restart = &Host::request;
    record_.request_process = &Host::request;
    record_.request_callback = &Host::request;
    params_.rescan = &Host::rescan;
    params_.clear = &Host::clear;
    params_.request_flush = &Host::requestFlush;
    presetLoad_.on_error = &Host::presetError;
    presetLoad_.loaded = &Host::presetLoaded;
    timerSupport_.register_timer = &Host::registerTimer;
    timerSupport_.unregister_timer = &Host::unregisterTimer;
    fdSupport_.register_fd = &Host::registerFd;
    fdSupport_.modify_fd = &Host::modifyFd;
    fdSupport_.unregister_fd = &Host::unregisterFd;
    gui_.resize_hints_changed = &Host::resizeHintsChanged;
    gui_.request_resize = &Host::requestResize;
    gui_.request_show = &Host::requestShowOrHide;
    gui_.request_hide = &Host::requestShowOrHide;
    gui_.closed = &Host::closed;
}

void Host::checkThread() const
{
    if (std::this_thread::get_id() != mainThread_) ++offMainThread_;
}

void CLAP_ABI Host::requestFlush(const clap::clap_host* host) { ++static_cast<Host*>(host->host_data)->flushRequests_; }

bool CLAP_ABI Host::registerTimer(const clap::clap_host* host, std::uint32_t period, clap::clap_id* id)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    if (id == nullptr || period == 0) return false;
    *id = self->nextTimer_++;
    self->timers_.push_back({*id, period});
    return true;
}

bool CLAP_ABI Host::unregisterTimer(const clap::clap_host* host, clap::clap_id id)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    for (auto it = self->timers_.begin(); it != self->timers_.end(); ++it)
        if (it->id == id)
        {
            self->timers_.erase(it);
            return true;
        }
    return false;
}

bool CLAP_ABI Host::registerFd(const clap::clap_host* host, int fd, std::uint32_t flags)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    if (fd < 0) return false;
    for (const Descriptor& known : self->descriptors_)
        if (known.fd == fd) return false;
    self->descriptors_.push_back({fd, flags});
    return true;
}

bool CLAP_ABI Host::modifyFd(const clap::clap_host* host, int fd, std::uint32_t flags)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    for (Descriptor& known : self->descriptors_)
        if (known.fd == fd)
        {
            known.flags = flags;
            return true;
        }
    return false;
}

bool CLAP_ABI Host::unregisterFd(const clap::clap_host* host, int fd)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    for (auto it = self->descriptors_.begin(); it != self->descriptors_.end(); ++it)
        if (it->fd == fd)
        {
            self->descriptors_.erase(it);
            return true;
        }
    return false;
}

bool CLAP_ABI Host::requestResize(const clap::clap_host* host, std::uint32_t width, std::uint32_t height)
{
    auto* self = static_cast<Host*>(host->host_data);
    self->checkThread();
    self->resizeRequests_.emplace_back(width, height);
    return true;
}

const void* CLAP_ABI Host::getExtension(const clap::clap_host* host, const char* id)
{
    const auto* self = static_cast<const Host*>(host->host_data);
    if (!self->offerExtensions_ || id == nullptr) return nullptr;
    if (std::strcmp(id, clap::extParams) == 0) return &self->params_;
    if (std::strcmp(id, clap::extPresetLoad) == 0) return &self->presetLoad_;
    if (!self->offerEditorSupport_) return nullptr;
    if (std::strcmp(id, clap::extTimerSupport) == 0) return &self->timerSupport_;
    if (std::strcmp(id, clap::extPosixFdSupport) == 0) return &self->fdSupport_;
    if (std::strcmp(id, clap::extGui) == 0) return &self->gui_;
    return nullptr;
}

namespace
{

// A preset reported as "<kind>:<location or null>:<load key>".
std::string presetReport(std::uint32_t kind, const char* location, const char* loadKey)
{
    return std::to_string(kind) + ":" + (location != nullptr ? location : "null") + ":" +
           (loadKey != nullptr ? loadKey : "null");
}

} // namespace

void CLAP_ABI Host::presetError(const clap::clap_host* host, std::uint32_t kind, const char* location,
                                const char* loadKey, std::int32_t, const char*)
{
    static_cast<Host*>(host->host_data)->presetErrors_.push_back(presetReport(kind, location, loadKey));
}

void CLAP_ABI Host::presetLoaded(const clap::clap_host* host, std::uint32_t kind, const char* location,
                                 const char* loadKey)
{
    static_cast<Host*>(host->host_data)->presetsLoaded_.push_back(presetReport(kind, location, loadKey));
}

void CLAP_ABI Host::rescan(const clap::clap_host* host, std::uint32_t flags)
{
    auto* self = static_cast<Host*>(host->host_data);
    // An exact comparison, not a bit test: the values flag combined with another flag counts once
    // in otherRescans_, and so does a call with no flags at all.
    if (flags == clap::paramRescanValues)
        ++self->valueRescans_;
    else
        ++self->otherRescans_;
}

// ---------------------------------------------------------------------------
// Events

OutEvents::OutEvents() : list_{this, &OutEvents::tryPush} {}

bool CLAP_ABI OutEvents::tryPush(const clap::clap_output_events* list, const clap::clap_event_header* event)
{
    auto* self = static_cast<OutEvents*>(list->ctx);
    if (event == nullptr || event->space_id != clap::coreEventSpaceId) return false;
    if (event->type == clap::eventParamValue && event->size >= sizeof(clap::clap_event_param_value))
    {
        const auto& value = reinterpret_cast<const clap::clap_event_param_value&>(*event);
        self->events_.push_back({event->type, value.param_id, value.value});
        return true;
    }
    if ((event->type == clap::eventParamGestureBegin || event->type == clap::eventParamGestureEnd) &&
        event->size >= sizeof(clap::clap_event_param_gesture))
    {
        const auto& gesture = reinterpret_cast<const clap::clap_event_param_gesture&>(*event);
        self->events_.push_back({event->type, gesture.param_id, 0.0});
        return true;
    }
    return false;
}

EventList::EventList() : list_{this, &EventList::size, &EventList::get} {}

// Appends without sorting, so the caller must add events in ascending time. The null cookie leaves
// the plug-in to find the parameter by its id.
void EventList::addValue(std::uint32_t time, clap::clap_id id, double value)
{
    clap::clap_event_param_value event{};
    event.header.size = sizeof event;
    event.header.time = time;
    event.header.space_id = clap::coreEventSpaceId;
    event.header.type = clap::eventParamValue;
    event.header.flags = 0;
    event.param_id = id;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    events_.push_back(event);
}

// The header goes through unchecked, so a test can send an event with a foreign space, type or
// size. Its stated size does not affect the list, which steps by whole stored events.
void EventList::addRaw(const clap::clap_event_param_value& event) { events_.push_back(event); }

std::uint32_t CLAP_ABI EventList::size(const clap::clap_input_events* list)
{
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->events_.size());
}

const clap::clap_event_header* CLAP_ABI EventList::get(const clap::clap_input_events* list, std::uint32_t index)
{
    const auto& events = static_cast<const EventList*>(list->ctx)->events_;
    // The pointer leads into the vector and is valid only until the list is next changed. An index
    // past the end gives null instead of reading beyond the events.
    return index < events.size() ? &events[index].header : nullptr;
}

// ---------------------------------------------------------------------------
// Streams over memory

namespace
{

// The state of one save call. The record's ctx is set to the struct itself, so the callback can
// recover the byte vector, which belongs to the caller.
struct OutStream
{
    clap::clap_ostream record;
    std::vector<std::uint8_t>* bytes;
    StreamBehaviour behaviour;
    int calls = 0;
};

std::int64_t CLAP_ABI writeStream(const clap::clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto* self = static_cast<OutStream*>(stream->ctx);
    // Calls are numbered from 0, so failAtCall 0 fails the first one and the default -1 never
    // matches. The failing call is counted too, so a plug-in that tries again gets a normal
    // answer.
    if (self->calls++ == self->behaviour.failAtCall) return -1;
    std::uint64_t n = size;
    if (self->behaviour.chunk != 0 && n > self->behaviour.chunk) n = self->behaviour.chunk;
    // Comparing before subtracting keeps the unsigned difference from wrapping when the vector
    // already reaches the limit. With limit 10 and chunk 4, repeated writes of 8 bytes accept 4,
    // 4, 2 and then 0, so a plug-in must loop on short writes.
    const std::size_t room =
        self->behaviour.limit > self->bytes->size() ? self->behaviour.limit - self->bytes->size() : 0;
    if (n > room) n = room;
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    self->bytes->insert(self->bytes->end(), data, data + n);
    return static_cast<std::int64_t>(n);
}

struct InStream
{
    clap::clap_istream record;
    const std::vector<std::uint8_t>* bytes;
    StreamBehaviour behaviour;
    std::size_t position = 0;
    int calls = 0;
};

std::int64_t CLAP_ABI readStream(const clap::clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto* self = static_cast<InStream*>(stream->ctx);
    if (self->calls++ == self->behaviour.failAtCall) return -1;
    std::size_t end = self->bytes->size();
    // The limit makes the data look shorter than it is. With 10 bytes stored, limit 6 and chunk 4,
    // reads of 16 bytes return 4, 2 and then 0, the CLAP sign for end of stream.
    if (self->behaviour.limit < end) end = self->behaviour.limit;
    std::uint64_t n = end > self->position ? end - self->position : 0;
    if (n > size) n = size;
    if (self->behaviour.chunk != 0 && n > self->behaviour.chunk) n = self->behaviour.chunk;
    std::memcpy(buffer, self->bytes->data() + self->position, static_cast<std::size_t>(n));
    self->position += static_cast<std::size_t>(n);
    return static_cast<std::int64_t>(n);
}

} // namespace

// ---------------------------------------------------------------------------
// Instance

std::unique_ptr<Instance> Instance::create(const Module& module, const Host& host, const char* pluginId,
                                           std::string& error)
{
    // The plug-in is given a pointer into `host`, so `host` must live as long as the instance.
    const clap::clap_plugin* plugin = module.factory().create_plugin(&module.factory(), host.record(), pluginId);
    if (plugin == nullptr)
    {
        error = std::string("the factory made no plug-in ") + (pluginId != nullptr ? pluginId : "(null)");
        return nullptr;
    }
    if (!plugin->init(plugin))
    {
        // A plug-in whose init failed still has to be destroyed, and no Instance exists yet to do
        // so.
        plugin->destroy(plugin);
        error = "the plug-in's init failed";
        return nullptr;
    }
    return std::unique_ptr<Instance>(new Instance(plugin));
}

Instance::Instance(const clap::clap_plugin* plugin) : plugin_(plugin)
{
    audioPorts_ = static_cast<const clap::clap_plugin_audio_ports*>(plugin->get_extension(plugin, clap::extAudioPorts));
    params_ = static_cast<const clap::clap_plugin_params*>(plugin->get_extension(plugin, clap::extParams));
    state_ = static_cast<const clap::clap_plugin_state*>(plugin->get_extension(plugin, clap::extState));
    latency_ = static_cast<const clap::clap_plugin_latency*>(plugin->get_extension(plugin, clap::extLatency));
    tail_ = static_cast<const clap::clap_plugin_tail*>(plugin->get_extension(plugin, clap::extTail));
    presetLoad_ = static_cast<const clap::clap_plugin_preset_load*>(plugin->get_extension(plugin, clap::extPresetLoad));
    gui_ = static_cast<const clap::clap_plugin_gui*>(plugin->get_extension(plugin, clap::extGui));
}

Instance::~Instance()
{
    // CLAP requires this order: processing stops before deactivation, and deactivation comes
    // before destroy. The flags skip steps for a plug-in that never got that far.
    if (processing_) stopProcessing();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
}

bool Instance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    const bool activated = plugin_->activate(plugin_, sampleRate, minFrames, maxFrames);
    // A refused activate on an already active plug-in must not clear the flag, or the destructor
    // would skip the deactivate still owed. The return value reports this call alone.
    active_ = active_ || activated;
    return activated;
}

void Instance::deactivate()
{
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool Instance::startProcessing()
{
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void Instance::stopProcessing()
{
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

namespace
{

// An empty list for blocks without events, so the plug-in always receives callable functions and
// needs no null check.
struct EmptyEvents
{
    static std::uint32_t CLAP_ABI size(const clap::clap_input_events*) { return 0; }
    static const clap::clap_event_header* CLAP_ABI get(const clap::clap_input_events*, std::uint32_t)
    {
        return nullptr;
    }
};

const clap::clap_input_events noEvents = {nullptr, &EmptyEvents::size, &EmptyEvents::get};

// False tells the plug-in its event was not queued, so whatever it sends out is dropped. Having no
// state, one record can serve all instances.
bool CLAP_ABI refusePush(const clap::clap_output_events*, const clap::clap_event_header*) { return false; }

const clap::clap_output_events outEvents = {nullptr, &refusePush};

template <typename Sample>
std::int32_t processStereo(const clap::clap_plugin* plugin, std::int64_t& steadyTime, const Sample* const (&inputs)[2],
                           Sample* const (&outputs)[2], std::uint32_t frames, const EventList* events,
                           std::uint64_t& constantMask, OutEvents* outList = nullptr)
{
    Sample* inputChannels[2] = {const_cast<Sample*>(inputs[0]), const_cast<Sample*>(inputs[1])};
    Sample* outputChannels[2] = {outputs[0], outputs[1]};
    clap::clap_audio_buffer in{};
    clap::clap_audio_buffer out{};
    in.channel_count = out.channel_count = 2;
    if constexpr (sizeof(Sample) == sizeof(double))
    {
        in.data64 = inputChannels;
        out.data64 = outputChannels;
    }
    else
    {
        in.data32 = inputChannels;
        out.data32 = outputChannels;
    }
    clap::clap_process block{};
    block.steady_time = steadyTime;
    block.frames_count = frames;
    block.transport = nullptr;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = events != nullptr ? events->list() : &noEvents;
    block.out_events = outList != nullptr ? outList->list() : &outEvents;
    steadyTime += frames;
    // Every bit set, so that a mask the plug-in leaves alone shows as such.
    out.constant_mask = ~std::uint64_t{0};
    const std::int32_t status = plugin->process(plugin, &block);
    constantMask = out.constant_mask;
    return status;
}

} // namespace

std::int32_t Instance::process(const float* const (&inputs)[2], float* const (&outputs)[2], std::uint32_t frames,
                               const EventList* events, OutEvents* out)
{
    return processStereo(plugin_, steadyTime_, inputs, outputs, frames, events, constantMask_, out);
}

std::int32_t Instance::process(const double* const (&inputs)[2], double* const (&outputs)[2], std::uint32_t frames,
                               const EventList* events)
{
    return processStereo(plugin_, steadyTime_, inputs, outputs, frames, events, constantMask_);
}

double Instance::value(clap::clap_id id) const
{
    // The answer of get_value is ignored; if the plug-in writes nothing, this unlikely number
    // comes back and shows up in a comparison.
    double result = -12345.0;
    params_->get_value(plugin_, id, &result);
    return result;
}

// The text as the plug-in wrote it, or "(false)" if it answered false.
std::string Instance::valueText(clap::clap_id id, double value, std::uint32_t capacity) const
{
    // One byte more than the plug-in is told of, filled with a visible character. With capacity 4,
    // a plug-in that writes "ab" without a terminator yields "ab" and two fill characters, so the
    // omission shows. The last byte is set to zero afterwards, so the string always ends inside
    // the buffer.
    std::vector<char> buffer(capacity + 1, '\x7f');
    if (!params_->value_to_text(plugin_, id, value, buffer.data(), capacity)) return "(false)";
    buffer[capacity] = '\0';
    return std::string(buffer.data());
}

void Instance::flush(const EventList& events, OutEvents* out) const
{
    params_->flush(plugin_, events.list(), out != nullptr ? out->list() : &outEvents);
}

bool Instance::saveState(std::vector<std::uint8_t>& bytes, const StreamBehaviour& behaviour) const
{
    // Clearing first matters beyond stale data: the writer measures its limit against the vector's
    // size. When a save fails, the vector keeps what was accepted up to then.
    bytes.clear();
    OutStream stream{{}, &bytes, behaviour};
    // Set after construction because the record must hold the address of the struct that contains
    // it. The stream ends with this function, so the plug-in must not keep the pointer.
    stream.record.ctx = &stream;
    stream.record.write = &writeStream;
    return state_->save(plugin_, &stream.record);
}

bool Instance::loadState(const std::vector<std::uint8_t>& bytes, const StreamBehaviour& behaviour) const
{
    InStream stream{{}, &bytes, behaviour};
    stream.record.ctx = &stream;
    stream.record.read = &readStream;
    // The result is the plug-in's own answer. Bytes it left unread are not noticed here.
    return state_->load(plugin_, &stream.record);
}

} // namespace cindervault::claphost
