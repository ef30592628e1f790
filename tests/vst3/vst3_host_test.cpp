// The VST 3 bundle as a host sees it: the built bundle (CINDERVAULT_VST3_BUNDLE,
// or the bundle of this build tree) is opened through its exported entry and
// driven only through the interfaces its factory hands out. The same source
// runs natively against the Linux module and, cross-built, under wine (or on
// Windows) against both Windows modules. Processing is compared bit for bit
// with this program's own copy of the engine, run on the same stream from the
// seeds the instance drew.
#include "engine/engine.h"
#include "plugin/presets.h"
#include "plugin/tail.h"
#include "tests/support/hostTest.h"
#include "tests/support/textCases.h"
#include "tools/vst3host/Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using cindervault::EngineState;
using cindervault::testsupport::doubleBits;
using cindervault::testsupport::floatBits;
using cindervault::testsupport::referenceEngine;
using cindervault::testsupport::Seeds;
using cindervault::vst3host::ComponentHandler;
using cindervault::vst3host::HostApplication;
using cindervault::vst3host::Instance;
using cindervault::vst3host::MemoryStream;
using cindervault::vst3host::Module;
using cindervault::vst3host::narrow;
using cindervault::vst3host::ParameterChanges;
using cindervault::vst3host::widen;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// In parameter id order: Regen, Position, DownRez, Distance, Dry/Wet. A fresh instance is expected
// to hold these, and runBlocks starts from them unless told otherwise. All five are exact in
// binary, so widening them to double loses nothing.
constexpr float defaults[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};

#ifndef CINDERVAULT_DEFAULT_BUNDLE
#define CINDERVAULT_DEFAULT_BUNDLE ""
#endif

std::string bundlePath()
{
    return cindervault::testsupport::pathFromEnvironment("CINDERVAULT_VST3_BUNDLE", CINDERVAULT_DEFAULT_BUNDLE);
}

// Returns null when the module does not open, with the loader's reason in the failure. It uses
// EXPECT because ASSERT needs a function returning void, so callers have to check the pointer
// themselves.
std::unique_ptr<Module> openModule()
{
    std::string error;
    std::unique_ptr<Module> module = Module::open(bundlePath(), error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// The expected bytes of a component state: eight bytes of tag and version, then the five floats,
// 28 bytes in all. Both the inputs to setState and the results of getState are built and compared
// with it.
std::vector<std::uint8_t> stateOf(const float (&values)[5]) { return cindervault::testsupport::savedStateOf(values); }

// One instance of the module's class, initialized as component and controller
// (as hosts do, twice on the same object) with a host context; terminated and
// released before the module closes.
class Plugin
{
public:
    // Returns null if the module or the instance cannot be made, so each test asserts the result
    // before using it. The constructor is private, which is why the object is made with new rather
    // than make_unique. A half-built object is still destroyed properly, because the destructor
    // looks for a missing instance.
    static std::unique_ptr<Plugin> load()
    {
        std::unique_ptr<Plugin> plugin(new Plugin());
        plugin->module_ = openModule();
        if (!plugin->module_) return nullptr;
        vst3::PClassInfo info{};
        EXPECT_EQ(plugin->module_->factory()->getClassInfo(0, &info), vst3::kResultOk);
        std::string error;
        plugin->instance_ = Instance::create(*plugin->module_->factory(), info.cid, error);
        EXPECT_NE(plugin->instance_, nullptr) << error;
        if (!plugin->instance_) return nullptr;
        EXPECT_EQ(plugin->component().initialize(&plugin->host_), vst3::kResultOk);
        EXPECT_EQ(plugin->controller().initialize(&plugin->host_), vst3::kResultOk);
        return plugin;
    }

    // The order matters: terminate while the interfaces are still held, release the instance, then
    // close the module that holds its code. The host context is checked last, when nothing of the
    // plug-in can still refer to it.
    ~Plugin()
    {
        // load() may have failed before there was an instance, and then there is nothing to
        // terminate.
        if (instance_)
        {
            component().terminate();
            controller().terminate();
        }
        instance_.reset();
        module_.reset();
        // The context's own reference is the one left. A higher count means the plug-in kept a
        // reference past terminate and release.
        EXPECT_EQ(host_.references(), 1u) << "the host context is released";
    }

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The accessors dereference without a check, so they are valid only on an object that load()
    // returned.
    vst3::IComponent& component() const { return instance_->component(); }
    vst3::IAudioProcessor& processor() const { return instance_->processor(); }
    vst3::IEditController& controller() const { return instance_->controller(); }
    const Instance& instance() const { return *instance_; }
    Module& module() const { return *module_; }

    // Asks the processor side for its state through a fresh stream. The tests use it to see which
    // values the processor holds, as opposed to those the controller shows.
    std::vector<std::uint8_t> componentState() const
    {
        MemoryStream stream;
        EXPECT_EQ(component().getState(&stream), vst3::kResultOk);
        return stream.bytes();
    }

    // Hands the result back without checking it, so the same helper serves states that must be
    // accepted and states that must be refused.
    vst3::tresult setComponentState(const std::vector<std::uint8_t>& bytes) const
    {
        MemoryStream stream(bytes);
        return component().setState(&stream);
    }

    // Returns the text the controller shows for a value. The buffer is filled with '#' first, so
    // characters the plug-in fails to write show up in the comparison instead of passing for an
    // empty or terminated string.
    std::string parameterText(vst3::ParamID id, double value) const
    {
        vst3::String128 text;
        std::fill(std::begin(text), std::end(text), u'#');
        EXPECT_EQ(controller().getParamStringByValue(id, value, text), vst3::kResultOk);
        return narrow(text, 128);
    }

private:
    Plugin() = default;
    // The plug-in gets a pointer to this context in initialize. It is a member declared before the
    // module and the instance, so it outlives both even when they are destroyed as members.
    HostApplication host_;
    std::unique_ptr<Module> module_;
    std::unique_ptr<Instance> instance_;
};

// ---------------------------------------------------------------------------
// The module and its factory

TEST(Module, ExportsOneFactoryWithOneClassOfCindervault)
{
    auto module = openModule();
    ASSERT_TRUE(module);
    // The loader gives a plain address, so the exported entry has to be cast to its function type
    // before it can be called.
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(module->symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    vst3::IPluginFactory* factory = module->factory();
    EXPECT_EQ(getFactory(), factory) << "the same factory on every call";
    getFactory()->release();

    vst3::PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), vst3::kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "brackenfold");
    EXPECT_EQ(factoryInfo.flags, vst3::kUnicode);
    EXPECT_EQ(factory->countClasses(), 1);

    // The class ID's four words 970169CF 698A4FA4 82E89881 7D4F9C53 in the
    // platform's byte order.
#if defined(_WIN32)
    const unsigned char classId[16] = {0xCF, 0x69, 0x01, 0x97, 0x8A, 0x69, 0xA4, 0x4F,
                                       0x82, 0xE8, 0x98, 0x81, 0x7D, 0x4F, 0x9C, 0x53};
#else
    // Here each word is stored high byte first: 970169CF becomes 97 01 69 CF. On Windows the first
    // word is reversed whole and the second in two halves, so 698A4FA4 becomes 8A 69 A4 4F. The
    // last eight bytes are the same in both layouts.
    const unsigned char classId[16] = {0x97, 0x01, 0x69, 0xCF, 0x69, 0x8A, 0x4F, 0xA4,
                                       0x82, 0xE8, 0x98, 0x81, 0x7D, 0x4F, 0x9C, 0x53};
#endif
    vst3::PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), vst3::kResultOk);
    // The ID is 16 raw bytes without a terminator, so it is compared as memory and not as a
    // string.
    EXPECT_EQ(std::memcmp(info.cid, classId, 16), 0);
    EXPECT_EQ(info.cardinality, vst3::kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Cindervault");

    void* object = nullptr;
    // The extended class info comes from a second interface of the factory. The query adds a
    // reference, which has to be released again.
    ASSERT_EQ(factory->queryInterface(vst3::iid::IPluginFactory2.bytes, &object), vst3::kResultOk);
    auto* factory2 = static_cast<vst3::IPluginFactory2*>(object);
    vst3::PClassInfo2 info2{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info2), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, classId, 16), 0);
    EXPECT_EQ(info2.cardinality, vst3::kManyInstances);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Cindervault");
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_STREQ(info2.subCategories, "Fx|Reverb");
    EXPECT_STREQ(info2.vendor, "brackenfold");
    EXPECT_STREQ(info2.version, cindervault::testsupport::expectedVersion().c_str());
    // rfind with a start of 0 can match only at the very beginning, so this is a prefix test: the
    // SDK text must start with "VST 3." and may go on in any way.
    EXPECT_EQ(std::string(info2.sdkVersion).rfind("VST 3.", 0), 0u) << info2.sdkVersion;
    factory2->release();

    for (const vst3::Uid& other : {vst3::iid::IPluginFactory3, vst3::iid::IComponent})
    {
        // The pointer starts out non-null on purpose. A refused query has to reset it, and a query
        // that merely returned an error would leave the old address behind and fail the next
        // check.
        object = &info;
        EXPECT_EQ(factory->queryInterface(other.bytes, &object), vst3::kNoInterface);
        EXPECT_EQ(object, nullptr);
    }
    // With one class, 1 is the first index past the end and -1 the one before the start.
    for (vst3::int32 index : {1, -1, 1000})
    {
        EXPECT_EQ(factory->getClassInfo(index, &info), vst3::kInvalidArgument) << index;
        EXPECT_EQ(factory2->getClassInfo2(index, &info2), vst3::kInvalidArgument) << index;
    }
}

// The bundle's moduleinfo.json, which hosts read instead of loading the
// module: the layout of the format's own tool, every fact as this module's
// factory gives it, and the class ID in the platform-neutral text of its four
// words.
TEST(Module, ModuleInfoInTheBundleIsWhatTheFactorySays)
{
    auto module = openModule();
    ASSERT_TRUE(module);
    // Opened in binary, so that line endings are compared as they are in the file and not
    // translated on Windows.
    std::ifstream file(bundlePath() + "/Contents/Resources/moduleinfo.json", std::ios::binary);
    ASSERT_TRUE(file) << "no moduleinfo.json in " << bundlePath();
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    vst3::PFactoryInfo factoryInfo{};
    ASSERT_EQ(module->factory()->getFactoryInfo(&factoryInfo), vst3::kResultOk);
    void* object = nullptr;
    ASSERT_EQ(module->factory()->queryInterface(vst3::iid::IPluginFactory2.bytes, &object), vst3::kResultOk);
    auto* factory2 = static_cast<vst3::IPluginFactory2*>(object);
    vst3::PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), vst3::kResultOk);
    // The class info has been copied into the local structure, so the interface can be released
    // before the comparison is built.
    factory2->release();

    // The ID's text, read as four words, is the factory's ID in this
    // platform's layout.
    const std::string cidKey = "\"CID\": \"";
    const std::size_t at = json.find(cidKey);
    ASSERT_NE(at, std::string::npos);
    // The 32 characters after the key are the ID's hex digits. The text is used again in the
    // expected file below, so its value has to be proved against the factory first.
    const std::string cid = json.substr(at + cidKey.size(), 32);
    std::uint32_t words[4] = {};
    // Each word takes eight digits: word 0 reads characters 0 to 7, word 1 characters 8 to 15, and
    // so on. Text that does not start with a hex digit makes stoul throw, which fails the test.
    for (int w = 0; w < 4; ++w) words[w] = static_cast<std::uint32_t>(std::stoul(cid.substr(8 * w, 8), nullptr, 16));
    // makeUid lays the four words out in the platform's byte order, so the same text has to match
    // the factory's ID on Windows and elsewhere.
    EXPECT_EQ(std::memcmp(vst3::makeUid(words[0], words[1], words[2], words[3]).bytes, info.cid, 16), 0) << cid;

    const auto flag = [&](vst3::int32 bit) { return (factoryInfo.flags & bit) != 0 ? "true" : "false"; };
    std::string subCategories;
    std::string category;
    // Splits the factory's sub-categories at '|' and gives each its own quoted line, so
    // "Fx|Reverb" becomes two entries. The terminator is handled like a separator, which writes
    // out the last entry before the loop ends.
    for (const char* c = info.subCategories;; ++c)
    {
        if (*c == '|' || *c == '\0')
        {
            subCategories += "        \"" + category + "\",\n";
            category.clear();
            if (*c == '\0') break;
        }
        else
            category += *c;
    }
    // The whole file is compared as text, so order, spacing and line breaks count as well as the
    // facts. The commas before closing brackets belong to the expected layout; a strict JSON
    // parser would not take them.
    const std::string expected =
        std::string("{\n") +                                   //
        "  \"Name\": \"Cindervault\",\n" +                     // the bundle's name
        "  \"Version\": \"" + info.version + "\",\n" +         //
        "  \"Factory Info\": {\n" +                            //
        "    \"Vendor\": \"" + factoryInfo.vendor + "\",\n" +  //
        "    \"URL\": \"" + factoryInfo.url + "\",\n" +        //
        "    \"E-Mail\": \"" + factoryInfo.email + "\",\n" +   //
        "    \"Flags\": {\n" +                                 //
        "      \"Unicode\": " + flag(vst3::kUnicode) + ",\n" + //
        "      \"Classes Discardable\": " + flag(vst3::kClassesDiscardable) + ",\n" +
        "      \"Component Non Discardable\": " + flag(vst3::kComponentNonDiscardable) + ",\n" + //
        "    },\n" +                                                                             //
        "  },\n" +                                                                               //
        "  \"Classes\": [\n" +                                                                   //
        "    {\n" +                                                                              //
        "      \"CID\": \"" + cid + "\",\n" +                                                    //
        "      \"Category\": \"" + info.category + "\",\n" +                                     //
        "      \"Name\": \"" + info.name + "\",\n" +                                             //
        "      \"Vendor\": \"" + info.vendor + "\",\n" +                                         //
        "      \"Version\": \"" + info.version + "\",\n" +                                       //
        "      \"SDKVersion\": \"" + info.sdkVersion + "\",\n" +                                 //
        "      \"Sub Categories\": [\n" + subCategories +                                        //
        "      ],\n" +                                                                           //
        "      \"Class Flags\": " + std::to_string(info.classFlags) + ",\n" +
        "      \"Cardinality\": " + std::to_string(info.cardinality) + ",\n" + "      \"Snapshots\": [\n" + //
        "      ],\n" +                                                                                      //
        "    },\n" +                                                                                        //
        "  ],\n" +                                                                                          //
        "}";
    EXPECT_EQ(json, expected);
}

// Tries every way of asking for the wrong thing first, each of which must give no object, then the
// three interfaces by which an instance can be made.
TEST(Module, CreateInstanceRefusesUnknownClassesAndInterfaces)
{
    auto module = openModule();
    ASSERT_TRUE(module);
    vst3::IPluginFactory* factory = module->factory();
    vst3::PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), vst3::kResultOk);

    char otherClass[16];
    std::memcpy(otherClass, info.cid, 16);
    // Flipping the lowest bit of the last byte gives an ID that differs from the real one in a
    // single bit, so a lookup comparing just part of the ID would wrongly accept it.
    otherClass[15] = static_cast<char>(otherClass[15] ^ 1);
    struct Case
    {
        const char* what;
        const char* cid;
        const char* iid;
    };
    // Each row has one thing wrong: the class in the first two, the interface in the other three.
    // The factory's own interface is known to the module but does not belong to the class.
    const Case cases[] = {{"another class", otherClass, vst3::iid::IComponent.bytes},
                          {"no class", nullptr, vst3::iid::IComponent.bytes},
                          {"an interface it lacks", info.cid, vst3::iid::IConnectionPoint.bytes},
                          {"the factory's interface", info.cid, vst3::iid::IPluginFactory.bytes},
                          {"no interface", info.cid, nullptr}};
    for (const Case& c : cases)
    {
        // A stale non-null address, so that the check for null below proves createInstance cleared
        // it.
        void* object = &info;
        EXPECT_EQ(factory->createInstance(c.cid, c.iid, &object), vst3::kNoInterface) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    // With nowhere to put the object the call is an invalid argument, a different answer from the
    // unknown class or interface above.
    EXPECT_EQ(factory->createInstance(info.cid, vst3::iid::IComponent.bytes, nullptr), vst3::kInvalidArgument);

    // Any of the three interfaces makes an instance with the one reference.
    for (const vst3::Uid& iid : {vst3::iid::IComponent, vst3::iid::IAudioProcessor, vst3::iid::IEditController})
    {
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(info.cid, iid.bytes, &object), vst3::kResultOk);
        // VST 3 interfaces all begin with the three methods of FUnknown, so a pointer to any of
        // them can be counted through this type.
        auto* unknown = static_cast<vst3::FUnknown*>(object);
        // The answer 2 shows that creation left exactly one reference. The two releases then go
        // down to 1 and 0, and the object must not be touched after the second.
        EXPECT_EQ(unknown->addRef(), 2u);
        EXPECT_EQ(unknown->release(), 1u);
        EXPECT_EQ(unknown->release(), 0u) << "the host's release frees the instance";
    }
}

// ---------------------------------------------------------------------------
// Interfaces, buses and the processor's answers

TEST(Interfaces, OneObjectAnswersItsSevenInterfacesAndNothingElse)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IComponent& component = plugin->component();
    for (const vst3::Uid& iid :
         {vst3::iid::FUnknown, vst3::iid::IPluginBase, vst3::iid::IComponent, vst3::iid::IAudioProcessor,
          vst3::iid::IEditController, vst3::iid::IProcessContextRequirements, vst3::iid::IUnitInfo})
    {
        void* object = nullptr;
        ASSERT_EQ(component.queryInterface(iid.bytes, &object), vst3::kResultOk);
        ASSERT_NE(object, nullptr);
        // The instance holds three references; the query makes four, and release reports the three
        // that are left. A query that forgot to add its reference would give 2 here.
        EXPECT_EQ(static_cast<vst3::FUnknown*>(object)->release(), 3u) << "component, processor, controller";
    }
    void* fromController = nullptr;
    ASSERT_EQ(plugin->controller().queryInterface(vst3::iid::IComponent.bytes, &fromController), vst3::kResultOk);
    // Comparing the addresses is enough, because the same interface asked for from either side
    // must lead to the same object.
    EXPECT_EQ(fromController, &component) << "the controller is the component";
    static_cast<vst3::FUnknown*>(fromController)->release();

    // Nothing of the process context is read, so nothing is required of it.
    void* requirements = nullptr;
    ASSERT_EQ(plugin->processor().queryInterface(vst3::iid::IProcessContextRequirements.bytes, &requirements),
              vst3::kResultOk);
    EXPECT_EQ(static_cast<vst3::IProcessContextRequirements*>(requirements)->getProcessContextRequirements(), 0u);
    static_cast<vst3::IProcessContextRequirements*>(requirements)->release();

    // An ID that belongs to no interface in this test, beside real ones the object does not offer
    // and a null ID.
    const char unknownId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The null needs its cast because the elements of a braced list must share one type for the
    // loop to deduce it.
    for (const char* iid : {vst3::iid::IConnectionPoint.bytes, vst3::iid::IPluginFactory.bytes,
                            vst3::iid::IBStream.bytes, unknownId, static_cast<const char*>(nullptr)})
    {
        void* object = &component;
        EXPECT_EQ(plugin->processor().queryInterface(iid, &object), vst3::kNoInterface);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(component.queryInterface(vst3::iid::IComponent.bytes, nullptr), vst3::kInvalidArgument);
    // Four and then three again shows that the queries above, granted or refused, left no
    // reference behind.
    EXPECT_EQ(component.addRef(), 4u);
    EXPECT_EQ(component.release(), 3u);
}

// Each direction has one audio bus at index 0. Any other index, direction or media type must be
// refused by both getBusInfo and activateBus.
TEST(Buses, OneStereoInputAndOutputAndNoEvents)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IComponent& component = plugin->component();
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kInput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kInput), 0);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kOutput), 0);
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
    {
        vst3::BusInfo bus{};
        ASSERT_EQ(component.getBusInfo(vst3::kAudio, dir, 0, bus), vst3::kResultOk);
        EXPECT_EQ(bus.mediaType, vst3::kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(narrow(bus.name, 128), dir == vst3::kInput ? "Stereo In" : "Stereo Out");
        EXPECT_EQ(bus.busType, vst3::kMain);
        EXPECT_EQ(bus.flags, vst3::kDefaultActive);
        // Switching a bus on and off are both accepted. The test processes no audio, so it does
        // not matter that the bus is left off.
        EXPECT_EQ(component.activateBus(vst3::kAudio, dir, 0, 1), vst3::kResultOk);
        EXPECT_EQ(component.activateBus(vst3::kAudio, dir, 0, 0), vst3::kResultOk);
        // 1 is the first index past the single bus, and -1 guards against a check that looks only
        // at the upper end.
        for (vst3::int32 index : {1, -1})
        {
            EXPECT_EQ(component.getBusInfo(vst3::kAudio, dir, index, bus), vst3::kInvalidArgument);
            EXPECT_EQ(component.activateBus(vst3::kAudio, dir, index, 1), vst3::kInvalidArgument);
        }
        EXPECT_EQ(component.getBusInfo(vst3::kEvent, dir, 0, bus), vst3::kInvalidArgument);
        EXPECT_EQ(component.activateBus(vst3::kEvent, dir, 0, 1), vst3::kInvalidArgument);
    }
    vst3::BusInfo bus{};
    // Direction 2 is neither input nor output.
    EXPECT_EQ(component.getBusInfo(vst3::kAudio, 2, 0, bus), vst3::kInvalidArgument);
    vst3::RoutingInfo in{}, out{};
    // These optional calls may be declined with any code, so the test asks just that the answer is
    // not OK.
    EXPECT_NE(component.getRoutingInfo(in, out), vst3::kResultOk);
    EXPECT_NE(component.setIoMode(vst3::kAdvanced), vst3::kResultOk);
    vst3::TUID controllerId{};
    EXPECT_NE(component.getControllerClassId(controllerId), vst3::kResultOk) << "no controller class of its own";
}

TEST(Buses, ArrangementsOtherThanStereoPairAreRefused)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IAudioProcessor& processor = plugin->processor();
    // Two entries, so that the row claiming two inputs has an array of that length behind it, and
    // the accepted row can use separate elements for input and output.
    vst3::SpeakerArrangement stereo[2] = {vst3::kStereo, vst3::kStereo};
    vst3::SpeakerArrangement mono[1] = {vst3::kMono};
    // One channel like mono, but a different speaker bit, so a check by arrangement and one by
    // channel count are both covered.
    vst3::SpeakerArrangement left[1] = {vst3::kSpeakerL};
    vst3::SpeakerArrangement surround[1] = {0x3F};
    struct Case
    {
        const char* what;
        vst3::SpeakerArrangement* ins;
        vst3::int32 numIns;
        vst3::SpeakerArrangement* outs;
        vst3::int32 numOuts;
        vst3::tresult result;
    };
    // The refused proposals come first and the accepted one last. After each row both buses are
    // read back, so a refusal that had already stored part of the proposal would show.
    const Case cases[] = {
        {"mono in", mono, 1, stereo, 1, vst3::kResultFalse},
        {"mono out", stereo, 1, mono, 1, vst3::kResultFalse},
        {"left only", left, 1, left, 1, vst3::kResultFalse},
        {"surround", surround, 1, surround, 1, vst3::kResultFalse},
        {"two inputs", stereo, 2, stereo, 1, vst3::kResultFalse},
        {"no input", stereo, 0, stereo, 1, vst3::kResultFalse},
        {"no output", stereo, 1, stereo, 0, vst3::kResultFalse},
        {"null arrays", nullptr, 1, nullptr, 1, vst3::kResultFalse},
        {"stereo pair", stereo, 1, stereo + 1, 1, vst3::kResultTrue},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(processor.setBusArrangements(c.ins, c.numIns, c.outs, c.numOuts), c.result) << c.what;
        for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
        {
            // Zero is not the stereo arrangement, so a call that returned OK without writing would
            // fail the next comparison.
            vst3::SpeakerArrangement arrangement = 0;
            EXPECT_EQ(processor.getBusArrangement(dir, 0, arrangement), vst3::kResultOk);
            EXPECT_EQ(arrangement, vst3::kStereo) << c.what << ": stays stereo";
        }
    }
    vst3::SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor.getBusArrangement(vst3::kInput, 1, arrangement), vst3::kInvalidArgument);
    EXPECT_EQ(processor.getBusArrangement(vst3::kOutput, -1, arrangement), vst3::kInvalidArgument);
}

TEST(Processor, SampleSizesLatencyAndTail)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IAudioProcessor& processor = plugin->processor();
    EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample32), vst3::kResultOk);
    EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample64), vst3::kResultOk);
    // 2 and -1 lie just outside the two sample size codes, 0 and 1.
    EXPECT_EQ(processor.canProcessSampleSize(2), vst3::kResultFalse);
    EXPECT_EQ(processor.canProcessSampleSize(-1), vst3::kResultFalse);
    EXPECT_EQ(processor.getLatencySamples(), 0u);

    // The tail follows Regen, DownRez and the rate; it is never "none", and
    // "infinite" where the decay runs for minutes (DownRez 0; a rate of 1 Hz).
    struct Case
    {
        float regen, downRez;
        double rate;
    };
    // The last row has to stay last: its Regen 0.5, DownRez 1 and 44100 Hz are still in force when
    // the refused setups below are checked against the tail.
    const Case cases[] = {{0.0f, 1.0f, 48000.0}, {1.0f, 1.0f, 48000.0}, {1.0f, 1.0f, 192000.0}, {0.5f, 0.5f, 48000.0},
                          {0.0f, 0.0f, 48000.0}, {0.0f, 1.0f, 1.0},     {0.5f, 1.0f, 44100.0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), c.rate, vst3::kSample32), vst3::kResultOk);
        const float state[5] = {c.regen, 0.75f, c.downRez, 0.25f, 0.5f};
        ASSERT_EQ(plugin->setComponentState(stateOf(state)), vst3::kResultOk);
        const vst3::uint32 tail = processor.getTailSamples();
        // The expected value comes from the same formula in this program. It is rounded up to
        // whole frames, so that a tail is not reported too short: 0.3 of a frame would count as 1.
        const double seconds = cindervault::tailSeconds(c.regen, c.downRez, c.rate);
        EXPECT_EQ(tail,
                  std::isinf(seconds) ? vst3::kInfiniteTail : static_cast<vst3::uint32>(std::ceil(seconds * c.rate)))
            << "Regen " << c.regen << ", DownRez " << c.downRez << " at " << c.rate << " Hz";
        EXPECT_GT(tail, vst3::kNoTail);
        // Ties the infinite answer to the two situations that should cause it, so a row cannot
        // become infinite unnoticed through the formula both sides share.
        EXPECT_EQ(tail == vst3::kInfiniteTail, c.downRez == 0.0f || c.rate == 1.0);
        ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
    }

    struct Setup
    {
        vst3::int32 sampleSize;
        double rate;
    };
    // One unknown sample size, then rates that are zero, negative or not finite. NaN needs a row
    // of its own because it fails every ordinary comparison, so a test for "rate <= 0" alone would
    // let it through.
    const Setup refused[] = {{2, 48000.0},
                             {vst3::kSample32, 0.0},
                             {vst3::kSample64, -44100.0},
                             {vst3::kSample32, nan},
                             {vst3::kSample32, inf}};
    for (const Setup& s : refused)
    {
        // The loop above left the instance inactive, the state in which a setup is allowed, so a
        // refusal here is due to the values.
        vst3::ProcessSetup setup{vst3::kRealtime, s.sampleSize, 512, s.rate};
        EXPECT_EQ(processor.setupProcessing(setup), vst3::kInvalidArgument) << s.sampleSize << " " << s.rate;
    }
    EXPECT_EQ(processor.getTailSamples(),
              static_cast<vst3::uint32>(std::ceil(cindervault::tailSeconds(0.5f, 1.0f, 44100.0) * 44100.0)))
        << "a refused setup keeps the last rate";
}

// ---------------------------------------------------------------------------
// Parameters

TEST(Parameters, FiveAutomatableParametersInTheEnginesOrderThenThePrograms)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IEditController& controller = plugin->controller();
    // The five engine parameters and, at index 5, the program change, which has its own test
    // below.
    ASSERT_EQ(controller.getParameterCount(), 6);
    const char* titles[5] = {"Regen", "Position", "DownRez", "Distance", "Dry/Wet"};
    // The short titles have at most seven characters, which is why two of them drop a letter.
    const char* shortTitles[5] = {"Regen", "Positin", "DownRez", "Distnce", "Dry/Wet"};
    const char* texts[5] = {"0.500", "0.750", "1.000", "0.250", "0.500"};
    for (vst3::int32 i = 0; i < 5; ++i)
    {
        vst3::ParameterInfo info;
        // Fills the structure with a pattern, so a field the plug-in leaves unset holds rubbish
        // and fails its check instead of passing as zero.
        std::memset(&info, 0xA5, sizeof info);
        ASSERT_EQ(controller.getParameterInfo(i, info), vst3::kResultOk);
        const auto id = static_cast<vst3::ParamID>(i);
        EXPECT_EQ(info.id, id);
        EXPECT_EQ(narrow(info.title, 128), titles[i]);
        EXPECT_EQ(narrow(info.shortTitle, 128), shortTitles[i]);
        EXPECT_EQ(narrow(info.units, 128), "");
        // A step count of 0 marks a continuous parameter in VST 3; the program list below has real
        // steps.
        EXPECT_EQ(info.stepCount, 0);
        // Compared by bits and not by ==, which would treat 0.0 and -0.0 as equal.
        EXPECT_EQ(doubleBits(info.defaultNormalizedValue), doubleBits(static_cast<double>(defaults[i])));
        EXPECT_EQ(info.unitId, 0);
        EXPECT_EQ(info.flags, vst3::kCanAutomate);
        EXPECT_EQ(doubleBits(controller.getParamNormalized(id)), doubleBits(static_cast<double>(defaults[i])));
        EXPECT_EQ(plugin->parameterText(id, controller.getParamNormalized(id)), texts[i]);
    }
    vst3::ParameterInfo info{};
    for (vst3::int32 index : {6, -1, 1000})
        EXPECT_EQ(controller.getParameterInfo(index, info), vst3::kInvalidArgument) << index;
}

TEST(Parameters, TextsAreRoundedToThreeDecimalsAndReadBack)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IEditController& controller = plugin->controller();
    // The value the plug-in would use, rounded to three decimals; read back,
    // it gives a value that shows the same text again.
    for (const cindervault::testsupport::ShownTextCase& c : cindervault::testsupport::shownTextCases)
    {
        const auto id = static_cast<vst3::ParamID>(c.index);
        EXPECT_EQ(plugin->parameterText(id, c.hostValue), c.text) << "id " << id << " value " << c.hostValue;
        // The interface takes a pointer to non-const characters, so the text is widened into a
        // string of the test's own.
        std::u16string text = widen(c.text);
        double value = -1.0;
        ASSERT_EQ(controller.getParamValueByString(id, &text[0], value), vst3::kResultOk) << c.text;
        // What has to survive is the text and not the value, since three decimals drop the rest:
        // 0.1234 shows "0.123", which reads back as about 0.123 and shows "0.123" again.
        EXPECT_EQ(plugin->parameterText(id, value), c.text) << "read back and shown again";
    }
    // Typed text need not be a display text; out of range is brought into it,
    // and what is not a finite number is refused with the value left alone.
    for (const cindervault::testsupport::TypedTextCase& t : cindervault::testsupport::typedTextCases)
    {
        std::u16string text = widen(t.text);
        // A known value inside the range, so a refused text that still wrote something, even a
        // clamped number, is noticed.
        double value = 0.25;
        EXPECT_EQ(controller.getParamValueByString(0, &text[0], value),
                  t.accepted ? vst3::kResultOk : vst3::kResultFalse)
            << '"' << t.text << '"';
        if (t.accepted)
        {
            EXPECT_EQ(plugin->parameterText(0, value), t.shown) << t.text;
        }
        else
        {
            EXPECT_EQ(value, 0.25) << t.text << ": the value is left alone";
        }
    }
    double value = 0.25;
    std::u16string number = widen("0.5");
    // A good number followed by a character outside ASCII. A conversion that dropped or cut off
    // that character would read 0.5 and accept the text.
    std::u16string accented = u"0.5\u00e9";
    EXPECT_EQ(controller.getParamValueByString(0, &accented[0], value), vst3::kResultFalse);
    vst3::String128 text{};
    // IDs and indexes part ways here: there is a sixth parameter at index 5, but its ID is 100, so
    // ID 5 is unknown.
    EXPECT_EQ(controller.getParamStringByValue(5, 0.5, text), vst3::kInvalidArgument);
    EXPECT_EQ(controller.getParamValueByString(5, &number[0], value), vst3::kInvalidArgument);
    EXPECT_EQ(controller.getParamValueByString(0, nullptr, value), vst3::kInvalidArgument);
}

TEST(Parameters, ControllerValuesAreSanitizedAndPlainIsNormalized)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IEditController& controller = plugin->controller();
    struct Case
    {
        vst3::ParamID id;
        double value;
        float stored;
    };
    // Values beyond the range, infinities included, go to the nearer end, and NaN goes to that
    // parameter's default. 0.3 is held as a float, so it reads back as the double nearest to 0.3f
    // and not as 0.3 itself.
    const Case cases[] = {
        {0, 0.3, 0.3f},        {1, 1.5, 1.0f},  {2, -0.5, 0.0f}, {3, inf, 1.0f},
        {4, nan, defaults[4]}, {0, -inf, 0.0f}, {1, 1.0, 1.0f},  {2, static_cast<double>(0.123f), 0.123f}};
    for (const Case& c : cases)
    {
        // A value out of range is corrected and accepted, not refused; an error is kept for
        // unknown IDs, as shown below.
        EXPECT_EQ(controller.setParamNormalized(c.id, c.value), vst3::kResultOk);
        EXPECT_EQ(doubleBits(controller.getParamNormalized(c.id)), doubleBits(static_cast<double>(c.stored)))
            << "id " << c.id << " value " << c.value;
    }
    EXPECT_EQ(controller.setParamNormalized(5, 0.5), vst3::kInvalidArgument);
    EXPECT_EQ(controller.setParamNormalized(vst3::kNoParamId, 0.5), vst3::kInvalidArgument);
    // getParamNormalized has no way to report an error, so an unknown ID reads as 0.
    EXPECT_EQ(controller.getParamNormalized(5), 0.0);
    // Unlike the stored values, these conversions must not pass through float: 0.1 has to come
    // back as the same double.
    for (double v : {0.0, 0.1, 0.5, static_cast<double>(0.7f), 1.0})
        for (vst3::ParamID id = 0; id < 5; ++id)
        {
            EXPECT_EQ(doubleBits(controller.normalizedParamToPlain(id, v)), doubleBits(v));
            EXPECT_EQ(doubleBits(controller.plainParamToNormalized(id, v)), doubleBits(v));
        }
    EXPECT_EQ(controller.createView("other"), nullptr) << "the editor is the only view";
    EXPECT_EQ(controller.createView(nullptr), nullptr);
    // The component still saves the defaults after all the controller calls above, which shows
    // that the two sides keep separate copies.
    EXPECT_EQ(plugin->componentState(), stateOf(defaults)) << "the controller's values are not the processor's";
}

// ---------------------------------------------------------------------------
// State

TEST(State, ComponentStateIsTheTaggedFiveValues)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    // Four tag characters, the version 1 in four bytes, low byte first, then the five floats in id
    // order, also low byte first. The bytes 00 00 40 3F, for example, are 0x3F400000, which is
    // 0.75 for Position.
    const std::vector<std::uint8_t> defaultBytes = {'C',  'V',  's',  't',  0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                                                    0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(plugin->componentState(), defaultBytes);

    const float raw[5] = {-0.25f, 1.5f, 0.3f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    // What should be left of the raw values: -0.25 becomes 0, 1.5 becomes 1, and the NaN becomes
    // the default of Distance, 0.25. The two good values pass unchanged.
    const float stored[5] = {0.0f, 1.0f, 0.3f, defaults[3], 1.0f};
    std::vector<std::uint8_t> longer = stateOf(raw);
    // Twelve more bytes after the 28 of a whole state. They must be ignored, so extra length is
    // not an error although missing length is.
    longer.resize(40, 0xEE);
    EXPECT_EQ(plugin->setComponentState(longer), vst3::kResultOk);
    EXPECT_EQ(plugin->componentState(), stateOf(stored));

    // The host hands the controller the same bytes.
    MemoryStream forController(plugin->componentState());
    EXPECT_EQ(plugin->controller().setComponentState(&forController), vst3::kResultOk);
    for (vst3::ParamID id = 0; id < 5; ++id)
        EXPECT_EQ(doubleBits(plugin->controller().getParamNormalized(id)), doubleBits(static_cast<double>(stored[id])))
            << id;

    // A stream that delivers a byte a time gives the whole state too.
    const float split[5] = {0.9f, 0.8f, 0.7f, 0.6f, 0.55f};
    MemoryStream trickle(stateOf(split));
    // With one byte per read the plug-in has to keep reading until it has everything. Trusting the
    // length of a single read would make it refuse this valid state.
    trickle.limitReads(1);
    EXPECT_EQ(plugin->component().setState(&trickle), vst3::kResultOk);
    EXPECT_EQ(plugin->componentState(), stateOf(split));

    // The controller keeps nothing of its own.
    MemoryStream controllerState;
    EXPECT_EQ(plugin->controller().getState(&controllerState), vst3::kResultOk);
    EXPECT_TRUE(controllerState.bytes().empty());
    // The input is a valid component state that differs from the one in force, so if the
    // controller passed it on, the component state below would change.
    MemoryStream controllerInput(defaultBytes);
    EXPECT_EQ(plugin->controller().setState(&controllerInput), vst3::kResultOk);
    vst3::int64 position = -1;
    controllerInput.tell(&position);
    // The position and not just the result is checked, because setState answers OK whether or not
    // it reads anything.
    EXPECT_EQ(position, 0) << "the controller reads nothing";
    EXPECT_EQ(plugin->componentState(), stateOf(split));

    EXPECT_EQ(plugin->component().setState(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(plugin->component().getState(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(plugin->controller().setComponentState(nullptr), vst3::kInvalidArgument);
}

// A short state, another plug-in's bytes, the bare five floats of the VST
// 2.4 chunk or a later layout: refused whole, by the processor and the
// controller alike.
TEST(State, AShortForeignOrUnknownStateChangesNothing)
{
    // These differ from the defaults and from the incoming values in all five places, so both a
    // partial load and a fall back to the defaults would be seen.
    const float start[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
    const float incoming[5] = {0.9f, 0.8f, 0.7f, 0.65f, 0.55f};
    const std::vector<std::uint8_t> whole = stateOf(incoming);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    // Nothing at all, a cut within the tag, the header without values, and one byte less than the
    // 28 of a whole state.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{8}, std::size_t{27}})
        cases.emplace_back(std::to_string(size) + " bytes",
                           std::vector<std::uint8_t>(whole.begin(), whole.begin() + size));
    // Skipping the eight bytes of tag and version leaves the 20 bytes of the floats.
    cases.emplace_back("the bare five floats", std::vector<std::uint8_t>(whole.begin() + 8, whole.end()));
    cases.emplace_back("another tag", whole);
    cases.back().second[0] = 'X';
    cases.emplace_back("version 2", whole);
    // Byte 4 is the low byte of the version, so the tag and the length stay correct and the
    // version alone can cause the refusal.
    cases.back().second[4] = 2;
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        // Each case gets a fresh instance, so a state wrongly taken in one case cannot spoil the
        // next.
        auto plugin = Plugin::load();
        ASSERT_TRUE(plugin);
        ASSERT_EQ(plugin->setComponentState(stateOf(start)), vst3::kResultOk);
        // The controller gets the starting values as well, because both sides are checked
        // afterwards and each holds its own copy.
        MemoryStream forController(stateOf(start));
        ASSERT_EQ(plugin->controller().setComponentState(&forController), vst3::kResultOk);

        EXPECT_EQ(plugin->setComponentState(bytes), vst3::kResultFalse);
        MemoryStream refusedForController(bytes);
        EXPECT_EQ(plugin->controller().setComponentState(&refusedForController), vst3::kResultFalse);

        EXPECT_EQ(plugin->componentState(), stateOf(start));
        for (vst3::ParamID id = 0; id < 5; ++id)
            EXPECT_EQ(doubleBits(plugin->controller().getParamNormalized(id)),
                      doubleBits(static_cast<double>(start[id])))
                << id;
    }
}

// ---------------------------------------------------------------------------
// Processing, compared with the engine in this program

// An instance created right after srand(k), and the seeds it drew.
std::unique_ptr<Plugin> loadSeeded(unsigned k, Seeds& seeds)
{
    return cindervault::testsupport::createSeeded(k, seeds, [] { return Plugin::load(); });
}

// The stream the processing tests feed, silent for every third stretch of
// 1500 frames.
double streamSample(std::uint64_t frame, int channel)
{
    return cindervault::testsupport::streamSample(frame, channel, 1500);
}

// One automation point for the plug-in. The offset may lie at or past the end of the block and the
// value out of range, since some tests send just that.
struct Change
{
    vst3::ParamID id;
    vst3::int32 offset;
    double value;
};

// A stretch of a block with the values the engine should see there.
struct Span
{
    vst3::int32 frames;
    float values[5];
};

// One call of process, described twice by hand: changes is what the plug-in is sent, spans is what
// the engine is run with. The two must tell the same story, and the frames of the spans have to
// add up to the block's frames, as runBlock asserts.
struct Block
{
    vst3::int32 sampleSize;
    vst3::int32 frames;
    double sampleRate = 44100.0; // a change deactivates, sets up and activates again
    bool inPlace = false;        // the plug-in gets its output buffers as input
    std::vector<Change> changes = {};
    // Empty: the whole block with the values in force.
    std::vector<Span> spans = {};
};

// Buffers for one block. The plug-in writes to the out vectors and the engine to the ref vectors.
// Both start at -3 everywhere, so a sample that one of them left unwritten, or wrote past the end,
// differs from the other.
template <typename Sample> struct StereoBlock
{
    // One more than the block, holding a sentinel the plug-in must not touch.
    std::vector<Sample> inL, inR, outL, outR, refL, refR;

    // The input is taken from the running frame number, so successive blocks join into one stream
    // however it is cut.
    StereoBlock(std::uint64_t frame, std::size_t n)
        : inL(n), inR(n), outL(n + 1, Sample(-3)), outR(n + 1, Sample(-3)), refL(n + 1, Sample(-3)),
          refR(n + 1, Sample(-3))
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            inL[i] = static_cast<Sample>(streamSample(frame + i, 0));
            inR[i] = static_cast<Sample>(streamSample(frame + i, 1));
        }
    }
};

// The silence flags a block's output deserves: bit c for a channel of exact
// zeros.
template <typename Sample> vst3::uint64 silenceOf(const Sample* left, const Sample* right, std::size_t frames)
{
    // -0.0 equals 0 here and counts as silent. With no frames both channels count as silent, which
    // is why runBlock does not compare the flags of an empty block.
    const auto silent = [frames](const Sample* channel)
    { return std::all_of(channel, channel + frames, [](Sample v) { return v == Sample(0); }); };
    return (silent(left) ? 1u : 0u) | (silent(right) ? 2u : 0u);
}

// Runs the engine over the spans, sends the same input and the changes to the plug-in in one call,
// then compares the flags and each sample. A failed ASSERT leaves only this function, so the
// caller has to look for a fatal failure before it goes on.
template <typename Sample>
void runBlock(Plugin& plugin, EngineState& reference, const Block& block, std::uint64_t frame,
              const std::vector<Span>& spans)
{
    const std::size_t n = static_cast<std::size_t>(block.frames);
    StereoBlock<Sample> b(frame, n);
    std::size_t done = 0;
    // One engine call for each span, each starting where the last ended. The plug-in has to give
    // the same bits from a single call that it splits itself at the change points.
    for (const Span& span : spans)
    {
        cindervault::processBlock(reference, block.sampleRate, span.values, b.inL.data() + done, b.inR.data() + done,
                                  b.refL.data() + done, b.refR.data() + done, span.frames);
        done += static_cast<std::size_t>(span.frames);
    }
    // Catches a mistake in the test's own tables: spans that are too short would leave sentinels
    // in the reference and look like a plug-in error.
    ASSERT_EQ(done, n) << "the spans cover the block";
    // The engine has already run, so overwriting the output buffers does no harm. Just n samples
    // are copied, and the sentinel after them stays.
    if (block.inPlace)
    {
        std::copy(b.inL.begin(), b.inL.end(), b.outL.begin());
        std::copy(b.inR.begin(), b.inR.end(), b.outR.begin());
    }
    ParameterChanges changes;
    for (const Change& c : block.changes) changes.add(c.id, c.offset, c.value);
    Sample* const inputs[2] = {block.inPlace ? b.outL.data() : b.inL.data(),
                               block.inPlace ? b.outR.data() : b.inR.data()};
    Sample* const outputs[2] = {b.outL.data(), b.outR.data()};
    vst3::uint64 silenceFlags = 0;
    ASSERT_EQ(cindervault::vst3host::processStereo(plugin.processor(), inputs, outputs, block.frames, &changes,
                                                   &silenceFlags),
              vst3::kResultOk);
    // A block of no frames is a flush, which leaves the flags alone.
    if (n > 0)
    {
        // The expectation comes from the engine's output, so the flags are checked independently
        // of what the plug-in wrote; the samples themselves are compared next.
        EXPECT_EQ(silenceFlags, silenceOf(b.refL.data(), b.refR.data(), n)) << "frame " << frame;
    }
    // The loop goes one past the block on purpose: the last pair compared is the sentinel, still
    // -3 on both sides if neither wrote beyond the end.
    for (std::size_t i = 0; i <= n; ++i)
    {
        // Decided at compile time, so each sample type uses its own bit pattern. Comparing bits
        // tells 0.0 from -0.0 and also lets equal NaNs match, which == would not.
        if constexpr (sizeof(Sample) == sizeof(float))
        {
            ASSERT_EQ(floatBits(b.outL[i]), floatBits(b.refL[i])) << "left frame " << frame + i;
            ASSERT_EQ(floatBits(b.outR[i]), floatBits(b.refR[i])) << "right frame " << frame + i;
        }
        else
        {
            ASSERT_EQ(doubleBits(b.outL[i]), doubleBits(b.refL[i])) << "left frame " << frame + i;
            ASSERT_EQ(doubleBits(b.outR[i]), doubleBits(b.refR[i])) << "right frame " << frame + i;
        }
    }
}

// Runs the blocks through the plug-in and through the in-process engine and
// compares every output sample bit for bit. A new rate or sample size goes
// through setProcessing(false), setActive(false), setupProcessing,
// setActive(true), setProcessing(true), as hosts make it; the activation
// clears the reverb, the noise running on.
void runBlocks(const char* name, const std::vector<Block>& blocks, unsigned seedIndex,
               const float (&start)[5] = defaults)
{
    SCOPED_TRACE(name);
    Seeds seeds{};
    auto plugin = loadSeeded(seedIndex, seeds);
    ASSERT_TRUE(plugin);
    // The engine is built from the seeds the instance drew. Without them the noise would differ
    // and no comparison by bits could hold.
    auto reference = referenceEngine(seeds);
    // The values in force, carried from block to block. A block that lists no spans runs with them
    // throughout.
    float values[5];
    std::copy(start, start + 5, values);
    ASSERT_EQ(plugin->setComponentState(stateOf(values)), vst3::kResultOk);

    std::uint64_t frame = 0;
    int blockNumber = 0;
    // No block has rate 0 or sample size -1, so the first block always goes through activation.
    // The negative size also tells that there is nothing to deactivate yet.
    double rate = 0.0;
    vst3::int32 sampleSize = -1;
    for (const Block& block : blocks)
    {
        SCOPED_TRACE("block " + std::to_string(blockNumber++));
        if (block.sampleRate != rate || block.sampleSize != sampleSize)
        {
            if (sampleSize >= 0)
            {
                ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
            }
            ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), block.sampleRate, block.sampleSize),
                      vst3::kResultOk);
            cindervault::clearEngineKeepingNoise(*reference);
            rate = block.sampleRate;
            sampleSize = block.sampleSize;
        }
        std::vector<Span> spans = block.spans;
        if (spans.empty()) spans.push_back({block.frames, {values[0], values[1], values[2], values[3], values[4]}});
        if (block.sampleSize == vst3::kSample32)
            runBlock<float>(*plugin, *reference, block, frame, spans);
        else
            runBlock<double>(*plugin, *reference, block, frame, spans);
        // An ASSERT inside runBlock returns to this loop and not out of it. Stopping here reports
        // the first difference and not one for each later block, which would start from a state
        // that is already wrong.
        if (testing::Test::HasFatalFailure()) return;
        // The last span's values stay in force. That holds for a block of no frames too: its span
        // has length 0 but still carries the changed values on to the next block.
        std::copy(spans.back().values, spans.back().values + 5, values);
        frame += static_cast<std::uint64_t>(block.frames);
    }
    ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
}

constexpr vst3::int32 S32 = vst3::kSample32;
constexpr vst3::int32 S64 = vst3::kSample64;

TEST(Processing, BlocksWithoutChangesMatchTheEngineBitForBit)
{
    for (vst3::int32 size : {S32, S64})
        for (vst3::int32 frames : {1, 7, 512})
            for (bool inPlace : {false, true})
            {
                // The single-frame case is kept to 300 blocks. The others cover nearly 9000
                // frames: 1285 blocks of 7 or 17 blocks of 512, enough to pass through silent
                // stretches of the stream as well as sounding ones.
                std::vector<Block> blocks(static_cast<std::size_t>(frames == 1 ? 300 : 9000 / frames),
                                          Block{size, frames, 48000.0, inPlace});
                const std::string name = std::string(size == S32 ? "32" : "64") + "-bit blocks of " +
                                         std::to_string(frames) + (inPlace ? ", in place" : "");
                runBlocks(name.c_str(), blocks, 11u + static_cast<unsigned>(frames));
            }
}

TEST(Processing, EachReactivationStartsCleanAcrossRatesAndSampleSizes)
{
    // The second block changes the sample size alone, the third the rate alone, the fourth both.
    // The fifth and the last keep the setup of the block before, so these run on without a new
    // activation and the reverb must carry over.
    const std::vector<Block> blocks = {{S32, 3000, 44100.0}, {S64, 2048, 44100.0}, {S64, 2048, 96000.0},
                                       {S32, 2048, 22050.0}, {S32, 512, 22050.0},  {S64, 4096, 192000.0},
                                       {S32, 1, 48000.0},    {S32, 4000, 48000.0}};
    // High Regen with DownRez 0, for which the tail is reported as infinite, so sound left over
    // from before an activation would still be there to be noticed.
    const float dark[5] = {0.95f, 0.2f, 0.0f, 0.71f, 0.8f};
    runBlocks("rate and size switches", blocks, 5, dark);
}

TEST(Processing, ChangePointsSplitTheBlockAsSeparateCallsWould)
{
    // The values in the successive stretches of the first automated block. Each array differs from
    // the one before in just the parameters changed at that point: from b to c, Position and
    // Distance.
    const float a[5] = {0.5f, 0.75f, 1.0f, 0.9f, 0.5f};
    const float b[5] = {0.2f, 0.75f, 1.0f, 0.9f, 0.1f};
    const float c[5] = {0.2f, 0.1f, 1.0f, 0.37f, 0.1f};
    const float d[5] = {0.2f, 0.6f, 1.0f, 0.37f, 0.1f};
    const float e[5] = {0.2f, 0.6f, 0.05f, 0.37f, 0.1f};
    // An array cannot be copied into the structure's array as a whole, so the five values are
    // spelled out.
    auto span = [](vst3::int32 frames, const float(&v)[5]) { return Span{frames, {v[0], v[1], v[2], v[3], v[4]}}; };
    for (vst3::int32 size : {S32, S64})
    {
        Block automated{size, 512, 48000.0};
        // Two changes at frame 100, and again two at 300, make one split each. The change at 301
        // leaves a stretch of a single frame, and the one at 511 touches just the last frame.
        automated.changes = {{3, 0, 0.9},   {0, 100, 0.2}, {4, 100, 0.1}, {3, 300, 0.37},
                             {1, 300, 0.1}, {1, 301, 0.6}, {2, 511, 0.05}};
        // 100 + 200 + 1 + 210 + 1 = 512 frames. The stretch with c covers frame 300 alone, because
        // Position moves again at 301.
        automated.spans = {span(100, a), span(200, b), span(1, c), span(210, d), span(1, e)};
        Block inPlace = automated;
        inPlace.inPlace = true;
        // The plug-in still holds the values of e at this point. Regen 0.5 at frame 0 gives f for
        // the whole first half, and Distance 0.25 at frame 256 gives g for the second.
        inPlace.changes = {{0, 0, 0.5}, {3, 256, 0.25}};
        const float f[5] = {0.5f, 0.6f, 0.05f, 0.37f, 0.1f};
        const float g[5] = {0.5f, 0.6f, 0.05f, 0.25f, 0.1f};
        inPlace.spans = {span(256, f), span(256, g)};
        // The blocks without changes in between check that the last values stay in force from one
        // call to the next.
        const std::vector<Block> blocks = {
            {size, 512, 48000.0}, automated, {size, 512, 48000.0}, inPlace, {size, 1024, 48000.0}};
        runBlocks(size == S32 ? "32-bit automation" : "64-bit automation", blocks, 21);
    }
}

// ---------------------------------------------------------------------------
// Factory programs

constexpr vst3::ParamID programId = 100;
// Counted from the preset table compiled into this program, so the module must offer the same
// list.
constexpr auto programCount = static_cast<vst3::int32>(cindervault::factoryPresetCount);

// The normalized value of a program: its index spread evenly over 0..1, first at 0 and last at 1.
// With 5 programs, index 3 would be 3 / 4 = 0.75. It divides by the count less one, so there must
// be at least two programs.
double programValue(vst3::int32 index) { return static_cast<double>(index) / static_cast<double>(programCount - 1); }

TEST(Programs, TheFactoryPresetsAreAProgramListOnTheRootUnit)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    void* object = nullptr;
    // The unit interface is a further reference to the same object, given back at the end of the
    // test.
    ASSERT_EQ(plugin->controller().queryInterface(vst3::iid::IUnitInfo.bytes, &object), vst3::kResultOk);
    auto& units = *static_cast<vst3::IUnitInfo*>(object);
    ASSERT_EQ(units.getUnitCount(), 1);
    vst3::UnitInfo unit{};
    ASSERT_EQ(units.getUnitInfo(0, unit), vst3::kResultOk);
    EXPECT_EQ(unit.id, vst3::kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, vst3::kNoParentUnitId);
    EXPECT_EQ(units.getUnitInfo(1, unit), vst3::kInvalidArgument);
    ASSERT_EQ(units.getProgramListCount(), 1);
    vst3::ProgramListInfo list{};
    ASSERT_EQ(units.getProgramListInfo(0, list), vst3::kResultOk);
    EXPECT_EQ(list.id, unit.programListId) << "the root unit names the list";
    EXPECT_EQ(narrow(list.name, 128), "Factory");
    ASSERT_EQ(list.programCount, programCount);

    // The program-change parameter, last, lists the same programs by name.
    vst3::ParameterInfo info{};
    ASSERT_EQ(plugin->controller().getParameterInfo(5, info), vst3::kResultOk);
    EXPECT_EQ(info.id, programId);
    // The mask allows other flags to be set beside these two, which must both be there.
    EXPECT_EQ(info.flags & (vst3::kIsProgramChange | vst3::kIsList), vst3::kIsProgramChange | vst3::kIsList);
    // The step count is the number of steps between the programs, one less than the programs
    // themselves.
    EXPECT_EQ(info.stepCount, programCount - 1);
    EXPECT_EQ(info.unitId, unit.id);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0) << "the default settings come first";
    for (vst3::int32 i = 0; i < programCount; ++i)
    {
        const std::string name = cindervault::factoryPresets[i].name;
        vst3::String128 text{};
        ASSERT_EQ(units.getProgramName(list.id, i, text), vst3::kResultOk);
        EXPECT_EQ(narrow(text, 128), name);
        EXPECT_EQ(plugin->parameterText(programId, programValue(i)), name);
        std::u16string typed = widen(name);
        vst3::ParamValue value = -1.0;
        ASSERT_EQ(plugin->controller().getParamValueByString(programId, typed.data(), value), vst3::kResultOk) << name;
        // Exact equality is asked for: a value even slightly off could select a neighbouring
        // program where the host rounds differently.
        EXPECT_EQ(value, programValue(i)) << name;
    }
    vst3::String128 text{};
    // The first index past the list, and then a list ID that is not the one given out.
    EXPECT_EQ(units.getProgramName(list.id, programCount, text), vst3::kInvalidArgument);
    EXPECT_EQ(units.getProgramName(list.id + 1, 0, text), vst3::kInvalidArgument);
    EXPECT_EQ(units.hasProgramPitchNames(list.id, 0), vst3::kResultFalse);
    units.release();
}

// A host applies a program from its UI thread through the controller, then
// hands the same change to the processor in its next block. The controller
// shows the values at once and hands the host, within that call, an edit
// (begin, perform, end) of each value the program changes, in id order, so
// that the host's own controls follow; it never asks for a restart (some hosts
// hold a lock across that call). A program that changes nothing, or a host
// change of a plain value, tells the host nothing.
using cindervault::vst3host::HandlerCall;

// Builds the log the handler should hold after a program change. Going from {0.5, 0.75, 1, 0.25,
// 0.5} to the same values with Distance 0.9 gives three calls, all for ID 3. The begin and end
// entries carry 0 as a value because they have none of their own.
std::vector<HandlerCall> editsOf(const float (&before)[5], const float (&after)[5])
{
    std::vector<HandlerCall> calls;
    for (vst3::ParamID id = 0; id < 5; ++id)
    {
        if (before[id] == after[id]) continue;
        calls.push_back({HandlerCall::beginEdit, id, 0.0});
        calls.push_back({HandlerCall::performEdit, id, static_cast<double>(after[id])});
        calls.push_back({HandlerCall::endEdit, id, 0.0});
    }
    return calls;
}

TEST(Programs, ChoosingOneHandsTheValuesItChangesToTheHostAsEdits)
{
    auto plugin = Plugin::load();
    ASSERT_TRUE(plugin);
    vst3::IEditController& controller = plugin->controller();
    // Narrowing to float loses nothing, since the controller stores floats and widens them when
    // asked.
    const auto shown = [&controller](float(&values)[5])
    {
        for (vst3::ParamID id = 0; id < 5; ++id) values[id] = static_cast<float>(controller.getParamNormalized(id));
    };
    // With no handler yet the values are shown all the same.
    ASSERT_EQ(controller.setParamNormalized(programId, programValue(3)), vst3::kResultOk);
    float values[5];
    shown(values);
    for (vst3::ParamID id = 0; id < 5; ++id) EXPECT_EQ(values[id], cindervault::factoryPresets[3].values[id]);

    ComponentHandler handler;
    // Installed after the first program change, so the log holds nothing of that change and the
    // loop starts from the values of program 3.
    ASSERT_EQ(controller.setComponentHandler(&handler), vst3::kResultOk);
    // Runs downwards so that it ends on program 0. The steps after the loop rely on that program
    // being the one in force.
    for (vst3::int32 i = programCount - 1; i >= 0; --i)
    {
        const cindervault::FactoryPreset& preset = cindervault::factoryPresets[i];
        SCOPED_TRACE(preset.name);
        float before[5];
        // The expected edits depend on what was shown before, so those values have to be read
        // before the program is chosen.
        shown(before);
        handler.clearLog();
        ASSERT_EQ(controller.setParamNormalized(programId, programValue(i)), vst3::kResultOk);
        EXPECT_EQ(controller.getParamNormalized(programId), programValue(i));
        shown(values);
        for (vst3::ParamID id = 0; id < 5; ++id) EXPECT_EQ(values[id], preset.values[id]);
        // Compares the whole log in order, so an extra, missing or reordered call fails as well as
        // a wrong value.
        EXPECT_EQ(handler.log(), editsOf(before, preset.values));
    }
    handler.clearLog();
    ASSERT_EQ(controller.setParamNormalized(programId, programValue(0)), vst3::kResultOk);
    EXPECT_TRUE(handler.log().empty()) << "the same program again changes nothing";

    // A tweak by the host, then the program once more: only the tweaked value returns.
    ASSERT_EQ(controller.setParamNormalized(3, 0.9), vst3::kResultOk);
    EXPECT_TRUE(handler.log().empty()) << "the host's own change is not echoed";
    ASSERT_EQ(controller.setParamNormalized(programId, programValue(0)), vst3::kResultOk);
    // Program 0 holds the default values, so the tweaked Distance goes back from 0.9 to 0.25 and
    // the other four values cause no edit.
    const std::vector<HandlerCall> tweakUndone = {{HandlerCall::beginEdit, 3, 0.0},
                                                  {HandlerCall::performEdit, 3, static_cast<double>(defaults[3])},
                                                  {HandlerCall::endEdit, 3, 0.0}};
    EXPECT_EQ(handler.log(), tweakUndone);

    EXPECT_EQ(plugin->componentState(), stateOf(defaults)) << "the processor takes programs in its blocks";
    // The handler was declared after the plug-in and is destroyed before it. Taking it out here
    // keeps the plug-in from releasing a dead object when it terminates.
    ASSERT_EQ(controller.setComponentHandler(nullptr), vst3::kResultOk);
}

// Every program through the processor: at its offset the block goes on with
// the program's values, bit for bit as the engine at those values; the five
// values are reported to the host at that offset, and the state holds them.
TEST(Programs, AProgramChangeAppliesAtItsOffsetAndIsReported)
{
    for (vst3::int32 i = 0; i < programCount; ++i)
    {
        const cindervault::FactoryPreset& preset = cindervault::factoryPresets[i];
        SCOPED_TRACE(preset.name);
        // A reference to the preset's array, which avoids copying it and keeps its length of five
        // in the type.
        const float(&v)[5] = preset.values;
        Block chosen{S32, 512, 48000.0};
        // The program arrives in the middle of the block: 200 frames still run with the defaults,
        // and the remaining 312 with the program's values.
        chosen.changes = {{programId, 200, programValue(i)}};
        chosen.spans = {{200, {defaults[0], defaults[1], defaults[2], defaults[3], defaults[4]}},
                        {312, {v[0], v[1], v[2], v[3], v[4]}}};
        // The plain block afterwards shows that the program's values hold beyond the block that
        // brought them.
        runBlocks("a program", {{S32, 300, 48000.0}, chosen, {S32, 700, 48000.0}}, 40u + static_cast<unsigned>(i));
        // runBlocks stops itself on a failure but cannot stop this test, so it is checked here.
        if (testing::Test::HasFatalFailure()) return;

        // A second instance for the report, since runBlocks gives the plug-in nowhere to write
        // output changes.
        auto plugin = Plugin::load();
        ASSERT_TRUE(plugin);
        ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32), vst3::kResultOk);
        ParameterChanges in, out;
        in.add(programId, 17, programValue(i));
        std::vector<float> silence(64, 0.0f), outL(64), outR(64);
        float* const inputs[2] = {silence.data(), silence.data()};
        float* const outputs[2] = {outL.data(), outR.data()};
        // The null stands for the silence flags, which are not wanted here; the last argument
        // collects what the plug-in reports.
        ASSERT_EQ(cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs, 64, &in, nullptr, &out),
                  vst3::kResultOk);
        // All five are reported, whether they change or not: program 0 equals the defaults of this
        // fresh instance and still gives five queues. The controller, in contrast, hands over only
        // the values that differ.
        ASSERT_EQ(out.getParameterCount(), 5);
        for (vst3::int32 q = 0; q < 5; ++q)
        {
            vst3::IParamValueQueue* queue = out.getParameterData(q);
            ASSERT_NE(queue, nullptr);
            // The queues may come in any order, so each is matched to its expected value by its
            // own ID.
            const vst3::ParamID id = queue->getParameterId();
            ASSERT_LT(id, 5u);
            ASSERT_EQ(queue->getPointCount(), 1);
            vst3::int32 offset = -1;
            vst3::ParamValue value = -1.0;
            ASSERT_EQ(queue->getPoint(0, offset, value), vst3::kResultOk);
            EXPECT_EQ(offset, 17);
            EXPECT_EQ(value, static_cast<double>(v[id])) << id;
        }
        EXPECT_EQ(plugin->componentState(), stateOf(v)) << "the state holds the values";
        ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
    }
}

TEST(Processing, ChangesOutsideTheRulesAreSanitizedOrIgnored)
{
    const float in[5] = {1.0f, 0.75f, 1.0f, 0.25f, 0.5f};
    const float later[5] = {1.0f, 0.75f, 1.0f, 0.0f, 0.5f};
    const float next[5] = {1.0f, 0.2f, 1.0f, 0.0f, 0.5f};
    const float flushed[5] = {1.0f, 0.2f, 0.3f, 0.0f, 0.5f};
    Block bad{S32, 512, 48000.0};
    // Regen 1.7 is cut to 1. Of the two Dry/Wet points at frame 0 the later one wins, and its NaN
    // means the default, 0.5. Distance -3 becomes 0 from frame 50. IDs 99 and kNoParamId are
    // ignored, and the Position points at 512 and 700 lie outside the 512 frames.
    bad.changes = {{0, 0, 1.7},   {4, 0, 0.9},  {4, 0, nan}, {3, 50, -3.0}, {99, 10, 0.3}, {vst3::kNoParamId, 20, 0.1},
                   {1, 512, 0.2}, {1, 700, 0.2}};
    // 50 + 462 = 512 frames. Position stays at 0.75 throughout, since its points do not belong to
    // this block.
    bad.spans = {{50, {in[0], in[1], in[2], in[3], in[4]}}, {462, {later[0], later[1], later[2], later[3], later[4]}}};
    // A point at or beyond the block's end holds from the next block on; a
    // block of no samples only takes its changes.
    Block after{S64, 300, 48000.0};
    // Position is now 0.2, taken from the points past the end of the last block. The change to 64
    // bits also means a new activation in between, which must not lose that value.
    after.spans = {{300, {next[0], next[1], next[2], next[3], next[4]}}};
    Block flush{S64, 0, 48000.0};
    flush.changes = {{2, 0, 0.3}};
    // The span has no frames but names the values, DownRez now 0.3, that runBlocks carries over to
    // the block after it.
    flush.spans = {{0, {flushed[0], flushed[1], flushed[2], flushed[3], flushed[4]}}};
    runBlocks("bad changes", {bad, after, flush, {S64, 700, 48000.0}}, 31);

    // A second queue for the same parameter is ignored.
    Seeds seeds{};
    auto plugin = loadSeeded(32, seeds);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32), vst3::kResultOk);
    ParameterChanges changes;
    changes.add(0, 0, 0.8);
    // A separate queue for an ID that already has one: the 0.1 must not replace the 0.8 of the
    // first queue.
    changes.addSeparateQueue(0, 0, 0.1);
    std::vector<float> silence(64, 0.0f), outL(64), outR(64);
    float* const inputs[2] = {silence.data(), silence.data()};
    float* const outputs[2] = {outL.data(), outR.data()};
    ASSERT_EQ(cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs, 64, &changes),
              vst3::kResultOk);
    const float expected[5] = {0.8f, 0.75f, 1.0f, 0.25f, 0.5f};
    EXPECT_EQ(plugin->componentState(), stateOf(expected)) << "automation is the processor's state";
}

TEST(Processing, NonFiniteInputSamplesCountAsZero)
{
    // NaN with either sign and both infinities, so a check for one kind alone is not enough.
    const double bad[] = {nan, inf, -inf, -nan};
    for (vst3::int32 size : {S32, S64})
    {
        Seeds seedsA{}, seedsB{};
        // Both instances are created from the same seed and therefore draw the same noise, which
        // makes their outputs comparable bit for bit.
        auto clean = loadSeeded(41, seedsA);
        auto dirty = loadSeeded(41, seedsB);
        ASSERT_TRUE(clean && dirty);
        for (Plugin* p : {clean.get(), dirty.get()})
            ASSERT_EQ(cindervault::vst3host::activate(p->instance(), 48000.0, size), vst3::kResultOk);
        constexpr std::size_t frames = 4096;
        std::vector<double> zeros(frames), withBad(frames);
        // The two inputs start out identical and then differ at each 97th frame: one gets a plain
        // zero where the other gets a bad value.
        for (std::size_t i = 0; i < frames; ++i) zeros[i] = withBad[i] = streamSample(i, 0);
        for (std::size_t i = 0; i < frames; i += 97)
        {
            zeros[i] = 0.0;
            // 97 leaves a remainder of 1 when divided by 4, so successive positions step through
            // all four bad values in turn.
            withBad[i] = bad[i % 4];
        }
        if (size == S32)
        {
            // Each output vector holds the left channel followed by the right, so one loop can
            // compare both.
            std::vector<float> z(zeros.begin(), zeros.end()), w(frames), outA(2 * frames), outB(2 * frames);
            // Narrowing to float keeps infinities and NaNs as they are, so the 32-bit pass gets
            // the same kinds of bad input.
            for (std::size_t i = 0; i < frames; ++i) w[i] = static_cast<float>(withBad[i]);
            float* const inA[2] = {z.data(), z.data()};
            float* const inB[2] = {w.data(), w.data()};
            float* const outsA[2] = {outA.data(), outA.data() + frames};
            float* const outsB[2] = {outB.data(), outB.data() + frames};
            ASSERT_EQ(cindervault::vst3host::processStereo(clean->processor(), inA, outsA, frames), vst3::kResultOk);
            ASSERT_EQ(cindervault::vst3host::processStereo(dirty->processor(), inB, outsB, frames), vst3::kResultOk);
            for (std::size_t i = 0; i < outA.size(); ++i) ASSERT_EQ(floatBits(outA[i]), floatBits(outB[i])) << i;
        }
        else
        {
            std::vector<double> outA(2 * frames), outB(2 * frames);
            double* const inA[2] = {zeros.data(), zeros.data()};
            double* const inB[2] = {withBad.data(), withBad.data()};
            double* const outsA[2] = {outA.data(), outA.data() + frames};
            double* const outsB[2] = {outB.data(), outB.data() + frames};
            ASSERT_EQ(cindervault::vst3host::processStereo(clean->processor(), inA, outsA, frames), vst3::kResultOk);
            ASSERT_EQ(cindervault::vst3host::processStereo(dirty->processor(), inB, outsB, frames), vst3::kResultOk);
            for (std::size_t i = 0; i < outA.size(); ++i) ASSERT_EQ(doubleBits(outA[i]), doubleBits(outB[i])) << i;
        }
    }
}

// A channel is flagged silent only when every sample of it is exactly zero.
// A fresh instance at Dry/Wet 1 gives exact zeros in 64 bits until the wet
// path's first reflection arrives, a little later on the right when only the
// left has sound: blocks across those moments must flag both channels, one,
// then none. The 32-bit output's dither floor is never flagged.
TEST(Processing, SilenceFlagsOnlyForChannelsOfExactZeros)
{
    const float wet[5] = {0.5f, 0.75f, 1.0f, 0.25f, 1.0f};
    // The block edges fall at frames 200, 253, 254, 260, 264, 274, 294, 324 and 580. The short
    // blocks in the middle are there to separate the moments at which the left and then the right
    // channel stop being silent.
    const vst3::int32 blockFrames[] = {200, 53, 1, 6, 4, 10, 20, 30, 256};
    for (vst3::int32 size : {S64, S32})
    {
        Seeds seeds{};
        auto plugin = loadSeeded(61, seeds);
        ASSERT_TRUE(plugin);
        auto reference = referenceEngine(seeds);
        ASSERT_EQ(plugin->setComponentState(stateOf(wet)), vst3::kResultOk);
        ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, size), vst3::kResultOk);
        std::vector<vst3::uint64> seen;
        std::uint64_t frame = 0;
        for (vst3::int32 frames : blockFrames)
        {
            const auto n = static_cast<std::size_t>(frames);
            std::vector<double> inL(n), inR(n, 0.0), outL(n), outR(n), refL(n), refR(n);
            // Sound goes to the left input alone; the right input stays at zero, so that the two
            // outputs do not start together.
            for (std::size_t i = 0; i < n; ++i) inL[i] = streamSample(frame + i, 0);
            // The engine runs in 64 bits in both passes, but its output is used for the expected
            // flags in the 64-bit pass only.
            cindervault::processBlock(*reference, 48000.0, wet, inL.data(), inR.data(), refL.data(), refR.data(),
                                      frames);
            vst3::uint64 flags = 0;
            vst3::uint64 expected = 0;
            if (size == S64)
            {
                double* const inputs[2] = {inL.data(), inR.data()};
                double* const outputs[2] = {outL.data(), outR.data()};
                ASSERT_EQ(
                    cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs, frames, nullptr, &flags),
                    vst3::kResultOk);
                // The expected flags come from the engine's own zeros and not from fixed frame
                // numbers, so the test does not need to know when the reflections arrive.
                expected = silenceOf(refL.data(), refR.data(), n);
            }
            else
            {
                std::vector<float> inL32(inL.begin(), inL.end()), inR32(n, 0.0f), outL32(n), outR32(n);
                float* const inputs[2] = {inL32.data(), inR32.data()};
                float* const outputs[2] = {outL32.data(), outR32.data()};
                ASSERT_EQ(
                    cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs, frames, nullptr, &flags),
                    vst3::kResultOk);
                // Looks at the samples the plug-in really wrote: with no channel of exact zeros,
                // the expected flags rightly stay at 0.
                ASSERT_EQ(silenceOf(outL32.data(), outR32.data(), n), 0u) << "the floor is not exact zeros";
            }
            EXPECT_EQ(flags, expected) << (size == S64 ? "64" : "32") << "-bit block at frame " << frame;
            seen.push_back(expected);
            frame += n;
        }
        if (size == S64)
        {
            const auto saw = [&seen](vst3::uint64 flags)
            { return std::find(seen.begin(), seen.end(), flags) != seen.end(); };
            // Guards the test itself. If the first reflections moved so that no block fell between
            // them, the flags could match in each block without the one-channel case having been
            // tried.
            EXPECT_TRUE(saw(3) && saw(2) && saw(0)) << "both silent, only the right, and neither";
        }
    }
}

// Calls the host may get wrong: each is refused or only takes its changes,
// touches no sample, and the reverb goes on as if it had not been made.
TEST(Processing, MissingBuffersAndFlushesTouchNoAudio)
{
    Seeds seeds{};
    auto plugin = loadSeeded(51, seeds);
    ASSERT_TRUE(plugin);
    auto reference = referenceEngine(seeds);
    ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32), vst3::kResultOk);

    constexpr vst3::int32 frames = 256;
    // The outputs start at -3, a value the loop below looks for to prove that no faulty call wrote
    // a sample.
    std::vector<float> inL(frames, 0.25f), inR(frames, -0.25f), outL(frames, -3.0f), outR(frames, -3.0f);
    float* inputChannels[2] = {inL.data(), inR.data()};
    float* outputChannels[2] = {outL.data(), outR.data()};
    // The left channel is valid and the right is missing, so looking at the first pointer alone
    // would not catch it.
    float* missingChannel[2] = {inL.data(), nullptr};
    enum Fault
    {
        noInputArray,
        noOutputArray,
        noChannelArray,
        nullChannel,
        oneChannel,
        unknownSampleSize,
        negativeFrames,
        noSamples,
        noInputs,
        noOutputs
    };
    struct Case
    {
        const char* what;
        Fault fault;
        bool refused;
    };
    // A call that lacks something it claims to have is refused. A call that openly has no samples,
    // no inputs or no outputs is a flush and succeeds.
    const Case cases[] = {{"inputs null", noInputArray, true},
                          {"outputs null", noOutputArray, true},
                          {"channel array null", noChannelArray, true},
                          {"a channel null", nullChannel, true},
                          {"one channel", oneChannel, true},
                          {"sample size 2", unknownSampleSize, true},
                          {"negative samples", negativeFrames, true},
                          {"0 samples", noSamples, false},
                          {"no inputs", noInputs, false},
                          {"no outputs", noOutputs, false}};
    float regen = 0.5f;
    for (const Case& c : cases)
    {
        vst3::AudioBusBuffers in{};
        vst3::AudioBusBuffers out{};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inputChannels;
        out.channelBuffers32 = outputChannels;
        // Not a value the plug-in would write for two channels, whose flags use just the lowest
        // two bits, so 7 surviving means the field was not touched.
        out.silenceFlags = 7;
        vst3::ProcessData data{};
        data.symbolicSampleSize = S32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        ParameterChanges changes;
        // Switches between 0.25 and 0.5, so each case changes the value left by the case before
        // and the state shows whether this very change was taken. After the ten cases it is back
        // at 0.5.
        regen = regen == 0.5f ? 0.25f : 0.5f;
        changes.add(0, 0, static_cast<double>(regen));
        data.inputParameterChanges = &changes;
        // The data was filled in as a valid call above; each case spoils a single field, so the
        // result can be put down to that field.
        switch (c.fault)
        {
        case noInputArray:
            data.inputs = nullptr;
            break;
        case noOutputArray:
            data.outputs = nullptr;
            break;
        case noChannelArray:
            in.channelBuffers32 = nullptr;
            break;
        case nullChannel:
            in.channelBuffers32 = missingChannel;
            break;
        case oneChannel:
            out.numChannels = 1;
            break;
        case unknownSampleSize:
            data.symbolicSampleSize = 2;
            break;
        case negativeFrames:
            data.numSamples = -5;
            break;
        case noSamples:
            data.numSamples = 0;
            break;
        case noInputs:
            data.numInputs = 0;
            break;
        case noOutputs:
            data.numOutputs = 0;
            break;
        }
        // Called directly, because the bad fields have to reach the plug-in exactly as set here.
        const vst3::tresult result = plugin->processor().process(data);
        // Which error code comes back is left open; it just must not be OK.
        if (c.refused)
            EXPECT_NE(result, vst3::kResultOk) << c.what;
        else
            EXPECT_EQ(result, vst3::kResultOk) << c.what;
        EXPECT_EQ(out.silenceFlags, 7u) << c.what;
        for (std::size_t i = 0; i < outL.size(); ++i)
            ASSERT_TRUE(outL[i] == -3.0f && outR[i] == -3.0f) << c.what << ": frame " << i << " was written";
        // Holds for refused calls as well: the parameter changes are read even when the audio
        // cannot be processed.
        const float expected[5] = {regen, 0.75f, 1.0f, 0.25f, 0.5f};
        EXPECT_EQ(plugin->componentState(), stateOf(expected)) << c.what << ": the change is taken";
    }

    // The engine has seen none of it.
    const float values[5] = {regen, 0.75f, 1.0f, 0.25f, 0.5f};
    std::vector<float> refL(frames), refR(frames);
    // The engine runs this one block from its fresh state. The plug-in can match it by bits only
    // if none of the ten calls moved its reverb or its noise forward.
    cindervault::processBlock(*reference, 48000.0, values, inL.data(), inR.data(), refL.data(), refR.data(), frames);
    float* const inputs[2] = {inL.data(), inR.data()};
    float* const outputs[2] = {outL.data(), outR.data()};
    ASSERT_EQ(cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs, frames), vst3::kResultOk);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
    {
        ASSERT_EQ(floatBits(outL[i]), floatBits(refL[i])) << i;
        ASSERT_EQ(floatBits(outR[i]), floatBits(refR[i])) << i;
    }
}

// ---------------------------------------------------------------------------
// A host's whole session, in the order a real one makes its calls

TEST(Lifecycle, AHostsSessionFromScanToRemoval)
{
    Seeds seeds{};
    auto plugin = loadSeeded(61, seeds);
    ASSERT_TRUE(plugin);
    auto reference = referenceEngine(seeds);
    vst3::IComponent& component = plugin->component();
    vst3::IAudioProcessor& processor = plugin->processor();
    vst3::IEditController& controller = plugin->controller();

    // A scan deactivates without ever activating.
    EXPECT_EQ(processor.setProcessing(0), vst3::kResultOk);
    EXPECT_EQ(component.setActive(0), vst3::kResultOk);

    ComponentHandler handler;
    EXPECT_EQ(controller.setComponentHandler(&handler), vst3::kResultOk);
    // The handler counts its own reference as 1, so 2 means the plug-in holds exactly one more.
    EXPECT_EQ(handler.references(), 2u) << "the plug-in keeps the handler";
    ComponentHandler replacement;
    // Installing another handler has to take a reference to the new one and drop the one to the
    // old.
    EXPECT_EQ(controller.setComponentHandler(&replacement), vst3::kResultOk);
    EXPECT_EQ(handler.references(), 1u) << "and lets the old one go";
    EXPECT_EQ(replacement.references(), 2u);

    // Insert: the state goes to the controller, the processor is set up.
    MemoryStream state(plugin->componentState());
    EXPECT_EQ(controller.setComponentState(&state), vst3::kResultOk);
    vst3::SpeakerArrangement stereo = vst3::kStereo;
    EXPECT_EQ(processor.setBusArrangements(&stereo, 1, &stereo, 1), vst3::kResultTrue);
    ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32, 256), vst3::kResultOk);

    // Blocks, a project load while processing, more blocks.
    constexpr std::size_t frames = 256;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames), refL(frames), refR(frames);
    // Mirrors the values the instance holds, so that the engine can be given the same ones; here
    // they are the defaults.
    float values[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (int blockNumber = 0; blockNumber < 12; ++blockNumber)
    {
        // The state is loaded without deactivating. The engine therefore just gets new values and
        // is not cleared: the reverb built up in the first six blocks has to ring on under the new
        // settings.
        if (blockNumber == 6)
        {
            const float loaded[5] = {0.8f, 0.3f, 0.6f, 0.5f, 0.7f};
            ASSERT_EQ(plugin->setComponentState(stateOf(loaded)), vst3::kResultOk);
            std::copy(loaded, loaded + 5, values);
        }
        for (std::size_t i = 0; i < frames; ++i)
        {
            // The frame number counts through all blocks, so the input is one continuous stream.
            // Both channels get the same samples.
            inL[i] = inR[i] = static_cast<float>(streamSample(static_cast<std::uint64_t>(blockNumber) * frames + i, 0));
            outL[i] = outR[i] = 0.0f;
        }
        // The engine has to read the input before it is handed over, although the copies below
        // would also protect it from being overwritten.
        cindervault::processBlock(*reference, 48000.0, values, inL.data(), inR.data(), refL.data(), refR.data(),
                                  static_cast<std::int32_t>(frames));
        // The host's buffers are the same for input and output.
        std::copy(inL.begin(), inL.end(), outL.begin());
        std::copy(inR.begin(), inR.end(), outR.begin());
        float* const channels[2] = {outL.data(), outR.data()};
        ASSERT_EQ(cindervault::vst3host::processStereo(processor, channels, channels, frames), vst3::kResultOk);
        for (std::size_t i = 0; i < frames; ++i)
        {
            ASSERT_EQ(floatBits(outL[i]), floatBits(refL[i])) << "block " << blockNumber << " frame " << i;
            ASSERT_EQ(floatBits(outR[i]), floatBits(refR[i])) << "block " << blockNumber << " frame " << i;
        }
    }
    // Neither the replaced handler nor the current one may be called while blocks are processed
    // and a state is loaded.
    EXPECT_EQ(handler.calls() + replacement.calls(), 0) << "nothing is reported to the host";

    // Removal.
    ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
    EXPECT_EQ(controller.setComponentHandler(nullptr), vst3::kResultOk);
    EXPECT_EQ(replacement.references(), 1u);
    // Installed once more so that terminate has a handler to let go of; the count of 1 after it
    // shows that it did.
    EXPECT_EQ(controller.setComponentHandler(&handler), vst3::kResultOk);
    EXPECT_EQ(component.terminate(), vst3::kResultOk);
    EXPECT_EQ(handler.references(), 1u) << "terminate releases what the plug-in kept";
    // Component and controller are one object, so this is already its second terminate. The Plugin
    // destructor will call it on both interfaces again, which has to be just as harmless.
    EXPECT_EQ(controller.terminate(), vst3::kResultOk) << "a second terminate is harmless";
}

// As a user hears it: after a loud burst and a second of tail, the host's
// re-initialisation (setActive false, then true) brings silence at the
// reverb's floor, not the old tail.
TEST(Lifecycle, AReactivatedInstanceStartsAtTheFloor)
{
    // Element 0 is the level after a re-activation, element 1 the level when the tail simply runs
    // on.
    double levels[2];
    for (bool reactivate : {true, false})
    {
        auto plugin = Plugin::load();
        ASSERT_TRUE(plugin);
        // High Regen for a long tail, and Dry/Wet at 1 so that the output is the reverb alone.
        const float longAndWet[5] = {0.9f, 0.75f, 1.0f, 0.25f, 1.0f};
        ASSERT_EQ(plugin->setComponentState(stateOf(longAndWet)), vst3::kResultOk);
        ASSERT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32), vst3::kResultOk);
        // The helper is given two functions: one that processes a block and one that it calls
        // where the re-activation belongs. It measures the same course both times, so the two
        // levels can be compared.
        levels[reactivate ? 0 : 1] = cindervault::testsupport::levelAfterReactivation(
            48000.0,
            [&](const float* inL, const float* inR, float* outL, float* outR, std::size_t frames)
            {
                // The processing call takes non-const pointers for inputs too. The output buffers
                // are separate ones, so this is not processing in place.
                float* const inputs[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
                float* const outputs[2] = {outL, outR};
                EXPECT_EQ(cindervault::vst3host::processStereo(plugin->processor(), inputs, outputs,
                                                               static_cast<vst3::int32>(frames), nullptr),
                          vst3::kResultOk);
            },
            [&]
            {
                // In the second pass nothing is done at this point, which gives the level the old
                // tail would have had.
                if (!reactivate) return;
                EXPECT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
                EXPECT_EQ(cindervault::vst3host::activate(plugin->instance(), 48000.0, S32), vst3::kResultOk);
            });
        ASSERT_EQ(cindervault::vst3host::deactivate(plugin->instance()), vst3::kResultOk);
    }
    EXPECT_LT(levels[0], -55.0) << "re-activated";
    // Gives the first check its meaning: without a tail that is clearly louder, a low level would
    // not prove that the activation cleared anything.
    EXPECT_GT(levels[1], levels[0] + 10.0) << "the tail, had it carried on";
}

TEST(Lifecycle, InstancesAreIndependent)
{
    auto first = Plugin::load();
    auto second = Plugin::load();
    ASSERT_TRUE(first && second);
    // Each of these differs from the default of its parameter, so any value leaking into the other
    // instance would be seen.
    const float values[5] = {0.9f, 0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_EQ(first->setComponentState(stateOf(values)), vst3::kResultOk);
    // The component and the controller of the first instance are both changed, because each holds
    // its own values and either could be shared by mistake.
    first->controller().setParamNormalized(0, 0.1);
    EXPECT_EQ(second->componentState(), stateOf(defaults));
    EXPECT_EQ(second->controller().getParamNormalized(0), 0.5);
}

} // namespace
