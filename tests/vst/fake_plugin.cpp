// Libraries that look like plug-ins but are not good ones, for the host
// library's load errors: an entry that returns null, an entry whose record
// lacks the magic, and a library with no entry at all.
#include "vst/abi/Vst2Abi.h"

#if !defined(FAKE_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::AudioMasterCallback)
{
#if defined(FAKE_BAD_MAGIC)
    static vst2::AEffect record{};
    record.magic = vst2::fourCharCode("Nope");
    return &record;
#else
    return nullptr;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) int notAnEntry() { return 0; }
#endif
