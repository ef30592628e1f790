// Our own declarations of the CLAP preset interfaces, as far as Cindervault and
// its test host use them: the preset-discovery factory with its provider,
// indexer and metadata receiver, and the preset-load extensions of the plug-in
// and the host. Only the layout, the ID strings and the numbers are the
// interface's; the layouts are checked below for each word size we build.
#pragma once

#include "clap/abi/ClapAbi.h"

#include <cstddef>
#include <cstdint>

namespace clap
{

// The factory's id, and the id hosts built before the interface was final ask
// for (the same layout).
constexpr const char* presetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
constexpr const char* presetDiscoveryFactoryIdDraft = "clap.preset-discovery-factory/draft-2";

// The same id names the plug-in's extension and the host's.
constexpr const char* extPresetLoad = "clap.preset-load/2";
constexpr const char* extPresetLoadDraft = "clap.preset-load.draft/2";

enum PresetLocationKind : std::uint32_t
{
    presetLocationFile = 0,   // the location is the path of a file or folder
    presetLocationPlugin = 1, // presets inside the plug-in library: the location is null
};

enum PresetFlags : std::uint32_t
{
    presetIsFactoryContent = 1u << 0,
    presetIsUserContent = 1u << 1,
    presetIsDemoContent = 1u << 2,
    presetIsFavorite = 1u << 3,
};

// Seconds since the Unix epoch; 0 is unknown.
using clap_timestamp = std::uint64_t;
constexpr clap_timestamp timestampUnknown = 0;

// A plug-in of any format: abi "clap" (lower case) and the descriptor's id.
struct clap_universal_plugin_id
{
    const char* abi;
    const char* id;
};

// What a provider reports its presets to, on the thread that asked.
struct clap_preset_discovery_metadata_receiver
{
    void* receiver_data;
    void(CLAP_ABI* on_error)(const clap_preset_discovery_metadata_receiver* receiver, std::int32_t osError,
                             const char* message);
    // For a container of presets, name and load key are both required; false:
    // stop reporting.
    bool(CLAP_ABI* begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                                 const char* loadKey);
    void(CLAP_ABI* add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id* pluginId);
    void(CLAP_ABI* set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver, const char* soundpackId);
    void(CLAP_ABI* set_flags)(const clap_preset_discovery_metadata_receiver* receiver, std::uint32_t flags);
    void(CLAP_ABI* add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void(CLAP_ABI* set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    void(CLAP_ABI* set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, clap_timestamp created,
                                   clap_timestamp modified);
    void(CLAP_ABI* add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void(CLAP_ABI* add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                                   const char* value);
};

struct clap_preset_discovery_filetype
{
    const char* name;
    const char* description;    // may be null
    const char* file_extension; // without the dot; empty or null: any file
};

struct clap_preset_discovery_location
{
    std::uint32_t flags; // PresetFlags
    const char* name;
    std::uint32_t kind; // PresetLocationKind
    const char* location;
};

struct clap_preset_discovery_soundpack
{
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
};

struct clap_preset_discovery_provider_descriptor
{
    clap_version clapVersion;
    const char* id;
    const char* name;
    const char* vendor; // may be null
};

struct clap_preset_discovery_provider
{
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    bool(CLAP_ABI* init)(const clap_preset_discovery_provider* provider);
    void(CLAP_ABI* destroy)(const clap_preset_discovery_provider* provider);
    bool(CLAP_ABI* get_metadata)(const clap_preset_discovery_provider* provider, std::uint32_t locationKind,
                                 const char* location, const clap_preset_discovery_metadata_receiver* receiver);
    const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_provider* provider, const char* extensionId);
};

// The host's side: what a provider declares during its init, and only then.
struct clap_preset_discovery_indexer
{
    clap_version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype* filetype);
    bool(CLAP_ABI* declare_location)(const clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location* location);
    bool(CLAP_ABI* declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack* soundpack);
    const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_indexer* indexer, const char* extensionId);
};

// Thread-safe, and may be used from another process than the plug-ins'; a
// provider is created without a call to the indexer.
struct clap_preset_discovery_factory
{
    std::uint32_t(CLAP_ABI* count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor*(CLAP_ABI* get_descriptor)(
        const clap_preset_discovery_factory* factory, std::uint32_t index);
    const clap_preset_discovery_provider*(CLAP_ABI* create)(const clap_preset_discovery_factory* factory,
                                                            const clap_preset_discovery_indexer* indexer,
                                                            const char* providerId);
};

// Main thread. False if the preset cannot be loaded.
struct clap_plugin_preset_load
{
    bool(CLAP_ABI* from_location)(const clap_plugin* plugin, std::uint32_t locationKind, const char* location,
                                  const char* loadKey);
};

// Main thread: the plug-in tells the host how a load it asked for went.
struct clap_host_preset_load
{
    void(CLAP_ABI* on_error)(const clap_host* host, std::uint32_t locationKind, const char* location,
                             const char* loadKey, std::int32_t osError, const char* message);
    void(CLAP_ABI* loaded)(const clap_host* host, std::uint32_t locationKind, const char* location,
                           const char* loadKey);
};

// ---------------------------------------------------------------------------
// Layout checks: byte offsets and sizes per target.

#define CLAP_CHECK(type, field, at) static_assert(offsetof(type, field) == (at), #type "::" #field)
#define CLAP_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "sizeof " #type)

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu // x86-64, Linux and Windows alike
CLAP_CHECK(clap_preset_discovery_factory, get_descriptor, 8);
CLAP_CHECK(clap_preset_discovery_factory, create, 16);
CLAP_SIZE(clap_preset_discovery_factory, 24);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, id, 16);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, name, 24);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, vendor, 32);
CLAP_SIZE(clap_preset_discovery_provider_descriptor, 40);
CLAP_CHECK(clap_preset_discovery_provider, provider_data, 8);
CLAP_CHECK(clap_preset_discovery_provider, init, 16);
CLAP_CHECK(clap_preset_discovery_provider, destroy, 24);
CLAP_CHECK(clap_preset_discovery_provider, get_metadata, 32);
CLAP_CHECK(clap_preset_discovery_provider, get_extension, 40);
CLAP_SIZE(clap_preset_discovery_provider, 48);
CLAP_CHECK(clap_preset_discovery_indexer, name, 16);
CLAP_CHECK(clap_preset_discovery_indexer, vendor, 24);
CLAP_CHECK(clap_preset_discovery_indexer, url, 32);
CLAP_CHECK(clap_preset_discovery_indexer, version, 40);
CLAP_CHECK(clap_preset_discovery_indexer, indexer_data, 48);
CLAP_CHECK(clap_preset_discovery_indexer, declare_filetype, 56);
CLAP_CHECK(clap_preset_discovery_indexer, declare_location, 64);
CLAP_CHECK(clap_preset_discovery_indexer, declare_soundpack, 72);
CLAP_CHECK(clap_preset_discovery_indexer, get_extension, 80);
CLAP_SIZE(clap_preset_discovery_indexer, 88);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, on_error, 8);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, begin_preset, 16);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, set_timestamps, 64);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, add_extra_info, 80);
CLAP_SIZE(clap_preset_discovery_metadata_receiver, 88);
CLAP_CHECK(clap_preset_discovery_filetype, description, 8);
CLAP_CHECK(clap_preset_discovery_filetype, file_extension, 16);
CLAP_SIZE(clap_preset_discovery_filetype, 24);
CLAP_CHECK(clap_preset_discovery_location, name, 8);
CLAP_CHECK(clap_preset_discovery_location, kind, 16);
CLAP_CHECK(clap_preset_discovery_location, location, 24);
CLAP_SIZE(clap_preset_discovery_location, 32);
CLAP_CHECK(clap_preset_discovery_soundpack, id, 8);
CLAP_CHECK(clap_preset_discovery_soundpack, image_path, 48);
CLAP_CHECK(clap_preset_discovery_soundpack, release_timestamp, 56);
CLAP_SIZE(clap_preset_discovery_soundpack, 64);
CLAP_CHECK(clap_universal_plugin_id, id, 8);
CLAP_SIZE(clap_universal_plugin_id, 16);
CLAP_SIZE(clap_plugin_preset_load, 8);
CLAP_CHECK(clap_host_preset_load, loaded, 8);
CLAP_SIZE(clap_host_preset_load, 16);
#elif UINTPTR_MAX == 0xFFFFFFFFu // i686: the soundpack's timestamp 8-aligned on Windows, 4-aligned on Linux
CLAP_CHECK(clap_preset_discovery_factory, get_descriptor, 4);
CLAP_CHECK(clap_preset_discovery_factory, create, 8);
CLAP_SIZE(clap_preset_discovery_factory, 12);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, id, 12);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, name, 16);
CLAP_CHECK(clap_preset_discovery_provider_descriptor, vendor, 20);
CLAP_SIZE(clap_preset_discovery_provider_descriptor, 24);
CLAP_CHECK(clap_preset_discovery_provider, provider_data, 4);
CLAP_CHECK(clap_preset_discovery_provider, get_extension, 20);
CLAP_SIZE(clap_preset_discovery_provider, 24);
CLAP_CHECK(clap_preset_discovery_indexer, name, 12);
CLAP_CHECK(clap_preset_discovery_indexer, indexer_data, 28);
CLAP_CHECK(clap_preset_discovery_indexer, declare_filetype, 32);
CLAP_CHECK(clap_preset_discovery_indexer, get_extension, 44);
CLAP_SIZE(clap_preset_discovery_indexer, 48);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, on_error, 4);
CLAP_CHECK(clap_preset_discovery_metadata_receiver, add_extra_info, 40);
CLAP_SIZE(clap_preset_discovery_metadata_receiver, 44);
CLAP_CHECK(clap_preset_discovery_filetype, file_extension, 8);
CLAP_SIZE(clap_preset_discovery_filetype, 12);
CLAP_CHECK(clap_preset_discovery_location, name, 4);
CLAP_CHECK(clap_preset_discovery_location, kind, 8);
CLAP_CHECK(clap_preset_discovery_location, location, 12);
CLAP_SIZE(clap_preset_discovery_location, 16);
CLAP_CHECK(clap_preset_discovery_soundpack, image_path, 24);
#if defined(_WIN32)
CLAP_CHECK(clap_preset_discovery_soundpack, release_timestamp, 32);
CLAP_SIZE(clap_preset_discovery_soundpack, 40);
#else
CLAP_CHECK(clap_preset_discovery_soundpack, release_timestamp, 28);
CLAP_SIZE(clap_preset_discovery_soundpack, 36);
#endif
CLAP_CHECK(clap_universal_plugin_id, id, 4);
CLAP_SIZE(clap_universal_plugin_id, 8);
CLAP_SIZE(clap_plugin_preset_load, 4);
CLAP_CHECK(clap_host_preset_load, loaded, 4);
CLAP_SIZE(clap_host_preset_load, 8);
#else
#error "no CLAP layout checks for this word size"
#endif

#undef CLAP_CHECK
#undef CLAP_SIZE

} // namespace clap
