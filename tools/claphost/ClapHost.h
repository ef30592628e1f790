// A small CLAP host library: loads a plug-in file the way a host does (the
// library opened, its "clap_entry" record looked up by name, init, the plug-in
// factory), creates instances through the factory with a host record of its
// own, and drives them only through the interface's records: lifecycle,
// extensions, processing with parameter events, state through streams. It
// knows nothing about any particular plug-in; the test hosts use it natively
// and cross-built for Windows.
#pragma once

#include "clap/abi/ClapAbi.h"
#include "clap/abi/PresetAbi.h"
#include "tools/vsthost/VstHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cindervault::claphost
{

// An opened plug-in file: entry initialised, factory found. Destruction calls
// the entry's deinit and then unloads the library.
class Module
{
public:
    // Null and a one-line message in `error` if the file cannot be loaded, has
    // no clap_entry, is of an incompatible version, refuses init or has no
    // plug-in factory.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const clap::clap_plugin_entry& entry() const { return *entry_; }
    const clap::clap_plugin_factory& factory() const { return *factory_; }

private:
    Module(std::unique_ptr<vsthost::Library> library, const clap::clap_plugin_entry* entry,
           const clap::clap_plugin_factory* factory);
    std::unique_ptr<vsthost::Library> library_;
    const clap::clap_plugin_entry* entry_;
    const clap::clap_plugin_factory* factory_;
};

// The host record handed to plug-ins. It offers the params extension (and
// counts the rescans and flushes asked of it) and the preset-load extension
// (and keeps the load keys reported to it) unless told to offer nothing; and,
// for editors, the gui, timer-support and posix-fd-support extensions unless
// told otherwise, keeping what is registered for the host's loop to serve.
// Every call the plug-in makes into it is checked against the thread that
// made the host (its main thread).
class Host
{
public:
    explicit Host(bool offerExtensions = true, bool offerEditorSupport = true);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap::clap_host* record() const { return &record_; }
    // Rescans asked with the values flag, and with any other flags.
    int valueRescans() const { return valueRescans_.load(); }
    int otherRescans() const { return otherRescans_.load(); }
    // The presets the plug-in reported loaded, and failing, each as
    // "<location kind>:<location or null>:<load key>".
    const std::vector<std::string>& presetsLoaded() const { return presetsLoaded_; }
    const std::vector<std::string>& presetErrors() const { return presetErrors_; }

    int flushRequests() const { return flushRequests_.load(); }
    // Calls into the host from a thread other than its main thread (never
    // counted: request_flush, which any thread but the audio one may call).
    int callsOffMainThread() const { return offMainThread_.load(); }
    struct Descriptor
    {
        int fd;
        std::uint32_t flags;
    };
    struct Timer
    {
        clap::clap_id id;
        std::uint32_t periodMilliseconds;
    };
    const std::vector<Descriptor>& descriptors() const { return descriptors_; }
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& resizeRequests() const { return resizeRequests_; }

private:
    void checkThread() const;
    static bool CLAP_ABI registerTimer(const clap::clap_host* host, std::uint32_t period, clap::clap_id* id);
    static bool CLAP_ABI unregisterTimer(const clap::clap_host* host, clap::clap_id id);
    static bool CLAP_ABI registerFd(const clap::clap_host* host, int fd, std::uint32_t flags);
    static bool CLAP_ABI modifyFd(const clap::clap_host* host, int fd, std::uint32_t flags);
    static bool CLAP_ABI unregisterFd(const clap::clap_host* host, int fd);
    static void CLAP_ABI resizeHintsChanged(const clap::clap_host*) {}
    static bool CLAP_ABI requestResize(const clap::clap_host* host, std::uint32_t width, std::uint32_t height);
    static bool CLAP_ABI requestShowOrHide(const clap::clap_host*) { return false; }
    static void CLAP_ABI closed(const clap::clap_host*, bool) {}

    static const void* CLAP_ABI getExtension(const clap::clap_host* host, const char* id);
    static void CLAP_ABI rescan(const clap::clap_host* host, std::uint32_t flags);
    static void CLAP_ABI clear(const clap::clap_host*, clap::clap_id, std::uint32_t) {}
    static void CLAP_ABI requestFlush(const clap::clap_host* host);
    static void CLAP_ABI request(const clap::clap_host*) {}
    static void CLAP_ABI presetError(const clap::clap_host* host, std::uint32_t kind, const char* location,
                                     const char* loadKey, std::int32_t osError, const char* message);
    static void CLAP_ABI presetLoaded(const clap::clap_host* host, std::uint32_t kind, const char* location,
                                      const char* loadKey);

    clap::clap_host record_;
    clap::clap_host_params params_;
    clap::clap_host_preset_load presetLoad_;
    clap::clap_host_timer_support timerSupport_;
    clap::clap_host_posix_fd_support fdSupport_;
    clap::clap_host_gui gui_;
    bool offerExtensions_;
    bool offerEditorSupport_;
    std::thread::id mainThread_;
    std::atomic<int> flushRequests_{0};
    mutable std::atomic<int> offMainThread_{0};
    std::vector<Descriptor> descriptors_;
    std::vector<Timer> timers_;
    clap::clap_id nextTimer_ = 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests_;
    std::atomic<int> valueRescans_{0};
    std::atomic<int> otherRescans_{0};
    std::vector<std::string> presetsLoaded_; // main thread only, as the calls
    std::vector<std::string> presetErrors_;
};

// Parameter events for one block, in time order as the host must send them.
class EventList
{
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // A core parameter value event (space 0, type 5), as hosts send it for a
    // global parameter: note id, port, channel and key -1.
    void addValue(std::uint32_t time, clap::clap_id id, double value);
    // Any event, given whole, header included (its size is taken as given).
    void addRaw(const clap::clap_event_param_value& event);
    void clear() { events_.clear(); }
    const clap::clap_input_events* list() const { return &list_; }

private:
    static std::uint32_t CLAP_ABI size(const clap::clap_input_events* list);
    static const clap::clap_event_header* CLAP_ABI get(const clap::clap_input_events* list, std::uint32_t index);

    std::vector<clap::clap_event_param_value> events_;
    clap::clap_input_events list_;
};

// The out events of one flush or process call, kept: the parameter value
// and gesture events, in the order pushed.
class OutEvents
{
public:
    OutEvents();
    OutEvents(const OutEvents&) = delete;
    OutEvents& operator=(const OutEvents&) = delete;

    struct Event
    {
        std::uint16_t type; // clap::eventParamValue, eventParamGestureBegin or eventParamGestureEnd
        clap::clap_id param;
        double value;
    };
    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }
    const clap::clap_output_events* list() const { return &list_; }

private:
    static bool CLAP_ABI tryPush(const clap::clap_output_events* list, const clap::clap_event_header* event);
    std::vector<Event> events_;
    clap::clap_output_events list_;
};

// How a state stream moves bytes: at most `chunk` bytes a call (0: all asked),
// and, counted in calls, when it fails (-1) or, reading, ends early.
struct StreamBehaviour
{
    std::uint64_t chunk = 0;
    int failAtCall = -1;                 // the call that answers -1 (-1: none)
    std::size_t limit = ~std::size_t{0}; // bytes available to a reader / accepted by a writer; then 0
};

// One plug-in instance, created through the factory and initialised. Destruction
// stops and deactivates it if needed, then destroys it.
class Instance
{
public:
    // Null and a message in `error` if the factory makes no plug-in of that id
    // or its init fails.
    static std::unique_ptr<Instance> create(const Module& module, const Host& host, const char* pluginId,
                                            std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap::clap_plugin& plugin() const { return *plugin_; }
    const clap::clap_plugin_audio_ports* audioPorts() const { return audioPorts_; }
    const clap::clap_plugin_params* params() const { return params_; }
    const clap::clap_plugin_state* state() const { return state_; }
    const clap::clap_plugin_latency* latency() const { return latency_; }
    const clap::clap_plugin_tail* tail() const { return tail_; }
    const clap::clap_plugin_preset_load* presetLoad() const { return presetLoad_; }

    bool activate(double sampleRate, std::uint32_t minFrames = 1, std::uint32_t maxFrames = 4096);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset() const { plugin_->reset(plugin_); }

    // One block through our stereo port pair; the output pointers may equal the
    // input pointers (in place).
    std::int32_t process(const float* const (&inputs)[2], float* const (&outputs)[2], std::uint32_t frames,
                         const EventList* events = nullptr, OutEvents* out = nullptr);
    std::int32_t process(const double* const (&inputs)[2], double* const (&outputs)[2], std::uint32_t frames,
                         const EventList* events = nullptr);
    std::int32_t process(const clap::clap_process& block) const { return plugin_->process(plugin_, &block); }
    // The output port's constant_mask as the plug-in left it in the last call
    // of the two stereo forms above (it goes in with every bit set).
    std::uint64_t outputConstantMask() const { return constantMask_; }

    // Parameters through the params extension.
    double value(clap::clap_id id) const;
    std::string valueText(clap::clap_id id, double value, std::uint32_t capacity = 256) const;
    void flush(const EventList& events, OutEvents* out = nullptr) const;
    const clap::clap_plugin_gui* gui() const { return gui_; }

    // State through the state extension; false if the plug-in says so.
    bool saveState(std::vector<std::uint8_t>& bytes, const StreamBehaviour& behaviour = {}) const;
    bool loadState(const std::vector<std::uint8_t>& bytes, const StreamBehaviour& behaviour = {}) const;

private:
    explicit Instance(const clap::clap_plugin* plugin);
    const clap::clap_plugin* plugin_;
    const clap::clap_plugin_audio_ports* audioPorts_ = nullptr;
    const clap::clap_plugin_params* params_ = nullptr;
    const clap::clap_plugin_state* state_ = nullptr;
    const clap::clap_plugin_latency* latency_ = nullptr;
    const clap::clap_plugin_tail* tail_ = nullptr;
    const clap::clap_plugin_preset_load* presetLoad_ = nullptr;
    const clap::clap_plugin_gui* gui_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    std::int64_t steadyTime_ = 0;
    std::uint64_t constantMask_ = 0;
};

} // namespace cindervault::claphost
