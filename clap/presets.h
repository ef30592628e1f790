// The factory presets for CLAP hosts: the preset-discovery factory, whose
// providers (one per preset, see presets.cpp) report the core's presets as
// contained in the plug-in library, and the plug-in's preset-load extension,
// which applies one by its load key (the preset's name).
#pragma once

namespace cindervault
{

// The preset-discovery factory if `factoryId` names it (the final id or the
// draft one), else null; null ids included.
const void* clapPresetDiscoveryFactory(const char* factoryId);

// The preset-load extension if `extensionId` names it (final or draft), else
// null.
const void* clapPresetLoadExtension(const char* extensionId);

} // namespace cindervault
