// The factory presets of the bundle as a lilv host uses them: lilv lists the
// plug-in's presets with their labels, a host loads each as a state (lilv's
// state API, as jalv and Ardour do) and restores it into its control ports,
// and the instance then sounds, bit for bit, as the engine at the core's
// values for that preset.
#include "lilvhost.h"
#include "plugin/presets.h"
#include "support.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace cindervault::lv2test;
using cindervault::Arithmetic;
using cindervault::FactoryPreset;
using cindervault::factoryPresets;
using cindervault::parameterCount;
using cindervault::parameterDefaults;
using cindervault::parameterInfo;
using cindervault::processBlock;

// The URID map a host hands to lilv's state functions.
class UridMap
{
public:
    UridMap() : feature{this, &UridMap::map} {}
    LV2_URID_Map* get() { return &feature; }

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*>(handle)->uris;
        const auto found = uris.find(uri);
        if (found != uris.end()) return found->second;
        const auto id = static_cast<LV2_URID>(uris.size() + 1);
        uris.emplace(uri, id);
        return id;
    }
    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map feature;
};

// The plug-in's presets by label, each with its URI, as lilv finds them.
std::map<std::string, std::string> presetsByLabel(const World& world)
{
    std::map<std::string, std::string> found;
    const Node presetClass(world.uri(LV2_PRESETS__Preset));
    const Node label(world.uri(LILV_NS_RDFS "label"));
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass.get());
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.get(), preset);
        LilvNodes* labels = lilv_world_find_nodes(world.get(), preset, label.get(), nullptr);
        const std::string text = labels != nullptr && lilv_nodes_size(labels) == 1
                                     ? lilv_node_as_string(lilv_nodes_get_first(labels))
                                     : std::string("(labels: ") + std::to_string(lilv_nodes_size(labels)) + ")";
        lilv_nodes_free(labels);
        EXPECT_TRUE(found.emplace(text, lilv_node_as_uri(preset)).second) << "two presets labelled " << text;
    }
    lilv_nodes_free(presets);
    return found;
}

TEST(Presets, LilvListsTheFactoryPresetsByName)
{
    const World world;
    ASSERT_NE(world.plugin(), nullptr);
    const std::map<std::string, std::string> listed = presetsByLabel(world);
    EXPECT_EQ(listed.size(), cindervault::factoryPresetCount);
    for (const FactoryPreset& preset : factoryPresets)
        EXPECT_EQ(listed.count(preset.name), 1u) << "no preset labelled " << preset.name;
}

// Where the host's control values go: the port of that symbol, as a float.
struct Controls
{
    float values[parameterCount];
    int written = 0;
};

void setPortValue(const char* symbol, void* userData, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto& controls = *static_cast<Controls*>(userData);
    for (int i = 0; i < parameterCount; ++i)
    {
        if (std::strcmp(symbol, parameterInfo[i].symbol) != 0) continue;
        EXPECT_EQ(size, sizeof(float)) << symbol;
        if (size != sizeof(float)) return;
        std::memcpy(&controls.values[i], value, sizeof(float));
        ++controls.written;
        return;
    }
    ADD_FAILURE() << "a value for a port that is not a control: " << symbol << " (type " << type << ")";
}

// Each preset is restored into a running instance between two runs: the
// control ports get the core's values exactly, and the output from then on is
// the engine's at those values.
TEST(Presets, EachRestoredThroughLilvStateSoundsAsTheEngineAtItsValues)
{
    const World world;
    ASSERT_NE(world.plugin(), nullptr);
    const std::map<std::string, std::string> listed = presetsByLabel(world);
    UridMap map;
    unsigned seed = 60;
    for (const FactoryPreset& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        const auto entry = listed.find(preset.name);
        ASSERT_NE(entry, listed.end());
        const Node uri(world.uri(entry->second.c_str()));
        LilvState* state = lilv_state_new_from_world(world.get(), map.get(), uri.get());
        ASSERT_NE(state, nullptr) << "lilv cannot load " << entry->second;

        std::srand(seed);
        Instance instance(world, 48000.0);
        ASSERT_TRUE(instance.valid());
        auto reference = referenceEngine(seedsAfterSrand(seed++));
        Controls controls;
        std::memcpy(controls.values, parameterDefaults, sizeof controls.values);
        for (std::uint32_t i = 0; i < parameterCount; ++i) instance.connect(4 + i, &controls.values[i]);
        instance.activate();

        std::uint64_t offset = 0;
        for (int block = 0; block < 6; ++block)
        {
            if (block == 1)
            {
                lilv_state_restore(state, instance.get(), setPortValue, &controls, 0, nullptr);
                ASSERT_EQ(controls.written, parameterCount);
                for (int i = 0; i < parameterCount; ++i)
                    ASSERT_EQ(floatBits(controls.values[i]), floatBits(preset.values[i])) << "parameter " << i;
            }
            const std::uint32_t frames = block == 0 ? 300 : 1024;
            const std::vector<float> inL = stream(frames, 0, offset), inR = stream(frames, 1, offset);
            offset += frames;
            std::vector<float> outL(frames), outR(frames), expectedL(frames), expectedR(frames);
            instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
            instance.run(frames);
            const float* values = block == 0 ? parameterDefaults : preset.values;
            float effective[parameterCount];
            std::memcpy(effective, values, sizeof effective);
            processBlock(*reference, 48000.0, effective, inL.data(), inR.data(), expectedL.data(), expectedR.data(),
                         static_cast<std::int32_t>(frames), Arithmetic::singlePrecision);
            ASSERT_TRUE(sameBits(expectedL, outL)) << "left, block " << block;
            ASSERT_TRUE(sameBits(expectedR, outR)) << "right, block " << block;
        }
        instance.deactivate();
        lilv_state_free(state);
    }
}

} // namespace
