// The module's factory: one class, the effect, described from the plug-in
// core's identity (classInfo.cpp, which the bundle's moduleinfo.json is also
// written from). It is a static object that lives as long as the module; its
// reference counts are not counted.
#include "vst3/factory.h"

#include "vst3/CindervaultVst3.h"
#include "vst3/classInfo.h"

namespace cindervault
{

namespace
{

constexpr const vst3::Uid& cindervaultClassId = cindervaultClassUid;

class Factory final : public vst3::IPluginFactory2
{
public:
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override
    {
        if (obj == nullptr) return vst3::kInvalidArgument;
        // One pointer answers all three ids because IPluginFactory2 extends the other two
        // interfaces. Any other id gets null and kNoInterface.
        if (vst3::sameUid(iid, vst3::iid::FUnknown) || vst3::sameUid(iid, vst3::iid::IPluginFactory) ||
            vst3::sameUid(iid, vst3::iid::IPluginFactory2))
        {
            *obj = static_cast<vst3::IPluginFactory2*>(this);
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    // The constant 1 never reaches zero, so a host's last release destroys nothing.
    vst3::uint32 VST3_CALL addRef() override { return 1; }
    vst3::uint32 VST3_CALL release() override { return 1; }

    vst3::tresult VST3_CALL getFactoryInfo(vst3::PFactoryInfo* info) override
    {
        if (info == nullptr) return vst3::kInvalidArgument;
        describeFactory(*info);
        return vst3::kResultOk;
    }

    vst3::int32 VST3_CALL countClasses() override { return 1; }

    vst3::tresult VST3_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override
    {
        if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
        describeClass(*info);
        return vst3::kResultOk;
    }

    // Both ids are raw 16-byte values despite their string type, so they must not be read as
    // NUL-terminated text.
    vst3::tresult VST3_CALL createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override
    {
        if (obj == nullptr) return vst3::kInvalidArgument;
        *obj = nullptr;
        if (!vst3::sameUid(cid, cindervaultClassId)) return vst3::kNoInterface;
        CindervaultVst3* effect = CindervaultVst3::create();
        if (effect == nullptr) return vst3::kOutOfMemory;
        // The host keeps the reference its query added; an unknown interface
        // leaves none, and the instance goes again.
        const vst3::tresult result = effect->queryInterface(iid, obj);
        // On success the count goes from 1 at creation to 2 by the query and back to 1 here; after
        // a failed query it goes from 1 to 0.
        effect->release();
        return result;
    }

    vst3::tresult VST3_CALL getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override
    {
        if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
        describeClass(*info);
        return vst3::kResultOk;
    }
};

Factory factory;

} // namespace

// Each call returns the same object.
vst3::IPluginFactory* pluginFactory() { return &factory; }

} // namespace cindervault
