// The LV2 plug-in as a lilv host sees it: the bundle of this build tree is
// discovered by lilv, the plug-in found by its URI, its description read as
// hosts read it, and its instances driven only through lilv. Processing is
// compared bit for bit with this program's own engine, run from the seeds the
// instance drew (rand seeded right before the instance is created).
#include "lilvhost.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "support.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace cindervault::lv2test;
using cindervault::Arithmetic;
using cindervault::EngineState;
using cindervault::processBlock;

constexpr float defaults[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
constexpr float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::nanf("");
constexpr const char* mitLicense = "http://opensource.org/licenses/MIT";

// The one value of a port's property, as text ("(none)" if it has none, and
// a note of how many if it has several).
std::string portValue(const World& world, const LilvPlugin* plugin, const LilvPort* port, const char* property)
{
    const Node predicate(world.uri(property));
    LilvNodes* values = lilv_port_get_value(plugin, port, predicate.get());
    std::string text = "(none)";
    if (values != nullptr && lilv_nodes_size(values) == 1) text = lilv_node_as_string(lilv_nodes_get_first(values));
    if (values != nullptr && lilv_nodes_size(values) > 1) text = std::to_string(lilv_nodes_size(values)) + " values";
    lilv_nodes_free(values);
    return text;
}

// A one-line comment a host can show as it is: not empty, no line break.
bool isOneLine(const std::string& text)
{
    return !text.empty() && text != "(none)" && text.find_first_of("\r\n") == std::string::npos;
}

// ---------------------------------------------------------------------------
// Description

TEST(Description, PluginAsHostsSeeIt)
{
    const World world;
    const LilvPlugin* plugin = world.plugin();
    ASSERT_NE(plugin, nullptr) << "no plug-in " << pluginUri << " under " << CINDERVAULT_LV2_PATH;
    EXPECT_TRUE(lilv_plugin_verify(plugin));
    // lilv returns the name as a new node that the caller owns, hence the Node around it. The
    // plug-in's URI below still belongs to the plug-in and is passed on bare.
    EXPECT_EQ(Node(lilv_plugin_get_name(plugin)).text(), "Cindervault");
    EXPECT_EQ(Node(lilv_plugin_get_author_name(plugin)).text(), "brackenfold");

    const Node type(world.uri(LILV_NS_RDF "type"));
    const Node reverb(world.uri(LV2_CORE__ReverbPlugin));
    // Asks for the exact statement that the plug-in's type is ReverbPlugin, which hosts use to
    // sort plug-ins into categories.
    EXPECT_TRUE(lilv_world_ask(world.get(), lilv_plugin_get_uri(plugin), type.get(), reverb.get()));

    const Node minor(world.uri(LV2_CORE__minorVersion)), micro(world.uri(LV2_CORE__microVersion));
    // The null object is the wildcard: lilv returns the value stored for this subject and
    // predicate. It is compared as text, so the description has to spell the number in just this
    // form.
    const Node minorValue(lilv_world_get(world.get(), lilv_plugin_get_uri(plugin), minor.get(), nullptr));
    const Node microValue(lilv_world_get(world.get(), lilv_plugin_get_uri(plugin), micro.get(), nullptr));
    EXPECT_EQ(minorValue.text(), "2000") << "version 1.0.0, an even non-zero minor version: a release";
    EXPECT_EQ(microValue.text(), "0");

    // A host has to refuse a plug-in that requires a feature it lacks, so an entry here would shut
    // hosts out. Both feature lists belong to the caller and are freed after use.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u) << "hosts such as lv2apply offer no feature";
    lilv_nodes_free(required);
    LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
    EXPECT_EQ(lilv_nodes_size(optional), 1u);
    const Node hardRT(world.uri(LV2_CORE__hardRTCapable));
    EXPECT_TRUE(lilv_nodes_contains(optional, hardRT.get()));
    lilv_nodes_free(optional);
    const Node inPlaceBroken(world.uri(LV2_CORE__inPlaceBroken));
    // Without this feature a host may pass one buffer as both input and output, which is what the
    // in-place steps of runScenario do.
    EXPECT_FALSE(lilv_plugin_has_feature(plugin, inPlaceBroken.get()));
    // UINT32_MAX is no port index; lilv returns it when the plug-in has no port that reports
    // latency.
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), UINT32_MAX);
}

TEST(Description, CommentLicenceAndProject)
{
    const World world;
    const LilvPlugin* plugin = world.plugin();
    ASSERT_NE(plugin, nullptr);
    // The plug-in's own properties through the plug-in, which loads its
    // description first (the world alone has read the manifest only).
    const auto pluginValue = [&](const char* property)
    {
        const Node predicate(world.uri(property));
        LilvNodes* values = lilv_plugin_get_value(plugin, predicate.get());
        const std::string text = values != nullptr && lilv_nodes_size(values) == 1
                                     ? lilv_node_as_string(lilv_nodes_get_first(values))
                                     : std::string("(none or several)");
        lilv_nodes_free(values);
        return text;
    };
    const std::string comment = pluginValue(LILV_NS_RDFS "comment");
    EXPECT_TRUE(isOneLine(comment)) << comment;
    EXPECT_EQ(comment, cindervault::identity::productDescription);
    EXPECT_EQ(pluginValue(LILV_NS_DOAP "license"), mitLicense);

    // The project the plug-in names is described, with the same licence.
    const Node project(lilv_plugin_get_project(plugin));
    ASSERT_NE(project.get(), nullptr) << "no lv2:project";
    const Node doapName(world.uri(LILV_NS_DOAP "name")), license(world.uri(LILV_NS_DOAP "license"));
    EXPECT_EQ(Node(lilv_world_get(world.get(), project.get(), doapName.get(), nullptr)).text(), "Cindervault");
    EXPECT_EQ(Node(lilv_world_get(world.get(), project.get(), license.get(), nullptr)).text(), mitLicense);
}

TEST(Description, PortsInOrderWithSymbolsNamesRangesAndDefaults)
{
    const World world;
    const LilvPlugin* plugin = world.plugin();
    ASSERT_NE(plugin, nullptr);
    struct Expected
    {
        const char* symbol;
        const char* name;
        const char* shortName; // "(none)": none declared
        bool audio;
        bool input;
        float defaultValue;
    };
    // The whole names where hosts have room, the 8-character ones of VST 2.4
    // and the Audio Unit as short names; symbols and indices as ever, since
    // saved sessions address the ports by them.
    const Expected ports[] = {
        {"in_left", "Left In", "(none)", true, true, 0.0f},    {"in_right", "Right In", "(none)", true, true, 0.0f},
        {"out_left", "Left Out", "(none)", true, false, 0.0f}, {"out_right", "Right Out", "(none)", true, false, 0.0f},
        {"regen", "Regen", "Regen", false, true, 0.5f},        {"position", "Position", "Positin", false, true, 0.75f},
        {"downrez", "DownRez", "DownRez", false, true, 1.0f},  {"distance", "Distance", "Distnce", false, true, 0.25f},
        {"drywet", "Dry/Wet", "Dry/Wet", false, true, 0.5f},
    };
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 9u);
    const Node audioClass(world.uri(LV2_CORE__AudioPort)), controlClass(world.uri(LV2_CORE__ControlPort));
    const Node inputClass(world.uri(LV2_CORE__InputPort)), outputClass(world.uri(LV2_CORE__OutputPort));
    for (std::uint32_t i = 0; i < 9; ++i)
    {
        const Expected& e = ports[i];
        SCOPED_TRACE(e.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port))), e.symbol);
        EXPECT_EQ(Node(lilv_port_get_name(plugin, port)).text(), e.name);
        EXPECT_EQ(lilv_port_is_a(plugin, port, audioClass.get()), e.audio);
        EXPECT_EQ(lilv_port_is_a(plugin, port, controlClass.get()), !e.audio);
        EXPECT_EQ(lilv_port_is_a(plugin, port, inputClass.get()), e.input);
        EXPECT_EQ(lilv_port_is_a(plugin, port, outputClass.get()), !e.input);
        EXPECT_EQ(portValue(world, plugin, port, LV2_CORE_PREFIX "shortName"), e.shortName);
        const std::string comment = portValue(world, plugin, port, LILV_NS_RDFS "comment");
        EXPECT_TRUE(isOneLine(comment)) << comment;
        if (e.audio) continue;
        EXPECT_EQ(comment, cindervault::parameterInfo[i - 4].description);
        // A unit, even units:coef, makes hosts mark every value ("* 0.700").
        EXPECT_EQ(portValue(world, plugin, port, LV2_UNITS__unit), "(none)") << "plain 0..1 values";
        LilvNode* def = nullptr;
        LilvNode* min = nullptr;
        LilvNode* max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        const Node defNode(def), minNode(min), maxNode(max);
        ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
        EXPECT_EQ(floatBits(lilv_node_as_float(def)), floatBits(e.defaultValue));
        EXPECT_EQ(floatBits(lilv_node_as_float(min)), floatBits(0.0f));
        EXPECT_EQ(floatBits(lilv_node_as_float(max)), floatBits(1.0f));
    }
}

// ---------------------------------------------------------------------------
// Processing, compared with the engine

struct Step
{
    std::uint32_t frames;
    bool inPlace = false;   // the output buffers are also the input buffers
    // Counts from 0 within the five controls, so control 4 is port 8. The value written stays in
    // force for the steps after it.
    int control = -1;       // this control port is written before the run when >= 0
    float value = 0.0f;     // what the host writes into it
    // Differs from value where the plug-in has to correct it: 1.5 written must reach the engine as
    // 1.0.
    float effective = 0.0f; // what the engine must get for it
};

struct Scenario
{
    const char* name;
    double sampleRate;
    // All steps run on one instance in this order, so each starts from the state the previous one
    // left.
    std::vector<Step> steps;
};

std::vector<Step> repeated(std::uint32_t frames, int count, bool inPlace = false)
{
    std::vector<Step> steps;
    // Sets just the first two fields; control stays -1, so these steps leave the controls as they
    // are.
    for (int i = 0; i < count; ++i) steps.push_back(Step{frames, inPlace});
    return steps;
}

void runScenario(const Scenario& scenario, unsigned seed)
{
    SCOPED_TRACE(scenario.name);
    const World world;
    std::srand(seed);
    Instance instance(world, scenario.sampleRate);
    ASSERT_TRUE(instance.valid());
    auto reference = referenceEngine(seedsAfterSrand(seed));

    float controls[5];
    float effective[5];
    for (int i = 0; i < 5; ++i) controls[i] = effective[i] = defaults[i];
    for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
    instance.activate();

    std::uint64_t offset = 0;
    int index = 0;
    for (const Step& run : scenario.steps)
    {
        SCOPED_TRACE("run " + std::to_string(index++));
        if (run.control >= 0)
        {
            controls[run.control] = run.value;
            effective[run.control] = run.effective;
        }
        const std::vector<float> inL = stream(run.frames, 0, offset), inR = stream(run.frames, 1, offset);
        offset += run.frames;
        std::vector<float> outL(run.frames, -3.0f), outR(run.frames, -3.0f);
        if (run.inPlace)
        {
            outL = inL;
            outR = inR;
            instance.connectAudio(outL.data(), outR.data(), outL.data(), outR.data());
        }
        else
        {
            instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        }
        instance.run(run.frames);

        std::vector<float> expectedL(run.frames), expectedR(run.frames);
        processBlock(*reference, scenario.sampleRate, effective, inL.data(), inR.data(), expectedL.data(),
                     expectedR.data(), static_cast<std::int32_t>(run.frames), Arithmetic::singlePrecision);
        ASSERT_TRUE(sameBits(expectedL, outL)) << "left";
        ASSERT_TRUE(sameBits(expectedR, outR)) << "right";
    }
    instance.deactivate();
}

TEST(Processing, BitExactAcrossBlockSizesRatesAndInPlaceBuffers)
{
    std::vector<Step> mixed;
    // The parity switches with i: for i = 0 the blocks of 512 and 300 are in place, for i = 1
    // those of 7 and 1. Over six rounds each size runs three times either way.
    for (std::uint32_t i = 0; i < 6; ++i)
        for (std::uint32_t frames : {512u, 7u, 1u, 300u}) mixed.push_back(Step{frames, (i + frames) % 2 == 0});
    const Scenario scenarios[] = {
        {"blocks of 512 at 44.1 kHz", 44100.0, repeated(512, 12)},
        {"blocks of 7 at 48 kHz", 48000.0, repeated(7, 700)},
        {"single frames at 96 kHz", 96000.0, repeated(1, 3000)},
        {"in place, blocks of 512 at 48 kHz", 48000.0, repeated(512, 10, true)},
        {"in place and not, mixed sizes at 44.1 kHz", 44100.0, mixed},
        {"an unusual rate", 22050.0, repeated(256, 10)},
    };
    unsigned seed = 21;
    // Every scenario gets its own seed, 21 to 26, and thus its own World, instance and reference.
    for (const Scenario& scenario : scenarios) runScenario(scenario, seed++);
}

// A host may write any float into a control port: outside 0..1 it counts as
// the nearest bound, not-a-number as the parameter's default.
TEST(Processing, ControlValuesOutsideTheRangeInfiniteAndNotANumber)
{
    // Before each not-a-number the control is moved off its default, so that merely keeping the
    // old value would fail. Control 2 shows why: infinity leaves it at 1.0, which is also its
    // default, so 0.1 is written first and not-a-number must then bring back 1.0.
    std::vector<Step> steps = {
        {512, false, 0, 0.9f, 0.9f},        {512, false, 4, 1.0f, 1.0f},       {512, false, 0, 1.5f, 1.0f},
        {512, false, 1, -0.25f, 0.0f},      {512, false, 2, infinity, 1.0f},   {512, false, 3, -infinity, 0.0f},
        {512, false, 4, notANumber, 0.5f},  {512, false, 0, notANumber, 0.5f}, {512, false, 1, notANumber, 0.75f},
        {512, false, 2, 0.1f, 0.1f},        {512, false, 2, notANumber, 1.0f}, {512, false, 3, 7.0f, 1.0f},
        {512, false, 3, notANumber, 0.25f}, {512, false, 2, -1e30f, 0.0f},     {512, false, 1, 0.3f, 0.3f},
        {7, false, 0, 0.0f, 0.0f},          {7, false, 4, 2.0f, 1.0f},
    };
    runScenario({"controls changed between runs", 48000.0, steps}, 5);
}

// The run count a host passes may be zero; nothing changes then, the output
// buffers included, and the next run continues as if it had not been made.
TEST(Processing, RunOfNoFramesDoesNothing)
{
    const World world;
    std::srand(3);
    Instance instance(world, 48000.0);
    ASSERT_TRUE(instance.valid());
    auto reference = referenceEngine(seedsAfterSrand(3));
    float controls[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
    const std::vector<float> inL = stream(256, 0), inR = stream(256, 1);
    std::vector<float> outL(256, -3.0f), outR(256, -3.0f);
    instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
    instance.activate();
    // Every port is connected here, so the frame count alone is what makes this run do nothing.
    instance.run(0);
    EXPECT_TRUE(sameBits(std::vector<float>(256, -3.0f), outL));
    EXPECT_TRUE(sameBits(std::vector<float>(256, -3.0f), outR));
    instance.run(256);
    std::vector<float> expectedL(256), expectedR(256);
    // The reference is not told of the empty run. Equal output therefore shows that the instance's
    // state had not moved either.
    processBlock(*reference, 48000.0, controls, inL.data(), inR.data(), expectedL.data(), expectedR.data(), 256);
    EXPECT_TRUE(sameBits(expectedL, outL));
    EXPECT_TRUE(sameBits(expectedR, outR));
}

// A port the host left unconnected (or connected to null) makes a run do
// nothing: no output is written and the engine does not advance.
TEST(Processing, UnconnectedPortMakesTheRunDoNothing)
{
    const World world;
    for (std::uint32_t missing = 0; missing < 9; ++missing)
    {
        SCOPED_TRACE("port " + std::to_string(missing) + " unconnected");
        // Each missing port gets a new instance with its own seed, 40 to 48, so one case cannot
        // affect the next.
        std::srand(40 + missing);
        Instance instance(world, 44100.0);
        ASSERT_TRUE(instance.valid());
        auto reference = referenceEngine(seedsAfterSrand(40 + missing));
        float controls[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
        const std::vector<float> inL = stream(512, 0), inR = stream(512, 1);
        std::vector<float> outL(512, -3.0f), outR(512, -3.0f);
        instance.activate();
        // First run: every port connected except one (lilv connects none of
        // them at instantiation, so the missing one is null).
        instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
        // Takes one connection back after all nine were made; missing runs over audio and control
        // ports alike.
        instance.connect(missing, nullptr);
        instance.run(512);
        EXPECT_TRUE(sameBits(std::vector<float>(512, -3.0f), outL)) << "left output written";
        EXPECT_TRUE(sameBits(std::vector<float>(512, -3.0f), outR)) << "right output written";
        // Then with every port: the engine starts where it was.
        instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        // Restores the port that was cut, whichever kind it was, so the second run has all nine.
        for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
        instance.run(512);
        std::vector<float> expectedL(512), expectedR(512);
        // The reference's first block, against the instance's second run with the same input: they
        // match only if the refused run left the engine's state alone.
        processBlock(*reference, 44100.0, controls, inL.data(), inR.data(), expectedL.data(), expectedR.data(), 512);
        EXPECT_TRUE(sameBits(expectedL, outL));
        EXPECT_TRUE(sameBits(expectedR, outR));
    }
}

// NaN and infinite input samples count as 0.0: the output is exactly the
// output of silence at those frames, and the tail is not poisoned.
TEST(Processing, NotFiniteInputSamplesGiveTheOutputOfZero)
{
    const World world;
    std::srand(9);
    Instance bad(world, 48000.0);
    // Seeding again gives both instances the same draws. Without it the second would continue the
    // sequence, and the two outputs could differ through their noise alone.
    std::srand(9);
    Instance clean(world, 48000.0);
    ASSERT_TRUE(bad.valid() && clean.valid());
    float controls[5] = {0.8f, 0.75f, 1.0f, 0.25f, 0.7f};
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        bad.connect(4 + i, &controls[i]);
        clean.connect(4 + i, &controls[i]);
    }
    bad.activate();
    clean.activate();
    // Negating a NaN flips its sign bit, so both signs of not-a-number are tried along with both
    // infinities.
    const float poison[] = {notANumber, infinity, -infinity, -notANumber};
    for (int block = 0; block < 8; ++block)
    {
        std::vector<float> badL = stream(512, 0, std::uint64_t{512} * static_cast<std::uint64_t>(block));
        std::vector<float> badR = stream(512, 1, std::uint64_t{512} * static_cast<std::uint64_t>(block));
        // Copied before the loop below, so the two inputs differ at the replaced frames and
        // nowhere else.
        std::vector<float> cleanL = badL, cleanR = badR;
        // The start moves with the block, so other frames are hit each time: 0, 37, 74 in block 0,
        // then 1, 38, 75 in block 1. As 37 leaves 1 when divided by 4, successive hits go through
        // all four bad values.
        for (std::size_t i = static_cast<std::size_t>(block); i < 512; i += 37)
        {
            badL[i] = poison[i % 4];
            // Tripling the index puts most right-channel hits on other frames than the left ones:
            // i = 37 replaces left frame 37 and right frame 111. Since 3 and 512 share no factor,
            // two hits never fall on the same right frame.
            badR[(i * 3) % 512] = poison[(i + 1) % 4];
            cleanL[i] = 0.0f;
            cleanR[(i * 3) % 512] = 0.0f;
        }
        std::vector<float> badOutL(512), badOutR(512), cleanOutL(512), cleanOutR(512);
        bad.connectAudio(badL.data(), badR.data(), badOutL.data(), badOutR.data());
        clean.connectAudio(cleanL.data(), cleanR.data(), cleanOutL.data(), cleanOutR.data());
        bad.run(512);
        clean.run(512);
        ASSERT_TRUE(sameBits(cleanOutL, badOutL)) << "block " << block;
        ASSERT_TRUE(sameBits(cleanOutR, badOutR)) << "block " << block;
        // Needed besides the comparison, because two outputs holding the same NaN would also be
        // equal by bits.
        for (float sample : badOutL) ASSERT_TRUE(std::isfinite(sample));
    }
}

// ---------------------------------------------------------------------------
// Lifecycle

// Deactivating and activating again keeps the tail and the noise states, as
// the VST build keeps them across suspend and resume.
// After deactivate and activate the plug-in starts from no history (the
// core standard's rule): the memory is cleared and the noise runs on, so the
// output is the cleared engine's, bit for bit.
TEST(Lifecycle, ActivationClearsTheHistory)
{
    const World world;
    std::srand(12);
    Instance instance(world, 44100.0);
    ASSERT_TRUE(instance.valid());
    auto reference = referenceEngine(seedsAfterSrand(12));
    float controls[5] = {0.9f, 0.75f, 1.0f, 0.25f, 1.0f};
    for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
    instance.activate();
    for (int block = 0; block < 6; ++block)
    {
        const std::vector<float> inL = block == 0 ? stream(512, 0) : std::vector<float>(512, 0.0f);
        const std::vector<float> inR = block == 0 ? stream(512, 1) : std::vector<float>(512, 0.0f);
        std::vector<float> outL(512), outR(512), expectedL(512), expectedR(512);
        instance.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        instance.run(512);
        processBlock(*reference, 44100.0, controls, inL.data(), inR.data(), expectedL.data(), expectedR.data(), 512);
        ASSERT_TRUE(sameBits(expectedL, outL)) << "block " << block;
        ASSERT_TRUE(sameBits(expectedR, outR)) << "block " << block;
        instance.deactivate();
        instance.activate();
        cindervault::clearEngineKeepingNoise(*reference);
    }
}

// As a user hears it: after a loud burst and a second of tail, a
// re-activation brings silence at the reverb's floor, not the old tail.
TEST(Lifecycle, AReactivatedInstanceStartsAtTheFloor)
{
    const World world;
    float controls[5] = {0.9f, 0.75f, 1.0f, 0.25f, 1.0f};
    double levels[2];
    for (bool reactivate : {true, false})
    {
        Instance instance(world, 48000.0);
        ASSERT_TRUE(instance.valid());
        for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
        instance.activate();
        levels[reactivate ? 0 : 1] = cindervault::testsupport::levelAfterReactivation(
            48000.0,
            [&](const float* inL, const float* inR, float* outL, float* outR, std::size_t frames)
            {
                instance.connectAudio(inL, inR, outL, outR);
                instance.run(static_cast<std::uint32_t>(frames));
            },
            [&]
            {
                if (!reactivate) return;
                instance.deactivate();
                instance.activate();
            });
        instance.deactivate();
    }
    EXPECT_LT(levels[0], -55.0) << "re-activated";
    EXPECT_GT(levels[1], levels[0] + 10.0) << "the tail, had it carried on";
}

// Two instances in one process share nothing: interleaved runs of two
// instances with different seeds, rates, controls and inputs each match their
// own engine.
TEST(Lifecycle, TwoInstancesAreIndependent)
{
    const World world;
    std::srand(31);
    Instance a(world, 44100.0);
    auto referenceA = referenceEngine(seedsAfterSrand(31));
    // Starts a new sequence, so what building the first instance and its reference took from rand
    // has no effect on this one's draws.
    std::srand(32);
    Instance b(world, 96000.0);
    auto referenceB = referenceEngine(seedsAfterSrand(32));
    ASSERT_TRUE(a.valid() && b.valid());
    float controlsA[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    float controlsB[5] = {0.95f, 0.1f, 0.4f, 0.9f, 1.0f};
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        a.connect(4 + i, &controlsA[i]);
        b.connect(4 + i, &controlsB[i]);
    }
    a.activate();
    b.activate();
    for (int block = 0; block < 8; ++block)
    {
        const auto offset = 333u * static_cast<unsigned>(block);
        const std::vector<float> inAL = stream(333, 0, offset), inAR = stream(333, 1, offset);
        // The channels are swapped and shifted so that the instances never read the same stretch:
        // A stays below frame 2664, while B starts at 5000 and 9000.
        const std::vector<float> inBL = stream(333, 1, offset + 5000), inBR = stream(333, 0, offset + 9000);
        std::vector<float> outAL(333), outAR(333), outBL(333), outBR(333);
        a.connectAudio(inAL.data(), inAR.data(), outAL.data(), outAR.data());
        b.connectAudio(inBL.data(), inBR.data(), outBL.data(), outBR.data());
        // Each instance runs between two runs of the other, so state common to both would be
        // altered by the time it is used again. The references below are separate objects, which
        // makes their order irrelevant.
        b.run(333);
        a.run(333);
        std::vector<float> expAL(333), expAR(333), expBL(333), expBR(333);
        processBlock(*referenceA, 44100.0, controlsA, inAL.data(), inAR.data(), expAL.data(), expAR.data(), 333);
        processBlock(*referenceB, 96000.0, controlsB, inBL.data(), inBR.data(), expBL.data(), expBR.data(), 333);
        ASSERT_TRUE(sameBits(expAL, outAL) && sameBits(expAR, outAR)) << "instance A, block " << block;
        ASSERT_TRUE(sameBits(expBL, outBL) && sameBits(expBR, outBR)) << "instance B, block " << block;
    }
}

} // namespace
