// The factory presets as a CLAP host finds and loads them, through the built
// plug-in file only: the preset-discovery factory is crawled with an indexer
// and a metadata receiver of this test's own, which check the rules of the
// calls as they come, and every preset found is loaded into an instance
// through the preset-load extension, after which the instance sounds, bit for
// bit, as the engine at the core's values for that preset. The same source
// runs cross-built under wine against both Windows files.
#include "engine/engine.h"
#include "plugin/presets.h"
#include "tests/support/hostTest.h"
#include "tools/claphost/ClapHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::factoryPresetCount;
using cindervault::factoryPresets;
using cindervault::parameterCount;
using cindervault::parameterDefaults;
using cindervault::claphost::Host;
using cindervault::claphost::Instance;
using cindervault::claphost::Module;
using cindervault::testsupport::sampleBits;
using cindervault::testsupport::Seeds;

// Used to create instances and, with "clap:" in front, as the plug-in id each discovered preset
// has to name.
constexpr const char* pluginId = "com.brackenfold.cindervault";

#ifndef CINDERVAULT_DEFAULT_PLUGIN
// A fallback for builds that define no path, so that loadModule compiles either way.
#define CINDERVAULT_DEFAULT_PLUGIN ""
#endif

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. It
// returns null on failure, and each test asserts the result before using it.
std::unique_ptr<Module> loadModule()
{
    std::string error;
    std::unique_ptr<Module> module = Module::load(
        cindervault::testsupport::pathFromEnvironment("CINDERVAULT_CLAP_PLUGIN", CINDERVAULT_DEFAULT_PLUGIN), error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// The entry hands out factories as untyped pointers, so the cast holds only for ids of the
// preset-discovery factory. The id is a parameter because a test also asks for the draft id and an
// unknown one, which gives null.
const clap::clap_preset_discovery_factory* discoveryFactory(const Module& module, const char* id)
{
    return static_cast<const clap::clap_preset_discovery_factory*>(module.entry().get_factory(id));
}

// Copies what a declaration said, because the plug-in's structure is only looked at during the
// call. Of the path it keeps just whether it was null.
struct Location
{
    std::uint32_t flags;
    std::string name;
    std::uint32_t kind;
    bool nullLocation;
};

// Built up over several receiver calls: begin_preset adds it with its name and key, and the calls
// that follow fill in the last one added.
struct FoundPreset
{
    std::string name;
    std::string loadKey;
    std::vector<std::string> pluginIds; // "abi:id"
    std::uint32_t flags = 0;
    std::string description;
};

// The host's side of a crawl: declarations are taken during init only, and
// everything else is counted as a fault.
struct Crawl
{
    // The two callback tables given to the plug-in. Each holds a pointer back to this object, so
    // the Crawl must stay where it is for as long as a provider can call it.
    clap::clap_preset_discovery_indexer indexer{};
    clap::clap_preset_discovery_metadata_receiver receiver{};
    // True only while run is inside a provider's init; declare_location reads it to catch a
    // declaration made at any other time.
    bool inInit = false;
    std::vector<Location> locations;
    std::vector<FoundPreset> presets;
    // Callbacks cannot stop a test from inside the plug-in's call, so they note what went wrong
    // here and the test checks the list after the crawl.
    std::vector<std::string> faults;

    // Fills both tables with lambdas that capture nothing, as only those convert to the C function
    // pointers the interface takes. They get at the object through self instead.
    Crawl()
    {
        indexer.clapVersion = clap::interfaceVersion;
        indexer.name = "cindervault test indexer";
        indexer.vendor = "brackenfold";
        indexer.url = "";
        indexer.version = "1.0.0";
        indexer.indexer_data = this;
        // The presets need no file type, so any declaration of one is recorded and answered with
        // false.
        indexer.declare_filetype =
            [](const clap::clap_preset_discovery_indexer* i, const clap::clap_preset_discovery_filetype*)
        { return self(i).fault("a file type declared: the presets are in the library"); };
        indexer.declare_location =
            [](const clap::clap_preset_discovery_indexer* i, const clap::clap_preset_discovery_location* l)
        {
            Crawl& c = self(i);
            // The order matters: the null check has to come before l->name is read, and a late
            // declaration is reported as late whatever it contains.
            if (!c.inInit) return c.fault("a location declared outside init");
            if (l == nullptr || l->name == nullptr) return c.fault("a location without a name");
            // The name is copied into a string here; nothing keeps the pointer l after the call
            // returns.
            c.locations.push_back({l->flags, l->name, l->kind, l->location == nullptr});
            return true;
        };
        indexer.declare_soundpack =
            [](const clap::clap_preset_discovery_indexer* i, const clap::clap_preset_discovery_soundpack*)
        { return self(i).fault("a sound pack declared"); };
        // Answers null to any id, so the providers have to manage without extensions from the
        // indexer.
        indexer.get_extension = [](const clap::clap_preset_discovery_indexer*, const char*) -> const void*
        { return nullptr; };

        receiver.receiver_data = this;
        // An error reported during the crawl counts as a fault. The null check is needed because
        // building a std::string from a null pointer is undefined.
        receiver.on_error =
            [](const clap::clap_preset_discovery_metadata_receiver* r, std::int32_t, const char* message)
        { self(r).fault(std::string("on_error: ") + (message != nullptr ? message : "(null)")); };
        receiver.begin_preset =
            [](const clap::clap_preset_discovery_metadata_receiver* r, const char* name, const char* loadKey)
        {
            Crawl& c = self(r);
            // A preset kept inside the plug-in has no file to take a name from, so both strings
            // have to be given. Returning false refuses the preset and nothing is added.
            if (name == nullptr || loadKey == nullptr) return c.fault("a contained preset needs a name and a key");
            // Starts with no plug-in ids, flags 0 and an empty description; the entry becomes the
            // back() that the later callbacks write to.
            c.presets.push_back({name, loadKey, {}, 0, {}});
            return true;
        };
        receiver.add_plugin_id =
            [](const clap::clap_preset_discovery_metadata_receiver* r, const clap::clap_universal_plugin_id* id)
        {
            Crawl& c = self(r);
            // The empty check comes first because back() on an empty vector is undefined; it also
            // catches an id sent before any begin_preset.
            if (c.presets.empty() || id == nullptr || id->abi == nullptr || id->id == nullptr)
            {
                c.fault("a plug-in id outside a preset, or null");
                return;
            }
            // Joins the two parts into one string that a test can compare, such as
            // "clap:com.brackenfold.cindervault".
            c.presets.back().pluginIds.push_back(std::string(id->abi) + ":" + id->id);
        };
        receiver.set_soundpack_id = [](const clap::clap_preset_discovery_metadata_receiver* r, const char*)
        { self(r).fault("a sound pack id"); };
        receiver.set_flags = [](const clap::clap_preset_discovery_metadata_receiver* r, std::uint32_t flags)
        {
            // Flags that arrive before the first preset are ignored and not counted as a fault, as
            // is a description.
            if (!self(r).presets.empty()) self(r).presets.back().flags = flags;
        };
        // Accepted and dropped, like timestamps, features and extra info below: a provider may
        // send them, and no test depends on them.
        receiver.add_creator = [](const clap::clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_description = [](const clap::clap_preset_discovery_metadata_receiver* r, const char* text)
        {
            if (!self(r).presets.empty() && text != nullptr) self(r).presets.back().description = text;
        };
        receiver.set_timestamps = [](const clap::clap_preset_discovery_metadata_receiver*, clap::clap_timestamp,
                                     clap::clap_timestamp) {};
        receiver.add_feature = [](const clap::clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.add_extra_info = [](const clap::clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    }
    // The tables hold the address of this object, so a copy's callbacks would write into the
    // original.
    Crawl(const Crawl&) = delete;
    Crawl& operator=(const Crawl&) = delete;

    // Turns the table a callback receives back into the Crawl that owns it. One overload serves
    // the indexer and the other the receiver, so every callback can use the same name.
    static Crawl& self(const clap::clap_preset_discovery_indexer* i) { return *static_cast<Crawl*>(i->indexer_data); }
    static Crawl& self(const clap::clap_preset_discovery_metadata_receiver* r)
    {
        return *static_cast<Crawl*>(r->receiver_data);
    }
    // Always returns false, so a callback can record the fault and refuse the call in one return
    // statement. Callbacks that return nothing drop the result.
    bool fault(const std::string& what)
    {
        faults.push_back(what);
        return false;
    }

    // For each provider: create, init, crawl the locations it declared,
    // destroy, as an indexer does.
    void run(const clap::clap_preset_discovery_factory& factory)
    {
        // The fatal assertions in here end only this function, not the test that called it, so the
        // tests check the number of presets afterwards before indexing them.
        const std::uint32_t count = factory.count(&factory);
        ASSERT_GT(count, 0u);
        // The index equal to count is the first one past the end and has to give null.
        EXPECT_EQ(factory.get_descriptor(&factory, count), nullptr);
        // An unknown id and a null id both have to give no provider, with the same indexer that
        // serves the real ones.
        EXPECT_EQ(factory.create(&factory, &indexer, "no such provider"), nullptr);
        EXPECT_EQ(factory.create(&factory, &indexer, nullptr), nullptr);
        for (std::uint32_t index = 0; index < count; ++index)
        {
            const clap::clap_preset_discovery_provider_descriptor* descriptor = factory.get_descriptor(&factory, index);
            ASSERT_NE(descriptor, nullptr);
            EXPECT_TRUE(clap::isCompatible(descriptor->clapVersion));
            ASSERT_NE(descriptor->id, nullptr);
            ASSERT_NE(descriptor->name, nullptr);
            // Collected in factory order, so that a test can check that no two providers share an
            // id.
            providerIds.emplace_back(descriptor->id);
            const clap::clap_preset_discovery_provider* provider = factory.create(&factory, &indexer, descriptor->id);
            ASSERT_NE(provider, nullptr);
            // Compares addresses: the provider has to point at the factory's own descriptor, and
            // an equal copy would not do.
            EXPECT_EQ(provider->desc, descriptor) << "the provider's descriptor is the factory's";
            // The locations of all providers end up in one list, so this marks where the current
            // provider's begin. With one location each, the second provider starts at 1 and is not
            // asked about the first one's.
            const std::size_t before = locations.size();
            // Raised just around init, so a location declared from create or get_metadata becomes
            // a fault.
            inInit = true;
            EXPECT_TRUE(provider->init(provider));
            inInit = false;
            for (std::size_t l = before; l < locations.size(); ++l)
                EXPECT_TRUE(provider->get_metadata(provider, locations[l].kind, nullptr, &receiver));
            // Locations of other kinds, or with a path, hold nothing of ours.
            const std::size_t found = presets.size();
            // Three refusals: a file location, the right kind but with a path, and a kind that was
            // not declared. The count of presets must stay the same too, so a provider has to
            // refuse before it calls begin_preset.
            EXPECT_FALSE(provider->get_metadata(provider, clap::presetLocationFile, "/tmp", &receiver));
            EXPECT_FALSE(provider->get_metadata(provider, clap::presetLocationPlugin, "/tmp", &receiver));
            EXPECT_FALSE(provider->get_metadata(provider, 7, nullptr, &receiver));
            EXPECT_EQ(presets.size(), found);
            // Each provider is destroyed before the next is created, so no two are alive at once
            // during a crawl.
            provider->destroy(provider);
        }
    }

    std::vector<std::string> providerIds;
};

// Every preset of the core, each in a factory location inside the plug-in
// (a provider each: see clap/presets.cpp).
TEST(PresetDiscovery, EveryPresetOfTheCoreInAFactoryLocationInsideThePlugin)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    const auto* factory = discoveryFactory(*module, clap::presetDiscoveryFactoryId);
    ASSERT_NE(factory, nullptr);
    // The draft id has to lead to the very same factory object, so hosts asking by either id see
    // the same providers.
    EXPECT_EQ(discoveryFactory(*module, clap::presetDiscoveryFactoryIdDraft), factory);
    // An id that is merely similar gets null, so ids are matched whole and not by their beginning.
    EXPECT_EQ(discoveryFactory(*module, "clap.preset-discovery-factory/1"), nullptr);

    Crawl crawl;
    crawl.run(*factory);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(crawl.faults.empty()) << crawl.faults.front();
    // One location for each preset, and the loop below holds them all to the same kind, null path
    // and flags.
    ASSERT_EQ(crawl.locations.size(), factoryPresetCount);
    for (const Location& location : crawl.locations)
    {
        EXPECT_EQ(location.kind, clap::presetLocationPlugin);
        EXPECT_TRUE(location.nullLocation) << "a location inside the plug-in has no path";
        EXPECT_EQ(location.flags, clap::presetIsFactoryContent);
    }
    // Works on a copy, because std::unique finds only neighbouring duplicates and so needs a
    // sorted list. It returns the end when nothing was repeated.
    std::vector<std::string> ids = crawl.providerIds;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "each provider has an id of its own";

    // Fatal, because the loop indexes both lists with the same i. The crawl also has to give the
    // presets in the order of the core's table.
    ASSERT_EQ(crawl.presets.size(), factoryPresetCount);
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
    {
        const FoundPreset& found = crawl.presets[i];
        SCOPED_TRACE(found.name);
        EXPECT_EQ(found.name, factoryPresets[i].name);
        // The load key is the preset's name itself, which is what from_location is given in the
        // tests below.
        EXPECT_EQ(found.loadKey, factoryPresets[i].name);
        // Compared with a list of one, so a second plug-in id, or the same one twice, would fail
        // as well.
        EXPECT_EQ(found.pluginIds, std::vector<std::string>{std::string("clap:") + pluginId});
        EXPECT_EQ(found.flags, clap::presetIsFactoryContent);
        EXPECT_EQ(found.description, factoryPresets[i].purpose);
    }
}

// The stream the tests feed, silent for every third stretch of 700 frames.
std::vector<float> stream(std::uint64_t first, std::uint32_t frames, int channel)
{
    // first is a position in the whole stream and not in the block, so consecutive blocks join up:
    // after 333 frames from 0, the next call starts at 333.
    std::vector<float> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(cindervault::testsupport::streamSample(first + i, channel, 700));
    return samples;
}

// Each preset found is loaded into a processing instance between two blocks:
// the host is told the values changed and which preset is loaded, the params
// extension shows the core's values, and from the next block the output is
// the engine's at those values.
TEST(PresetLoad, EveryPresetFoundSoundsAsTheEngineAtItsValues)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    Crawl crawl;
    crawl.run(*discoveryFactory(*module, clap::presetDiscoveryFactoryId));
    ASSERT_EQ(crawl.presets.size(), factoryPresetCount);

    // Goes up by one for each preset, so the instances do not all run on the same seed.
    unsigned seed = 70;
    for (std::size_t p = 0; p < factoryPresetCount; ++p)
    {
        const FoundPreset& found = crawl.presets[p];
        // A reference to the array with its length kept in the type, so a table of another length
        // would not compile.
        const float(&values)[parameterCount] = factoryPresets[p].values;
        SCOPED_TRACE(found.name);
        // A new host for each preset, so its lists and counts start empty and the single-entry
        // comparison below holds. It is declared before the instance, which has to go first.
        Host host;
        Seeds seeds;
        std::string error;
        // The seeds object connects the two sides: it is passed along while the instance is
        // created and then used to build the reference engine. Without matching seeds the outputs
        // could not agree bit for bit.
        auto instance = cindervault::testsupport::createSeeded(
            seed++, seeds, [&] { return Instance::create(*module, host, pluginId, error); });
        ASSERT_NE(instance, nullptr) << error;
        ASSERT_NE(instance->presetLoad(), nullptr);
        ASSERT_TRUE(instance->activate(44100.0));
        ASSERT_TRUE(instance->startProcessing());
        // One engine runs alongside the instance through all five blocks, so whatever it carries
        // from one block to the next has to develop in the same way in both.
        auto engine = cindervault::testsupport::referenceEngine(seeds);
        const clap::clap_plugin& plugin = instance->plugin();

        std::uint64_t offset = 0;
        for (int block = 0; block < 5; ++block)
        {
            // Block 0 runs on the defaults and the preset is loaded just before block 1, so blocks
            // 1 to 4 play it. That puts the load at frame 333 with processing already started.
            if (block == 1)
            {
                const int rescans = host.valueRescans();
                ASSERT_TRUE(instance->presetLoad()->from_location(&plugin, clap::presetLocationPlugin, nullptr,
                                                                  found.loadKey.c_str()));
                // A load tells the host once that values changed, however many of them did, and
                // asks for no other kind of rescan.
                EXPECT_EQ(host.valueRescans(), rescans + 1);
                EXPECT_EQ(host.otherRescans(), 0);
                // The host notes a load as kind, location and key, so a plug-in location without a
                // path gives "1:null:" followed by the key.
                EXPECT_EQ(host.presetsLoaded(), std::vector<std::string>{"1:null:" + found.loadKey});
                // Read before the next process call, so the params extension has to show the new
                // values at once and not only after a block.
                for (clap::clap_id id = 0; id < static_cast<clap::clap_id>(parameterCount); ++id)
                    EXPECT_EQ(sampleBits(instance->value(id)), sampleBits(static_cast<double>(values[id])))
                        << "parameter " << id;
            }
            const std::uint32_t frames = block == 0 ? 333 : 1024;
            std::vector<float> inL = stream(offset, frames, 0), inR = stream(offset, frames, 1);
            // Moves on only after both channels were drawn, so left and right cover the same
            // stretch of the stream.
            offset += frames;
            std::vector<float> outL(frames), outR(frames), expectedL(frames), expectedR(frames);
            const float* const inputs[2] = {inL.data(), inR.data()};
            float* const outputs[2] = {outL.data(), outR.data()};
            ASSERT_EQ(instance->process(inputs, outputs, frames), clap::processContinue);
            // Gets the same input, frame count and 44100 rate as the instance, with the defaults
            // for block 0 and the preset's values afterwards. Changing any of these on one side
            // only breaks the match.
            cindervault::processBlock(*engine, 44100.0, block == 0 ? parameterDefaults : values, inL.data(), inR.data(),
                                      expectedL.data(), expectedR.data(), static_cast<std::int32_t>(frames),
                                      cindervault::Arithmetic::singlePrecision);
            for (std::uint32_t i = 0; i < frames; ++i)
            {
                // Bits tell 0.0 from -0.0 and allow no tolerance. The check is fatal because after
                // a first difference the following frames would most likely differ too and flood
                // the report.
                ASSERT_EQ(sampleBits(outL[i]), sampleBits(expectedL[i])) << "block " << block << ", frame " << i;
                ASSERT_EQ(sampleBits(outR[i]), sampleBits(expectedR[i])) << "block " << block << ", frame " << i;
            }
        }
        EXPECT_TRUE(host.presetErrors().empty());
    }
}

// What is not one of ours changes nothing and is reported to the host as an
// error where there is a key to report; the draft id of the extension is the
// same extension.
TEST(PresetLoad, UnknownKeysAndOtherLocationsAreRefused)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    std::string error;
    auto instance = Instance::create(*module, host, pluginId, error);
    ASSERT_NE(instance, nullptr) << error;
    const clap::clap_plugin& plugin = instance->plugin();
    // Compares pointers: both ids have to return the same extension table.
    EXPECT_EQ(plugin.get_extension(&plugin, clap::extPresetLoadDraft), instance->presetLoad());
    const clap::clap_plugin_preset_load& load = *instance->presetLoad();
    // A key that would load, so the calls with a file kind or a path can fail only because of the
    // location.
    const std::string known = factoryPresets[factoryPresetCount - 1].name;
    // Keys are not adjusted before they are looked up: this one has to be refused and reported
    // exactly as it was passed.
    const std::string lower = "default";
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationPlugin, nullptr, "No Such Preset"));
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationPlugin, nullptr, lower.c_str()));
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationPlugin, nullptr, ""));
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationPlugin, nullptr, nullptr));
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationFile, "/tmp/x", known.c_str()));
    EXPECT_FALSE(load.from_location(&plugin, clap::presetLocationPlugin, "/tmp/x", known.c_str()));
    // Six calls are refused but three are reported, in the order they were made. The empty key is
    // reported with nothing after the last colon, while the null key and the two wrong locations
    // leave no entry.
    EXPECT_EQ(host.presetErrors(), (std::vector<std::string>{"1:null:No Such Preset", "1:null:" + lower, "1:null:"}));
    EXPECT_TRUE(host.presetsLoaded().empty());
    EXPECT_EQ(host.valueRescans(), 0);
    // The instance was never activated, so this also shows that refused loads leave an inactive
    // plug-in at its defaults.
    for (clap::clap_id id = 0; id < static_cast<clap::clap_id>(parameterCount); ++id)
        EXPECT_EQ(instance->value(id), static_cast<double>(parameterDefaults[id])) << "parameter " << id;

    // A host that offers no extension still gets the preset.
    Host bare(false);
    // Created on the host without extensions, so the load has to do without telling anyone. It
    // shares the module with the first instance, which is still alive.
    auto quiet = Instance::create(*module, bare, pluginId, error);
    ASSERT_NE(quiet, nullptr) << error;
    EXPECT_TRUE(
        quiet->presetLoad()->from_location(&quiet->plugin(), clap::presetLocationPlugin, nullptr, known.c_str()));
    // The values have to arrive in full even though neither a rescan nor a loaded notice can be
    // sent.
    for (clap::clap_id id = 0; id < static_cast<clap::clap_id>(parameterCount); ++id)
        EXPECT_EQ(quiet->value(id), static_cast<double>(factoryPresets[factoryPresetCount - 1].values[id]));
}

} // namespace
