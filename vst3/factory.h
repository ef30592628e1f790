// The module's one factory object, which GetPluginFactory hands out.
#pragma once

#include "vst3/abi/Vst3Abi.h"

namespace cindervault
{

vst3::IPluginFactory* pluginFactory();

} // namespace cindervault
