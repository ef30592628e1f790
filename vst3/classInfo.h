// What the module's factory says about itself and its one class, in the
// format's own records. The factory answers hosts with these, and the
// moduleinfo.json generator writes them into the bundle, so a host that scans
// the file sees what loading the module would tell it. Nothing here needs the
// engine: the generator is built for the build machine, whatever the target.
#pragma once

#include "plugin/identity.h"
#include "vst3/abi/Vst3Abi.h"

namespace cindervault
{

// The class ID in the platform's TUID layout.
constexpr vst3::Uid cindervaultClassUid = vst3::makeUid(identity::vst3ClassId[0], identity::vst3ClassId[1],
                                                        identity::vst3ClassId[2], identity::vst3ClassId[3]);

void describeFactory(vst3::PFactoryInfo& info);
void describeClass(vst3::PClassInfo& info);
void describeClass(vst3::PClassInfo2& info);

} // namespace cindervault
