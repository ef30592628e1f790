// The plug-in library's entry: the one exported symbol, the constant record
// "clap_entry" through which a CLAP host finds the factory, the factory with
// its single plug-in, and that plug-in's descriptor. Nothing else in the
// library is exported.
#include "clap/CindervaultClap.h"
#include "clap/presets.h"
#include "plugin/identity.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#define CINDERVAULT_EXPORT // exports.def names it
#else
#define CINDERVAULT_EXPORT __attribute__((visibility("default")))
#endif

namespace
{

using namespace cindervault;

const char* const pluginFeatures[] = {"audio-effect", "reverb", "stereo", nullptr};

const clap::clap_plugin_descriptor descriptor = {
    clap::interfaceVersion,
    identity::clapId,
    identity::productName,
    identity::vendorName,
    "", // url
    "", // manual_url
    "", // support_url
    identity::versionString,
    identity::shortDescription,
    pluginFeatures,
};

std::uint32_t CLAP_ABI factoryPluginCount(const clap::clap_plugin_factory*) { return 1; }

const clap::clap_plugin_descriptor* CLAP_ABI factoryDescriptor(const clap::clap_plugin_factory*, std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

// The host pointer is kept for later; nothing of it is called here.
const clap::clap_plugin* CLAP_ABI factoryCreate(const clap::clap_plugin_factory*, const clap::clap_host* host,
                                                const char* pluginId)
{
    if (pluginId == nullptr || std::strcmp(pluginId, descriptor.id) != 0) return nullptr;
    if (host != nullptr && !clap::isCompatible(host->clapVersion)) return nullptr;
    return CindervaultClap::create(&descriptor, host);
}

const clap::clap_plugin_factory factory = {factoryPluginCount, factoryDescriptor, factoryCreate};

// The library holds no resources of its own beyond static data, so init has
// nothing to set up however often it comes, and deinit nothing to undo.
bool CLAP_ABI entryInit(const char*) { return true; }

void CLAP_ABI entryDeinit() {}

const void* CLAP_ABI entryGetFactory(const char* factoryId)
{
    if (const void* presets = clapPresetDiscoveryFactory(factoryId)) return presets;
    if (factoryId == nullptr || std::strcmp(factoryId, clap::pluginFactoryId) != 0) return nullptr;
    return &factory;
}

} // namespace

// A data object, not a function; declared extern "C" first so that the
// constant has external linkage.
extern "C" CINDERVAULT_EXPORT const clap::clap_plugin_entry clap_entry;
extern "C" CINDERVAULT_EXPORT const clap::clap_plugin_entry clap_entry = {clap::interfaceVersion, entryInit,
                                                                          entryDeinit, entryGetFactory};

#if defined(_WIN32)
// The load-time entry does no work of its own and reports success for every
// notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
