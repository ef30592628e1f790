// Our own declarations of the CLAP binary interface, as far as Cindervault and
// its test host use it: the library entry, the plug-in factory and descriptor,
// the plug-in and host records, processing and its events, and the
// audio-ports, params, state, latency and tail extensions. Only the layout,
// the ID strings and the numbers are the interface's; the layouts are checked
// below for each word size we build.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Every function pointer type below carries this macro, so a callback stored in one of the records
// must be declared with it too. On i686 Windows a callback with another convention has a different
// type and would not convert.
#define CLAP_ABI __cdecl // matters on i686; x86-64 has one convention
#else
#define CLAP_ABI
#endif

namespace clap
{

using clap_id = std::uint32_t;
// An id of 0 is an ordinary id, so "none" needs the all-ones value, for instance as the
// in_place_pair of a port that has no partner.
constexpr clap_id invalidId = 0xFFFFFFFFu;

// Three 4-byte fields make 12 bytes on each target. Where a pointer follows, x86-64 pads it to
// offset 16, while i686 puts it at 12.
struct clap_version
{
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The version whose rules this layer follows. Hosts accept any major >= 1.
constexpr clap_version interfaceVersion = {1, 2, 0};
// Only the major number decides: 1.0.0 and 2.3.1 pass, 0.26.0 does not.
constexpr bool isCompatible(const clap_version& v) { return v.major >= 1; }

// Both sizes are part of the binary layout, because the arrays sit inside clap_audio_port_info and
// clap_param_info. Changing one would move each field behind it.
constexpr std::size_t nameSize = 256;
constexpr std::size_t pathSize = 1024;

// ---------------------------------------------------------------------------
// Host

struct clap_host
{
    clap_version clapVersion;
    // Belongs to the host. Its callbacks receive the record again as their first argument and can
    // find their own object through this pointer, so the plug-in leaves it alone.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // The answer is untyped: the caller casts it to the host struct that belongs to the ID it
    // asked for, and must expect null for an extension the host lacks. It may be called from the
    // plug-in's init onwards, not before.
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extensionId);
    // The three requests only ask, and the host acts later: with a deactivate and activate here,
    // with processing for the next, and with a call to clap_plugin::on_main_thread for the last.
    void(CLAP_ABI* request_restart)(const clap_host* host);
    void(CLAP_ABI* request_process)(const clap_host* host);
    void(CLAP_ABI* request_callback)(const clap_host* host);
};

// ---------------------------------------------------------------------------
// Events

struct clap_event_header
{
    std::uint32_t size; // of the whole event, in bytes
    std::uint32_t time; // frame offset within the block
    // Type numbers have a meaning only within their space, so a reader compares this with
    // coreEventSpaceId before it looks at type or casts the event to a larger struct.
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

constexpr std::uint16_t coreEventSpaceId = 0;

// The underlying type matches clap_event_header::type. The enum is unscoped, so its values compare
// with and assign to that field without a cast.
enum EventType : std::uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12
};

enum EventFlags : std::uint32_t
{
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1
};

struct clap_event_param_value
{
    // Must stay the first member: lists hand out pointers to headers, and casting one to the whole
    // event works only while both share an address.
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in gave for this parameter in clap_param_info, handed back to spare a
    // lookup by id. It may be null, and then param_id has to do.
    void* cookie;
    std::int32_t note_id; // -1 (or any value, for a global parameter): any
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    // The 8-byte value makes the layout differ by target. The key ends at byte 42 on x86-64 and
    // the value starts at 48; on i686 it ends at 34, and the value starts at 40 on Windows but at
    // 36 on Linux.
    double value;
};

struct clap_input_events
{
    void* ctx;
    // The list is passed to its own function, which finds its data through ctx. Valid indexes for
    // get run from 0 to this size minus one.
    std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    // Lends a pointer to the header alone; space_id and type tell which struct surrounds it, and
    // size how many bytes it has.
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    // The host copies the event, so it can live on the caller's stack. False means that it was not
    // taken, and a sender that must not lose it has to keep it for a later call.
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---------------------------------------------------------------------------
// Processing

struct clap_audio_buffer
{
    // One pointer per channel, so a sample is data32[channel][frame]. The 64-bit twin below is for
    // ports that declare support for doubles.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit n set says that channel n holds one constant value over the block. It is a hint only:
    // the samples must still be written in full.
    std::uint64_t constant_mask;
};

struct clap_event_transport; // not read

struct clap_process
{
    // A running frame counter, or -1 when the host has none to offer.
    std::int64_t steady_time;
    std::uint32_t frames_count;
    // May be null when the host has no transport. The type is only declared above, so code using
    // this header can pass the pointer on but not look inside.
    const clap_event_transport* transport;
    // The const covers the buffer records, not the samples: data32 is still a float**, so the
    // compiler will not stop a write to an input channel.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// The underlying type equals the return type of clap_plugin::process, so the values return without
// a cast. Error is 0, unlike the usual C habit of 0 for success.
enum ProcessStatus : std::int32_t
{
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4
};

// ---------------------------------------------------------------------------
// Plug-in, descriptor, factory, entry

struct clap_plugin_descriptor
{
    clap_version clapVersion;
    // The text by which create_plugin picks a plug-in, and by which hosts recognise it in saved
    // projects, so it has to stay the same between releases.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null pointer
};

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // The plug-in's counterpart of host_data: callbacks get only the record, and this leads from
    // there to the object behind it.
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    // The rate and the frame limits hold until deactivate, so memory that depends on them can be
    // set up here and not in process.
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sampleRate, std::uint32_t minFrames,
                             std::uint32_t maxFrames);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* reset)(const clap_plugin* plugin);
    std::int32_t(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* extensionId);
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

// IDs are compared by their characters, not by address: the host passes a string from its own
// binary.
constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct clap_plugin_factory
{
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                   std::uint32_t index);
    // Answers null when pluginId is unknown. The host record is kept by the plug-in and not
    // copied, so it must outlive the instance.
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                const char* pluginId);
};

// The library's one export, a constant data object named "clap_entry".
struct clap_plugin_entry
{
    // Comes first so that a host can check the version before it relies on the fields behind it.
    clap_version clapVersion;
    bool(CLAP_ABI* init)(const char* path);
    void(CLAP_ABI* deinit)();
    // Untyped like get_extension: the caller casts the answer according to factoryId, and null
    // means that there is no such factory.
    const void*(CLAP_ABI* get_factory)(const char* factoryId);
};

// ---------------------------------------------------------------------------
// Plug-in extensions

constexpr const char* extAudioPorts = "clap.audio-ports";
constexpr const char* extParams = "clap.params";
constexpr const char* extState = "clap.state";
constexpr const char* extLatency = "clap.latency";
constexpr const char* extTail = "clap.tail";

enum AudioPortFlags : std::uint32_t
{
    audioPortIsMain = 1u << 0,
    audioPortSupports64Bits = 1u << 1,
    audioPortPrefers64Bits = 1u << 2,
    audioPortRequiresCommonSampleSize = 1u << 3
};

// String literals live as long as the library is loaded, which is what
// clap_audio_port_info::port_type needs.
constexpr const char* portMono = "mono";
constexpr const char* portStereo = "stereo";

struct clap_audio_port_info
{
    clap_id id;
    // The text is stored in the struct itself, so a name must be copied in and cut to 255
    // characters plus the terminating zero.
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type; // kept by the host: must point at static text
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    // Inputs and outputs are counted separately, so an index means something only together with
    // isInput.
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool isInput);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_audio_port_info* info);
};

// These are bits to be joined with |: stepped and automatable give 1 + 32 = 33. The gaps in the
// bit numbers belong to the interface and must not be closed up.
enum ParamInfoFlags : std::uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadonly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsModulatable = 1u << 10,
    paramRequiresProcess = 1u << 15,
    paramIsEnum = 1u << 16
};

struct clap_param_info
{
    // The lasting name of the parameter, which hosts store with automation. Of the calls in
    // clap_plugin_params only get_info goes by index; those that deal with one value go by this
    // id.
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t index, clap_param_info* info);
    bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id paramId, double* value);
    // The capacity counts the terminating zero, so a buffer of 8 holds 7 characters.
    bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id paramId, double value, char* text,
                                  std::uint32_t capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id paramId, const char* text, double* value);
    // Carries parameter events both ways when no audio is processed, with the same list types as
    // process. The host does not run it at the same time as process.
    void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// Streams move at most `size` bytes a call, maybe fewer: read answers 0 at the
// end and -1 on error, write -1 on error.
struct clap_istream
{
    void* ctx;
    // A reader loops until it has what it needs: 100 bytes may arrive as 64, then 36, then 0 for
    // the end. The signed result keeps -1 apart from a byte count.
    std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    // After a short write the caller goes on with the rest: if 60 of 100 bytes were taken, the
    // next call passes buffer + 60 and size 40.
    std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

struct clap_plugin_state
{
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_plugin_latency
{
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

// Frames; INT32_MAX or more means infinite, 0 none.
struct clap_plugin_tail
{
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

// ---------------------------------------------------------------------------
// Host extensions

enum ParamRescanFlags : std::uint32_t
{
    // Enough when only values changed, as after loading a state. paramRescanAll, for changes to
    // the parameter list itself, is allowed only while the plug-in is deactivated.
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3
};

struct clap_host_params
{
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host* host, clap_id paramId, std::uint32_t flags);
    // Asks the host to call clap_plugin_params::flush or process soon, so that waiting output
    // events get out even if no audio is running.
    void(CLAP_ABI* request_flush)(const clap_host* host);
};

// ---------------------------------------------------------------------------
// Editors: the plug-in's gui extension, the events its edits become, and the
// host's descriptor and timer services that drive it on Linux.

constexpr const char* extGui = "clap.gui";
// This ID and the next each name two structs: the plug-in's side when the host asks the plug-in,
// the host's side when the plug-in asks the host.
constexpr const char* extTimerSupport = "clap.timer-support";
constexpr const char* extPosixFdSupport = "clap.posix-fd-support";

// Window systems, physical pixels both: an X11 Window (XEmbed) and an HWND.
constexpr const char* windowApiX11 = "x11";
constexpr const char* windowApiWin32 = "win32";

struct clap_window
{
    // Says which union member holds the handle, so it has to be compared, as text, before one is
    // read.
    const char* api;
    union
    {
        void* cocoa;
        // 8 bytes on x86-64 Linux but 4 on Windows. The pointers beside it keep the union
        // pointer-sized either way, so clap_window is 16 bytes on both.
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // The three bools take bytes 0 to 2, and one byte of padding puts this at 4.
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// Every call on the main thread.
struct clap_plugin_gui
{
    // The usual order is this query, create, set_scale, the size calls, set_parent (or
    // set_transient for a floating window), then show, with destroy at the end.
    bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool isFloating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* isFloating);
    bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool isFloating);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Both pointers are read and written: the host passes the size it would like and gets back the
    // nearest one the editor can take, which it then hands to set_size.
    bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

// Callable from any thread.
struct clap_host_gui
{
    void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
    bool(CLAP_ABI* request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host* host);
    bool(CLAP_ABI* request_hide)(const clap_host* host);
    // With wasDestroyed set, the host answers by calling clap_plugin_gui::destroy, so the plug-in
    // must expect that call after its window has gone.
    void(CLAP_ABI* closed)(const clap_host* host, bool wasDestroyed);
};

struct clap_plugin_timer_support
{
    void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timerId);
};

struct clap_host_timer_support
{
    // The host chooses the id and writes it to timerId. It comes back in on_timer and is needed
    // for unregister_timer, so it must be kept.
    bool(CLAP_ABI* register_timer)(const clap_host* host, std::uint32_t periodMilliseconds, clap_id* timerId);
    bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timerId);
};

// Level-triggered, on the main thread.
enum PosixFdFlags : std::uint32_t
{
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2
};

struct clap_plugin_posix_fd_support
{
    void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, std::uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, std::uint32_t flags);
    // Replaces the flags of a registered descriptor. Ask for posixFdWrite only while output is
    // waiting: with level triggering, a writable descriptor would otherwise call back without
    // pause.
    bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, std::uint32_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

// Gesture begin (eventParamGestureBegin) and end (eventParamGestureEnd)
// around the values of one edit, for the host's automation and undo.
struct clap_event_param_gesture
{
    // First for the same reason as in clap_event_param_value. With no pointer or 8-byte member
    // behind it, the struct is 16 + 4 = 20 bytes on each target.
    clap_event_header header;
    clap_id param_id;
};

// ---------------------------------------------------------------------------
// Layout checks: byte offsets and sizes per target.

#define CLAP_CHECK(type, field, at) static_assert(offsetof(type, field) == (at), #type "::" #field)
#define CLAP_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "sizeof " #type)

// The language leaves the size of bool open, but clap_gui_resize_hints and the bool results and
// arguments of the callbacks depend on it.
static_assert(sizeof(bool) == 1, "bool is one byte");
// This group is checked once for all targets because these structs hold nothing but bools and
// integers of fixed size.
CLAP_SIZE(clap_version, 12);
CLAP_SIZE(clap_event_header, 16);
CLAP_CHECK(clap_event_header, time, 4);
CLAP_CHECK(clap_event_header, space_id, 8);
CLAP_CHECK(clap_event_header, type, 10);
CLAP_CHECK(clap_event_header, flags, 12);
CLAP_SIZE(clap_gui_resize_hints, 12);
CLAP_CHECK(clap_gui_resize_hints, aspect_ratio_width, 4);
CLAP_SIZE(clap_event_param_gesture, 20);

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu // x86-64, Linux and Windows alike
CLAP_CHECK(clap_plugin_entry, init, 16);
CLAP_CHECK(clap_plugin_entry, get_factory, 32);
CLAP_SIZE(clap_plugin_entry, 40);
CLAP_SIZE(clap_plugin_factory, 24);
CLAP_CHECK(clap_plugin_descriptor, id, 16);
CLAP_CHECK(clap_plugin_descriptor, features, 80);
CLAP_SIZE(clap_plugin_descriptor, 88);
CLAP_CHECK(clap_plugin, init, 16);
// Nine pointers lie between init and here: 16 + 9 * 8 = 88. Checking the last member catches one
// added or dropped in between, but two swapped function pointers leave the offsets as they are, so
// their order must be kept by hand.
CLAP_CHECK(clap_plugin, on_main_thread, 88);
CLAP_SIZE(clap_plugin, 96);
CLAP_CHECK(clap_host, host_data, 16);
CLAP_CHECK(clap_host, get_extension, 56);
CLAP_CHECK(clap_host, request_callback, 80);
CLAP_SIZE(clap_host, 88);
CLAP_CHECK(clap_process, frames_count, 8);
// frames_count ends at 12, and the pointer is aligned up to 16. Three pointers then bring
// audio_inputs_count to 40.
CLAP_CHECK(clap_process, transport, 16);
CLAP_CHECK(clap_process, audio_inputs_count, 40);
CLAP_CHECK(clap_process, audio_outputs_count, 44);
CLAP_CHECK(clap_process, in_events, 48);
CLAP_CHECK(clap_process, out_events, 56);
CLAP_SIZE(clap_process, 64);
CLAP_CHECK(clap_audio_buffer, channel_count, 16);
CLAP_CHECK(clap_audio_buffer, constant_mask, 24);
CLAP_SIZE(clap_audio_buffer, 32);
CLAP_CHECK(clap_event_param_value, param_id, 16);
CLAP_CHECK(clap_event_param_value, cookie, 24);
CLAP_CHECK(clap_event_param_value, note_id, 32);
CLAP_CHECK(clap_event_param_value, port_index, 36);
CLAP_CHECK(clap_event_param_value, channel, 38);
CLAP_CHECK(clap_event_param_value, key, 40);
CLAP_CHECK(clap_event_param_value, value, 48);
CLAP_SIZE(clap_event_param_value, 56);
CLAP_SIZE(clap_input_events, 24);
CLAP_SIZE(clap_output_events, 16);
CLAP_CHECK(clap_audio_port_info, flags, 260);
CLAP_CHECK(clap_audio_port_info, channel_count, 264);
// id, name, flags and channel_count end at 4 + 256 + 4 + 4 = 268, and the pointer moves up to 272.
// On i686 it stays at 268.
CLAP_CHECK(clap_audio_port_info, port_type, 272);
CLAP_CHECK(clap_audio_port_info, in_place_pair, 280);
CLAP_SIZE(clap_audio_port_info, 288);
CLAP_CHECK(clap_param_info, cookie, 8);
CLAP_CHECK(clap_param_info, name, 16);
CLAP_CHECK(clap_param_info, module, 272);
CLAP_CHECK(clap_param_info, min_value, 1296);
CLAP_CHECK(clap_param_info, max_value, 1304);
CLAP_CHECK(clap_param_info, default_value, 1312);
CLAP_SIZE(clap_param_info, 1320);
CLAP_SIZE(clap_plugin_params, 48);
CLAP_SIZE(clap_plugin_audio_ports, 16);
CLAP_SIZE(clap_istream, 16);
CLAP_SIZE(clap_ostream, 16);
CLAP_SIZE(clap_plugin_state, 16);
CLAP_SIZE(clap_plugin_latency, 8);
CLAP_SIZE(clap_plugin_tail, 8);
CLAP_SIZE(clap_host_params, 24);
CLAP_SIZE(clap_window, 16);
// Fifteen function pointers of 8 bytes; the i686 figure below is 15 * 4 = 60.
CLAP_SIZE(clap_plugin_gui, 120);
CLAP_SIZE(clap_host_gui, 40);
CLAP_SIZE(clap_host_timer_support, 16);
CLAP_SIZE(clap_host_posix_fd_support, 24);
#elif UINTPTR_MAX == 0xFFFFFFFFu // i686: 8-byte members 8-aligned on Windows, 4-aligned on Linux
CLAP_CHECK(clap_plugin_entry, init, 12);
CLAP_CHECK(clap_plugin_entry, get_factory, 20);
CLAP_SIZE(clap_plugin_entry, 24);
CLAP_SIZE(clap_plugin_factory, 12);
CLAP_CHECK(clap_plugin_descriptor, id, 12);
CLAP_CHECK(clap_plugin_descriptor, features, 44);
CLAP_SIZE(clap_plugin_descriptor, 48);
CLAP_CHECK(clap_plugin, init, 8);
CLAP_CHECK(clap_plugin, on_main_thread, 44);
CLAP_SIZE(clap_plugin, 48);
CLAP_CHECK(clap_host, host_data, 12);
CLAP_CHECK(clap_host, get_extension, 32);
CLAP_CHECK(clap_host, request_callback, 44);
CLAP_SIZE(clap_host, 48);
CLAP_CHECK(clap_process, frames_count, 8);
CLAP_CHECK(clap_process, transport, 12);
CLAP_CHECK(clap_process, audio_inputs_count, 24);
CLAP_CHECK(clap_process, audio_outputs_count, 28);
CLAP_CHECK(clap_process, in_events, 32);
CLAP_CHECK(clap_process, out_events, 36);
// The 8-byte steady_time comes first and the total is a multiple of 8, so both i686 systems agree
// and the check needs no split.
CLAP_SIZE(clap_process, 40);
CLAP_CHECK(clap_audio_buffer, channel_count, 8);
CLAP_CHECK(clap_audio_buffer, constant_mask, 16);
CLAP_SIZE(clap_audio_buffer, 24);
CLAP_CHECK(clap_event_param_value, param_id, 16);
CLAP_CHECK(clap_event_param_value, cookie, 20);
CLAP_CHECK(clap_event_param_value, note_id, 24);
CLAP_CHECK(clap_event_param_value, port_index, 28);
CLAP_CHECK(clap_event_param_value, channel, 30);
CLAP_CHECK(clap_event_param_value, key, 32);
CLAP_SIZE(clap_input_events, 12);
CLAP_SIZE(clap_output_events, 8);
CLAP_CHECK(clap_audio_port_info, flags, 260);
CLAP_CHECK(clap_audio_port_info, channel_count, 264);
CLAP_CHECK(clap_audio_port_info, port_type, 268);
CLAP_CHECK(clap_audio_port_info, in_place_pair, 272);
CLAP_SIZE(clap_audio_port_info, 276);
CLAP_CHECK(clap_param_info, cookie, 8);
CLAP_CHECK(clap_param_info, name, 12);
CLAP_CHECK(clap_param_info, module, 268);
CLAP_SIZE(clap_plugin_params, 24);
CLAP_SIZE(clap_plugin_audio_ports, 8);
CLAP_SIZE(clap_istream, 8);
CLAP_SIZE(clap_ostream, 8);
CLAP_SIZE(clap_plugin_state, 8);
CLAP_SIZE(clap_plugin_latency, 4);
CLAP_SIZE(clap_plugin_tail, 4);
CLAP_SIZE(clap_host_params, 12);
CLAP_SIZE(clap_window, 8);
CLAP_SIZE(clap_plugin_gui, 60);
CLAP_SIZE(clap_host_gui, 20);
CLAP_SIZE(clap_host_timer_support, 8);
CLAP_SIZE(clap_host_posix_fd_support, 12);
#if defined(_WIN32)
// Only structs with a double behind an odd number of 4-byte words differ between the i686 systems.
// Here the value moves from 36 to 40, and the size is rounded up to 48.
CLAP_CHECK(clap_event_param_value, value, 40);
CLAP_SIZE(clap_event_param_value, 48);
// module ends at 268 + 1024 = 1292, which is not a multiple of 8, so 4 bytes of padding follow.
CLAP_CHECK(clap_param_info, min_value, 1296);
CLAP_CHECK(clap_param_info, max_value, 1304);
CLAP_CHECK(clap_param_info, default_value, 1312);
CLAP_SIZE(clap_param_info, 1320);
#else
CLAP_CHECK(clap_event_param_value, value, 36);
CLAP_SIZE(clap_event_param_value, 44);
// With 4-byte alignment the doubles follow module directly: 1292 + 3 * 8 = 1316 bytes in all.
CLAP_CHECK(clap_param_info, min_value, 1292);
CLAP_CHECK(clap_param_info, max_value, 1300);
CLAP_CHECK(clap_param_info, default_value, 1308);
CLAP_SIZE(clap_param_info, 1316);
#endif
#else
#error "no CLAP layout checks for this word size"
#endif

#undef CLAP_CHECK
#undef CLAP_SIZE

} // namespace clap
