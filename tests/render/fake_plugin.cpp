// Stand-ins for plug-ins that are not Cindervault: a library with no VST entry
// at all, one whose entry returns no effect (as a real one does when the host
// is too old), and a working effect of another maker with one parameter.
#if defined(FAKE_PLUGIN_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) int notAPluginEntry() { return 0; }
#elif defined(FAKE_PLUGIN_OTHER_EFFECT)
#include "vst/abi/Vst2Abi.h"

namespace
{
vst2::VstIntPtr dispatch(vst2::AEffect*, vst2::VstInt32, vst2::VstInt32, vst2::VstIntPtr, void*, float) { return 0; }
void setParameter(vst2::AEffect*, vst2::VstInt32, float) {}
float getParameter(vst2::AEffect*, vst2::VstInt32) { return 0.5f; }
void process(vst2::AEffect*, float**, float**, vst2::VstInt32) {}
vst2::AEffect effect = {vst2::kEffectMagic,        &dispatch, &process, &setParameter, &getParameter, 1, 1, 2, 2,
                        vst2::effFlagsCanReplacing};
} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::AudioMasterCallback)
{
    effect.uniqueID = vst2::fourCharCode("Othr");
    effect.processReplacing = &process;
    return &effect;
}
#else
extern "C" __attribute__((visibility("default"))) void* VSTPluginMain(void*) { return nullptr; }
#endif
