// The factory presets for CLAP hosts. A host (or its indexer, maybe in a
// process of its own) crawls them through the preset-discovery factory: one
// provider per preset of the core's table, each with one location of kind
// "plug-in" (presets inside the library, no path) that holds that preset as a
// container entry whose load key is the preset's name. One provider for all
// of them would do as well for the format; but one widely used indexer (the
// conformance validator's, 0.4.1) never returns from a second preset reported
// to one metadata receiver, and a provider each costs a host nothing. The
// host then loads a preset into an instance through the preset-load
// extension; the instance applies the values through the core and tells the
// host that they changed.
#include "clap/presets.h"

#include "clap/CindervaultClap.h"
#include "clap/abi/PresetAbi.h"
#include "plugin/identity.h"
#include "plugin/presets.h"
#include "plugin/texts.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace cindervault
{

namespace
{

bool named(const char* id, const char* name, const char* draftName)
{
    return id != nullptr && (std::strcmp(id, name) == 0 || std::strcmp(id, draftName) == 0);
}

// ---------------------------------------------------------------------------
// The provider

// Each provider's id and name, from its preset's name and the core's slug of
// it: "Large Hall" is com.brackenfold.cindervault.preset.large-hall,
// "Cindervault: Large Hall". Hosts save the id with the preset they loaded.
struct ProviderTexts
{
    char id[96];
    char name[96];
};

struct ProviderTable
{
    ProviderTexts texts[factoryPresetCount];
    clap::clap_preset_discovery_provider_descriptor descriptors[factoryPresetCount];

    ProviderTable()
    {
        for (std::size_t i = 0; i < factoryPresetCount; ++i)
        {
            const char* name = factoryPresets[i].name;
            std::snprintf(texts[i].id, sizeof texts[i].id, "%s.preset.%s", identity::clapId, presetSlug(name).c_str());
            std::snprintf(texts[i].name, sizeof texts[i].name, "%s: %s", identity::productName, name);
            descriptors[i] = {clap::interfaceVersion, texts[i].id, texts[i].name, identity::vendorName};
        }
    }
};

// Made once, on first use by any thread.
const ProviderTable& providers()
{
    static const ProviderTable table;
    return table;
}

constexpr clap::clap_preset_discovery_location factoryLocation = {
    clap::presetIsFactoryContent,
    "Factory",
    clap::presetLocationPlugin,
    nullptr,
};

constexpr clap::clap_universal_plugin_id pluginId = {"clap", identity::clapId};

// One per create: the host's indexer is used in init only.
struct Provider
{
    clap::clap_preset_discovery_provider record;
    const clap::clap_preset_discovery_indexer* indexer;
    const FactoryPreset* preset;
};

const Provider* providerOf(const clap::clap_preset_discovery_provider* record)
{
    return record != nullptr ? static_cast<const Provider*>(record->provider_data) : nullptr;
}

bool CLAP_ABI providerInit(const clap::clap_preset_discovery_provider* record)
{
    const Provider* provider = providerOf(record);
    if (provider == nullptr || provider->indexer->declare_location == nullptr) return false;
    return provider->indexer->declare_location(provider->indexer, &factoryLocation);
}

void CLAP_ABI providerDestroy(const clap::clap_preset_discovery_provider* record) { delete providerOf(record); }

// The provider's preset; only its one location holds any.
bool CLAP_ABI providerGetMetadata(const clap::clap_preset_discovery_provider* record, std::uint32_t locationKind,
                                  const char* location, const clap::clap_preset_discovery_metadata_receiver* receiver)
{
    const Provider* provider = providerOf(record);
    if (provider == nullptr || receiver == nullptr || receiver->begin_preset == nullptr) return false;
    if (locationKind != clap::presetLocationPlugin || location != nullptr) return false;
    const FactoryPreset& preset = *provider->preset;
    if (!receiver->begin_preset(receiver, preset.name, preset.name)) return true;
    if (receiver->add_plugin_id != nullptr) receiver->add_plugin_id(receiver, &pluginId);
    if (receiver->set_flags != nullptr) receiver->set_flags(receiver, clap::presetIsFactoryContent);
    if (receiver->add_creator != nullptr) receiver->add_creator(receiver, identity::vendorName);
    if (receiver->set_description != nullptr) receiver->set_description(receiver, preset.purpose);
    return true;
}

const void* CLAP_ABI providerGetExtension(const clap::clap_preset_discovery_provider*, const char*) { return nullptr; }

// ---------------------------------------------------------------------------
// The factory

std::uint32_t CLAP_ABI factoryCount(const clap::clap_preset_discovery_factory*)
{
    return static_cast<std::uint32_t>(factoryPresetCount);
}

const clap::clap_preset_discovery_provider_descriptor* CLAP_ABI
factoryDescriptor(const clap::clap_preset_discovery_factory*, std::uint32_t index)
{
    return index < factoryPresetCount ? &providers().descriptors[index] : nullptr;
}

const clap::clap_preset_discovery_provider* CLAP_ABI factoryCreate(const clap::clap_preset_discovery_factory*,
                                                                   const clap::clap_preset_discovery_indexer* indexer,
                                                                   const char* providerId)
{
    if (indexer == nullptr || !clap::isCompatible(indexer->clapVersion)) return nullptr;
    if (providerId == nullptr) return nullptr;
    const ProviderTable& table = providers();
    std::size_t index = 0;
    while (index < factoryPresetCount && std::strcmp(providerId, table.descriptors[index].id) != 0) ++index;
    if (index == factoryPresetCount) return nullptr;
    auto* provider = new (std::nothrow) Provider{};
    if (provider == nullptr) return nullptr;
    provider->record = {&table.descriptors[index], provider, providerInit, providerDestroy, providerGetMetadata,
                        providerGetExtension};
    provider->preset = &factoryPresets[index];
    provider->indexer = indexer;
    return &provider->record;
}

constexpr clap::clap_preset_discovery_factory discoveryFactory = {factoryCount, factoryDescriptor, factoryCreate};

// ---------------------------------------------------------------------------
// The plug-in's preset-load extension

bool CLAP_ABI presetLoadFromLocation(const clap::clap_plugin* plugin, std::uint32_t locationKind, const char* location,
                                     const char* loadKey)
{
    CindervaultClap* self = CindervaultClap::fromRecord(plugin);
    if (self == nullptr || locationKind != clap::presetLocationPlugin || location != nullptr) return false;
    return self->loadFactoryPreset(loadKey);
}

constexpr clap::clap_plugin_preset_load presetLoadExtension = {presetLoadFromLocation};

} // namespace

const void* clapPresetDiscoveryFactory(const char* factoryId)
{
    return named(factoryId, clap::presetDiscoveryFactoryId, clap::presetDiscoveryFactoryIdDraft) ? &discoveryFactory
                                                                                                 : nullptr;
}

const void* clapPresetLoadExtension(const char* extensionId)
{
    return named(extensionId, clap::extPresetLoad, clap::extPresetLoadDraft) ? &presetLoadExtension : nullptr;
}

// Main thread. The values reach the audio thread through the store at its
// next block; the host rereads them (they are not automation) and learns
// which preset is loaded, or why none is.
bool CindervaultClap::loadFactoryPreset(const char* loadKey)
{
    const clap::clap_host_preset_load* hostPresets = nullptr;
    if (host != nullptr && host->get_extension != nullptr)
    {
        hostPresets = static_cast<const clap::clap_host_preset_load*>(host->get_extension(host, clap::extPresetLoad));
        if (hostPresets == nullptr)
            hostPresets =
                static_cast<const clap::clap_host_preset_load*>(host->get_extension(host, clap::extPresetLoadDraft));
    }
    const FactoryPreset* preset = findFactoryPreset(loadKey);
    if (preset == nullptr)
    {
        if (loadKey != nullptr && hostPresets != nullptr && hostPresets->on_error != nullptr)
            hostPresets->on_error(host, clap::presetLocationPlugin, nullptr, loadKey, 0,
                                  "Cindervault has no factory preset of that name");
        return false;
    }
    applyFactoryPreset(*preset, instance.parameters);
    if (hostParams != nullptr && hostParams->rescan != nullptr) hostParams->rescan(host, clap::paramRescanValues);
    if (hostPresets != nullptr && hostPresets->loaded != nullptr)
        hostPresets->loaded(host, clap::presetLocationPlugin, nullptr, preset->name);
    return true;
}

} // namespace cindervault
