// The factory's and the class's descriptions, from the plug-in core's identity.
#include "vst3/classInfo.h"

#include "vst3/convert.h"

#include <cstring>

namespace cindervault
{

// Fills every field itself, since the factory passes the host's record straight through without
// clearing it.
void describeFactory(vst3::PFactoryInfo& info)
{
    copyText(info.vendor, identity::vendorName);
    copyText(info.url, "");
    copyText(info.email, "");
    info.flags = vst3::kUnicode;
}

void describeClass(vst3::PClassInfo& info)
{
    // Raw bytes, not text, so a zero byte must not end the copy; createInstance compares the
    // host's ID with this same constant.
    std::memcpy(info.cid, cindervaultClassUid.bytes, sizeof info.cid);
    info.cardinality = vst3::kManyInstances;
    copyText(info.category, vst3::kAudioModuleClass);
    copyText(info.name, identity::productName);
}

// Overload for getClassInfo2 and the JSON generator; fields shared with PClassInfo must stay equal
// in both.
void describeClass(vst3::PClassInfo2& info)
{
    std::memcpy(info.cid, cindervaultClassUid.bytes, sizeof info.cid);
    info.cardinality = vst3::kManyInstances;
    copyText(info.category, vst3::kAudioModuleClass);
    copyText(info.name, identity::productName);
    info.classFlags = 0;
    // The generator splits this at each bar, giving two entries, "Fx" and "Reverb".
    copyText(info.subCategories, "Fx|Reverb");
    copyText(info.vendor, identity::vendorName);
    copyText(info.version, identity::versionString);
    copyText(info.sdkVersion, vst3::kInterfaceVersionText);
}

} // namespace cindervault
