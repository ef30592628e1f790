// The module's exports, and nothing else is visible: GetPluginFactory, and the
// platform's module entry and exit (ModuleEntry/ModuleExit on Linux, which
// hosts require; InitDll/ExitDll on Windows, which hosts call if present).
// Nothing is set up at entry, so there is nothing to clean at exit: both
// report success however often they are called.
#include "vst3/factory.h"

#if defined(_WIN32)
#define CINDERVAULT_EXPORT
#else
#define CINDERVAULT_EXPORT __attribute__((visibility("default")))
#endif

extern "C"
{

    CINDERVAULT_EXPORT vst3::IPluginFactory* VST3_CALL GetPluginFactory() { return cindervault::pluginFactory(); }

#if defined(_WIN32)
    bool InitDll() { return true; }
    bool ExitDll() { return true; }
#else
    CINDERVAULT_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) { return true; }
    CINDERVAULT_EXPORT bool ModuleExit() { return true; }
#endif
}
