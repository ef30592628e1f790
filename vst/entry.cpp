// The plug-in library's entry: the one function a VST 2.4 host looks up by
// name after loading the library, exported as both "VSTPluginMain" and (for
// older hosts) "main". It checks that the host answers the version query,
// creates one effect instance and hands the host its AEffect record.
// Nothing else in the library is exported.
#include "vst/sdk/AudioEffectX.h"

#if defined(_WIN32)
#include <windows.h>
#define CINDERVAULT_EXPORT
#else
#define CINDERVAULT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" CINDERVAULT_EXPORT vst2::AEffect* VST_CALL VSTPluginMain(vst2::AudioMasterCallback host)
{
    if (host == nullptr) return nullptr;
    if (host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    vst2::AudioEffect* effect = vst2::createEffectInstance(host);
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

#if defined(_WIN32)
// "main" is an alias made by the module-definition file. The load-time entry
// does no work of its own and reports success for every notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
// "main" is the same function under the older hosts' name; the assembler name
// keeps C++ from treating it as the program's main.
extern "C" CINDERVAULT_EXPORT vst2::AEffect* VST_CALL vstLegacyMain(vst2::AudioMasterCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
