// The CLAP plug-in as a host sees it: the built file is loaded by name
// (CINDERVAULT_CLAP_PLUGIN, or the plug-in of this build tree), entered through
// its exported clap_entry record and driven only through the interface's
// records. The same source runs natively against the Linux file and,
// cross-built, under wine (or on Windows) against both Windows files.
// Processing is compared bit for bit with this program's own copy of the
// engine, run on the same stream from the seeds the instance drew.
#include "engine/engine.h"
#include "plugin/tail.h"
#include "tests/support/hostTest.h"
#include "tests/support/textCases.h"
#include "tools/claphost/ClapHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::EngineState;
using cindervault::parameterCount;
using cindervault::parameterDefaults;
using cindervault::claphost::EventList;
using cindervault::claphost::Host;
using cindervault::claphost::Instance;
using cindervault::claphost::Module;
using cindervault::claphost::StreamBehaviour;
using cindervault::testsupport::referenceEngine;
using cindervault::testsupport::sampleBits;
using cindervault::testsupport::Seeds;

// This id creates the instances and is compared with the descriptor's id, so a changed id makes
// both checks fail.
constexpr const char* pluginId = "com.brackenfold.cindervault";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

#ifndef CINDERVAULT_DEFAULT_PLUGIN
#define CINDERVAULT_DEFAULT_PLUGIN ""
#endif

// The environment variable's name is passed together with the path set at build time, so the same
// test program can be pointed at another plug-in file without a rebuild.
std::string pluginPath()
{
    return cindervault::testsupport::pathFromEnvironment("CINDERVAULT_CLAP_PLUGIN", CINDERVAULT_DEFAULT_PLUGIN);
}

// Returns null after recording a failure. EXPECT is used because the ASSERT macros return without
// a value and so cannot stand in a function with a result; callers must therefore test the pointer
// themselves.
std::unique_ptr<Module> loadModule()
{
    std::string error;
    std::unique_ptr<Module> module = Module::load(pluginPath(), error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// A module, a host and one initialised instance of our plug-in.
struct Loaded
{
    // The order of these members matters: they are destroyed from the last to the first, so the
    // instance goes while the host it was created with still exists, and the module that holds its
    // code goes after both.
    std::unique_ptr<Module> module;
    std::unique_ptr<Host> host;
    std::unique_ptr<Instance> instance;
    // Handed to referenceEngine, so that the comparison engine starts its noise where this
    // instance did. Without equal seeds no bit for bit comparison could hold.
    Seeds seeds;

    // Dereferences without a check, so a test must first assert that the object converts to true.
    Instance* operator->() const { return instance.get(); }
    explicit operator bool() const { return instance != nullptr; }
};

// Builds module, host and instance in that order, each needing the one before. On a failure the
// result holds what was made so far and converts to false. With hostExtensions false the Host is
// constructed to do without its extensions.
Loaded loadInstance(unsigned seed = 1, bool hostExtensions = true)
{
    Loaded loaded;
    loaded.module = loadModule();
    // Stops here because the lambda below dereferences the module; loadModule has already recorded
    // the failure.
    if (!loaded.module) return loaded;
    loaded.host = std::make_unique<Host>(hostExtensions);
    std::string error;
    // The creation is passed as a lambda so that createSeeded can run it between its own steps and
    // fill in the seeds that belong to this very instance.
    loaded.instance = cindervault::testsupport::createSeeded(
        seed, loaded.seeds, [&] { return Instance::create(*loaded.module, *loaded.host, pluginId, error); });
    EXPECT_NE(loaded.instance, nullptr) << error;
    return loaded;
}

// Loaded, activated at `rate` and processing.
Loaded runningInstance(unsigned seed = 1, double rate = 48000.0)
{
    // Processing needs both steps in this order: a host activates first, and starting an inactive
    // instance is refused, as the lifecycle test shows. A failure in either is recorded but the
    // instance is still returned.
    Loaded loaded = loadInstance(seed);
    if (!loaded) return loaded;
    EXPECT_TRUE(loaded->activate(rate));
    EXPECT_TRUE(loaded->startProcessing());
    return loaded;
}

// The stream the processing tests feed, silent for every third stretch of 700
// frames.
double streamSample(std::uint64_t frame, int channel)
{
    // The frame is a position in the whole stream, not in a block, so blocks of different sizes
    // cut from it join up without a seam.
    return cindervault::testsupport::streamSample(frame, channel, 700);
}

// Both channels of a stretch of the stream (or of silence), and its output.
template <typename Sample> struct Buffers
{
    std::vector<Sample> inL, inR, outL, outR;

    // The outputs start at -99 so that a frame left unwritten shows up as a difference instead of
    // passing for silence. The inputs depend only on the stream position and channel, so two
    // objects built with the same arguments hold the same input.
    Buffers(std::uint64_t first, std::uint32_t frames, bool silent = false)
        : inL(frames), inR(frames), outL(frames, Sample(-99)), outR(frames, Sample(-99))
    {
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            inL[i] = silent ? Sample(0) : static_cast<Sample>(streamSample(first + i, 0));
            inR[i] = silent ? Sample(0) : static_cast<Sample>(streamSample(first + i, 1));
        }
    }
    std::uint32_t frames() const { return static_cast<std::uint32_t>(inL.size()); }

    // Through the plug-in, in place or from separate buffers.
    std::int32_t run(Instance& plugin, bool inPlace = false, const EventList* events = nullptr)
    {
        // For an in-place run the input is copied into the output vectors and both pointer pairs
        // then name those vectors. inL and inR stay as they were, so the object still holds its
        // input afterwards.
        if (inPlace)
        {
            outL = inL;
            outR = inR;
        }
        const Sample* const inputs[2] = {inPlace ? outL.data() : inL.data(), inPlace ? outR.data() : inR.data()};
        Sample* const outputs[2] = {outL.data(), outR.data()};
        return plugin.process(inputs, outputs, frames(), events);
    }

    // Frames [from, to) through the engine.
    void runEngine(EngineState& engine, double rate, const float (&values)[parameterCount], std::uint32_t from,
                   std::uint32_t to)
    {
        // The range is half open, and the same offset applies to input and output. A caller can
        // thus render one buffer in several stretches with different values while the engine state
        // runs on from one to the next.
        const auto count = static_cast<std::int32_t>(to - from);
        // The 32-bit case must ask for single-precision arithmetic, or the engine's result could
        // differ in its last bits from what the plug-in produces for float buffers.
        if constexpr (sizeof(Sample) == sizeof(double))
            cindervault::processBlock(engine, rate, values, inL.data() + from, inR.data() + from, outL.data() + from,
                                      outR.data() + from, count);
        else
            cindervault::processBlock(engine, rate, values, inL.data() + from, inR.data() + from, outL.data() + from,
                                      outR.data() + from, count, cindervault::Arithmetic::singlePrecision);
    }

    // Left and right are interleaved, so frame i lands at indexes 2i and 2i + 1 of what this call
    // appends. Appending lets a test join blocks of different sizes, and even of different sample
    // types, into one sequence.
    void appendBits(std::vector<std::uint64_t>& bits) const
    {
        for (std::size_t i = 0; i < outL.size(); ++i)
        {
            bits.push_back(sampleBits(outL[i]));
            bits.push_back(sampleBits(outR[i]));
        }
    }
};

// Comparing bits instead of values tells 0.0 from -0.0 and lets equal NaNs match. The index is
// turned back into a position: entry 1401 is frame 700, channel 1. The ASSERTs leave this helper
// at the first difference, but the calling test goes on.
void expectSameBits(const std::vector<std::uint64_t>& actual, const std::vector<std::uint64_t>& expected,
                    const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << what << ": first difference at frame " << i / 2 << ", channel " << i % 2;
}

void defaults(float (&values)[parameterCount])
{
    for (int i = 0; i < parameterCount; ++i) values[i] = parameterDefaults[i];
}

// ---------------------------------------------------------------------------
// Entry, factory, descriptor

TEST(Entry, FactoryAndDescriptorAreThoseOfCindervault)
{
    auto module = loadModule();
    ASSERT_TRUE(module);
    const clap::clap_plugin_entry& entry = module->entry();
    EXPECT_GE(entry.clapVersion.major, 1u);
    // The same address is expected, not just an equal record: the entry must hand out the one
    // factory the module already holds.
    EXPECT_EQ(entry.get_factory("clap.plugin-factory"), &module->factory());
    EXPECT_EQ(entry.get_factory("clap.plugin-invalidation-factory"), nullptr);
    EXPECT_EQ(entry.get_factory(""), nullptr);
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
    // This init comes on top of the one made when the module was loaded, and the deinit after it
    // must undo just this one, since the factory is used further down.
    EXPECT_TRUE(entry.init(pluginPath().c_str())) << "a second init is allowed";
    entry.deinit();

    const clap::clap_plugin_factory& factory = module->factory();
    EXPECT_EQ(factory.get_plugin_count(&factory), 1u);
    // With a count of one, index 1 is the first index out of range.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const clap::clap_plugin_descriptor* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->clapVersion.major, 1u);
    EXPECT_STREQ(d->id, pluginId);
    EXPECT_STREQ(d->name, "Cindervault");
    EXPECT_STREQ(d->vendor, "brackenfold");
    EXPECT_STREQ(d->version, cindervault::testsupport::expectedVersion().c_str());
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description}) EXPECT_NE(text, nullptr);
    ASSERT_NE(d->features, nullptr);
    std::vector<std::string> features;
    // The feature list has no length; a null pointer ends it. The assertion before it keeps the
    // loop from starting at a null list.
    for (const char* const* f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "reverb", "stereo"}));

    Host host;
    // Near misses: the id one character short, one character long, empty, and the display name.
    // They show that the whole id is compared, not a prefix.
    for (const char* id : {"com.brackenfold.cindervaul", "com.brackenfold.cindervault2", "", "Cindervault"})
        EXPECT_EQ(factory.create_plugin(&factory, host.record(), id), nullptr) << id;
    EXPECT_EQ(factory.create_plugin(&factory, host.record(), nullptr), nullptr);
    const clap::clap_plugin* plugin = factory.create_plugin(&factory, host.record(), pluginId);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->desc, d);
    plugin->destroy(plugin) /* never initialised: destroy alone is allowed */;
}

// Checks which extension ids are answered and which get null. The refused ones include known ids
// with a trailing blank and a draft suffix, which a prefix comparison would let through.
TEST(Extensions, KnownIdsOnlyAndNoLatency)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    for (const char* id : {"clap.audio-ports", "clap.params", "clap.state", "clap.latency", "clap.tail", "clap.gui"})
        EXPECT_NE(p.get_extension(&p, id), nullptr) << id;
#if !defined(_WIN32)
    // Timers and file descriptors are the way a host's event loop serves plug-ins on Linux, so
    // these two are not asked for in a Windows build.
    for (const char* id : {"clap.timer-support", "clap.posix-fd-support"})
        EXPECT_NE(p.get_extension(&p, id), nullptr) << id;
#endif
    for (const char* id : {"clap.gui ", "clap.note-ports", "clap.audio-ports ", "", "clap.params.draft/0"})
        EXPECT_EQ(p.get_extension(&p, id), nullptr) << id;
    EXPECT_EQ(p.get_extension(&p, nullptr), nullptr);
    // The latency is read once the instance is active, the state in which CLAP lets a host ask for
    // it.
    ASSERT_TRUE(plugin->activate(48000.0));
    EXPECT_EQ(plugin->latency()->get(&p), 0u);
}

TEST(Extensions, TailFollowsRegenAndTheRate)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    ASSERT_TRUE(plugin->activate(96000.0));
    // Regen is set through a flush on an active instance that is not yet processing, and the tail
    // must follow at once, without a block in between.
    for (float regen : {0.5f, 0.0f, 1.0f, 0.73f})
    {
        EventList events;
        events.addValue(0, 0, static_cast<double>(regen));
        plugin->flush(events);
        // The expected length is in frames, rounded up. The 1.0f matches the default of DownRez,
        // which this loop leaves alone, and the rate is the one activated above, so a tail
        // computed for another rate would fail.
        const auto expected =
            static_cast<std::uint32_t>(std::ceil(cindervault::tailSeconds(regen, 1.0f, 96000.0) * 96000.0));
        EXPECT_EQ(plugin->tail()->get(&p), expected) << "Regen " << regen;
        EXPECT_GT(expected, 0u);
    }
    // DownRez 0: the network ticks 48 times a second, and the decay runs for
    // minutes: "infinite".
    EventList events;
    // Regen keeps the 0.73 of the loop's last pass; only DownRez changes here.
    events.addValue(0, 2, 0.0);
    plugin->flush(events);
    // CLAP reads a tail of INT32_MAX frames or more as endless, so the long decay is expected as
    // exactly 2147483647.
    EXPECT_EQ(plugin->tail()->get(&p), static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()));
}

// ---------------------------------------------------------------------------
// Ports and parameters

TEST(AudioPorts, OneStereoMainPortEachSideInPlacePair)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    const clap::clap_plugin_audio_ports* ports = plugin->audioPorts();
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false})
    {
        EXPECT_EQ(ports->count(&p, isInput), 1u);
        clap::clap_audio_port_info info;
        // Filling the record with 0x5A first means that a field the plug-in forgets to write holds
        // junk and fails its check, where a zeroed record might hide it. The parameter infos below
        // are treated the same way.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_TRUE(ports->get(&p, 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, isInput ? "Stereo In" : "Stereo Out");
        // Both flags must be set, and the mask lets other flags pass; the check after it rules out
        // one of them, the preference for 64 bits.
        EXPECT_EQ(info.flags & (clap::audioPortIsMain | clap::audioPortSupports64Bits),
                  clap::audioPortIsMain | clap::audioPortSupports64Bits);
        EXPECT_EQ(info.flags & clap::audioPortPrefers64Bits, 0u);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, "stereo");
        // The pair names the port id on the other side. Both ports have id 0, so each names the
        // other and the host may use one buffer for both.
        EXPECT_EQ(info.in_place_pair, 0u);
        EXPECT_FALSE(ports->get(&p, 1, isInput, &info));
        EXPECT_FALSE(ports->get(&p, 0, isInput, nullptr));
    }
}

TEST(Parameters, InfosAndDefaults)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    const clap::clap_plugin_params* params = plugin->params();
    ASSERT_NE(params, nullptr);
    // The tests that loop over five parameters, and the names below, rely on this count.
    ASSERT_EQ(params->count(&p), 5u);
    const char* names[5] = {"Regen", "Position", "DownRez", "Distance", "Dry/Wet"};
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        clap::clap_param_info info;
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_TRUE(params->get_info(&p, i, &info)) << i;
        EXPECT_EQ(info.id, i);
        // Compared for equality, not masked, so an additional flag, such as one that offers
        // modulation, fails here.
        EXPECT_EQ(info.flags, clap::paramIsAutomatable) << i;
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        // The defaults are floats and are widened before comparing. Widening is exact, so equality
        // is a fair demand.
        EXPECT_EQ(info.default_value, static_cast<double>(parameterDefaults[i])) << i;
        EXPECT_EQ(plugin->value(i), static_cast<double>(parameterDefaults[i])) << i;
    }
    clap::clap_param_info info;
    EXPECT_FALSE(params->get_info(&p, 5, &info));
    EXPECT_FALSE(params->get_info(&p, 0, nullptr));
    double value = 0.0;
    // Id 5 is one past the last parameter; 0xFFFFFFFF is the value CLAP reserves for an invalid
    // id.
    for (clap::clap_id id : {5u, 0xFFFFFFFFu}) EXPECT_FALSE(params->get_value(&p, id, &value)) << id;
    EXPECT_FALSE(params->get_value(&p, 0, nullptr));
}

TEST(Parameters, TextsAreRoundedToThreeDecimalsAndReadBack)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    const clap::clap_plugin_params* params = plugin->params();
    // The value the plug-in would use, rounded to three decimals; read back,
    // it gives a value that shows the same text again.
    for (const cindervault::testsupport::ShownTextCase& c : cindervault::testsupport::shownTextCases)
    {
        const auto id = static_cast<clap::clap_id>(c.index);
        EXPECT_EQ(plugin->valueText(id, c.hostValue), c.text) << "id " << id << " value " << c.hostValue;
        double back = -1.0;
        // Texts and values must settle: text to value to text gives the same text, although the
        // value itself may differ from c.hostValue by the rounding.
        ASSERT_TRUE(params->text_to_value(&p, id, c.text, &back)) << c.text;
        EXPECT_EQ(plugin->valueText(id, back), c.text) << "read back " << c.text;
    }
    // Typed text need not be a display text; out of range is brought into it,
    // and what is not a finite number is refused with the value left alone.
    for (const cindervault::testsupport::TypedTextCase& t : cindervault::testsupport::typedTextCases)
    {
        // A start value inside the range, set anew for each text, so that a refused text can be
        // seen to have left it alone.
        double value = 0.25;
        EXPECT_EQ(params->text_to_value(&p, 0, t.text, &value), t.accepted) << '"' << t.text << '"';
        if (t.accepted)
        {
            EXPECT_EQ(plugin->valueText(0, value), t.shown) << t.text;
        }
        else
        {
            EXPECT_EQ(value, 0.25) << t.text << ": the value is left alone";
        }
    }
    // A capacity of 4 leaves room for three characters and the terminator. At 1 only the
    // terminator fits and the text is empty; at 0 not even that fits, and the call has to report
    // failure, which valueText shows as "(false)".
    EXPECT_EQ(plugin->valueText(0, 0.5, 4), "0.5") << "cut to the capacity, terminated";
    EXPECT_EQ(plugin->valueText(0, 0.5, 1), "");
    EXPECT_EQ(plugin->valueText(0, 0.5, 0), "(false)");
    EXPECT_EQ(plugin->valueText(5, 0.5), "(false)");
    EXPECT_FALSE(params->value_to_text(&p, 0, 0.5, nullptr, 16));

    double value = 0.0;
    EXPECT_FALSE(params->text_to_value(&p, 4, nullptr, &value));
    EXPECT_FALSE(params->text_to_value(&p, 4, "0.5", nullptr));
    EXPECT_FALSE(params->text_to_value(&p, 9, "0.5", &value));
}

// Events outside processing: the flush takes them as process does, the same
// rules for bad values and foreign events.
TEST(Parameters, FlushAppliesValueEventsAndIgnoresTheRest)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    EventList events;
    events.addValue(0, 0, nan);
    events.addValue(0, 1, 0.125);
    events.addValue(3, 2, 7.0);
    events.addValue(9, 3, -1.0);
    events.addValue(9, 5, 0.3);
    events.addValue(9, 0xFFFFFFFFu, 0.3);
    // All three foreign events aim at parameter 4 with 0.9, so if one of them were taken, the
    // value would no longer be 0.5. They differ in what disqualifies them: the event space, the
    // event type, and a size too small to hold a value.
    clap::clap_event_param_value foreign{};
    foreign.header = {sizeof foreign, 0, 1, clap::eventParamValue, 0}; // another event space
    foreign.param_id = 4;
    foreign.value = 0.9;
    events.addRaw(foreign);
    foreign.header = {sizeof foreign, 0, 0, clap::eventParamMod, 0};
    events.addRaw(foreign);
    foreign.header = {sizeof(clap::clap_event_header), 0, 0, clap::eventParamValue, 0}; // too short
    events.addRaw(foreign);
    plugin->flush(events);
    // Parameter 0 falls back to its default for NaN, 1 is taken as sent, 7.0 is cut to 1 and -1.0
    // raised to 0, and 4 keeps its default because nothing valid was sent to it. The events for id
    // 5 and for 0xFFFFFFFF leave no trace.
    const double expected[5] = {0.5, 0.125, 1.0, 0.0, 0.5};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(plugin->value(i), expected[i]) << i;

    const clap::clap_plugin& p = plugin->plugin();
    // Null event lists are accepted and change nothing; the values are read again to show it.
    plugin->params()->flush(&p, nullptr, nullptr);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(plugin->value(i), expected[i]) << i;
}

// ---------------------------------------------------------------------------
// Processing, compared with the engine

struct RenderCase
{
    // True for 64-bit samples, false for 32-bit ones.
    bool dual;
    // The largest block; the last one may be shorter. 2600 frames in blocks of 512 are five full
    // blocks and one of 40.
    std::uint32_t block;
    bool inPlace;
    double rate;
    bool defaultValues;
};

// Values away from the defaults, whose Distance (5 x 0.37, squared) is not
// exact in single precision: at the defaults the single-precision flavours of
// the engine happen to agree, so only these tell them apart.
constexpr float chosenValues[parameterCount] = {0.8f, 0.3f, 0.7f, 0.37f, 0.6f};

// Renders the same stream through the plug-in in blocks and through the engine with equal seeds
// and values, then compares all frames at once. A failure therefore means the plug-in's splitting,
// conversion or arithmetic differs from a plain engine call.
template <typename Sample> void expectEngineRendering(const RenderCase& c)
{
    const std::string what = std::string(c.dual ? "64-bit" : "32-bit") + ", blocks of " + std::to_string(c.block) +
                             (c.inPlace ? ", in place" : "") + ", " + std::to_string(c.rate) + " Hz" +
                             (c.defaultValues ? ", defaults" : ", chosen values");
    auto plugin = loadInstance(7);
    ASSERT_TRUE(plugin);
    float values[parameterCount];
    defaults(values);
    if (!c.defaultValues)
    {
        EventList events;
        for (int i = 0; i < parameterCount; ++i)
        {
            events.addValue(0, static_cast<clap::clap_id>(i), static_cast<double>(chosenValues[i]));
            values[i] = chosenValues[i];
        }
        // The values are sent before activation, so this also shows that they survive it.
        plugin->flush(events);
    }
    ASSERT_TRUE(plugin->activate(c.rate));
    ASSERT_TRUE(plugin->startProcessing());
    auto engine = referenceEngine(plugin.seeds);
    // More than three stretches of 700 frames, so the stream's silent stretch is part of every
    // case and the tail is compared there too.
    constexpr std::uint32_t total = 2600;
    std::vector<std::uint64_t> actual, expected;
    for (std::uint32_t first = 0; first < total; first += c.block)
    {
        const std::uint32_t frames = std::min(c.block, total - first);
        Buffers<Sample> viaPlugin(first, frames);
        ASSERT_EQ(viaPlugin.run(*plugin.instance, c.inPlace), clap::processContinue) << what;
        viaPlugin.appendBits(actual);
        // A fresh object with the same arguments gives the engine the same input, untouched by an
        // in-place run of the plug-in.
        Buffers<Sample> viaEngine(first, frames);
        viaEngine.runEngine(*engine, c.rate, values, 0, frames);
        viaEngine.appendBits(expected);
    }
    expectSameBits(actual, expected, what);
}

TEST(Processing, BitForBitTheEngineInEveryPartition)
{
    // The columns are sample size, block length, in place, rate and default values. The lengths
    // run from single frames, through 7, which does not divide the total, up to the whole stream
    // in one call.
    const RenderCase cases[] = {
        {false, 512, false, 48000.0, true}, {false, 7, true, 48000.0, false},   {false, 1, false, 44100.0, true},
        {true, 512, true, 48000.0, false},  {true, 7, false, 96000.0, true},    {true, 1, true, 48000.0, false},
        {false, 512, true, 22050.0, false}, {true, 2600, false, 44100.0, true},
    };
    for (const RenderCase& c : cases)
    {
        if (c.dual)
            expectEngineRendering<double>(c);
        else
            expectEngineRendering<float>(c);
    }
}

// Even blocks are 32-bit and odd ones 64-bit, 300 frames each, 1800 in all. The plug-in must keep
// one reverb state for both sizes; separate states would lose the tail at each change and differ
// from the single reference engine.
TEST(Processing, SampleSizesMayAlternateOnOneTail)
{
    auto plugin = runningInstance(3);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    float values[parameterCount];
    defaults(values);
    std::vector<std::uint64_t> actual, expected;
    for (std::uint32_t k = 0; k < 6; ++k)
    {
        const std::uint32_t first = k * 300;
        if (k % 2 == 0)
        {
            Buffers<float> a(first, 300), b(first, 300);
            a.run(*plugin.instance);
            b.runEngine(*engine, 48000.0, values, 0, 300);
            a.appendBits(actual);
            b.appendBits(expected);
        }
        else
        {
            Buffers<double> a(first, 300), b(first, 300);
            a.run(*plugin.instance);
            b.runEngine(*engine, 48000.0, values, 0, 300);
            a.appendBits(actual);
            b.appendBits(expected);
        }
    }
    expectSameBits(actual, expected, "32-, 64-, 32-bit blocks ...");
}

// The bits of the channels that are exact zeros.
template <typename Sample> std::uint64_t zeroChannels(const Buffers<Sample>& b)
{
    // The comparison also takes -0.0 for zero, while NaN is not equal to zero and makes the
    // channel count as sounding.
    const auto zero = [](const std::vector<Sample>& channel)
    { return std::all_of(channel.begin(), channel.end(), [](Sample v) { return v == Sample(0); }); };
    // Bit 0 stands for the left channel and bit 1 for the right, the layout of CLAP's constant
    // mask: 3 means both are silent, 2 only the right.
    return (zero(b.outL) ? 1u : 0u) | (zero(b.outR) ? 2u : 0u);
}

// An output channel is marked constant only when every sample of it is exactly
// zero. A fresh instance at Dry/Wet 1 gives exact zeros in 64 bits until the
// wet path's first reflection arrives, a little later on the right when only
// the left has sound: blocks across those moments must mark both channels,
// one, then none. The 32-bit output's dither floor is never marked.
template <typename Sample> void expectConstantMaskOnExactZerosOnly()
{
    auto plugin = runningInstance(13);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    float values[parameterCount];
    defaults(values);
    // Must match the value of the event below, since the engine gets its parameters directly.
    values[4] = 1.0f;
    EventList wet;
    wet.addValue(0, 4, 1.0);
    std::vector<std::uint64_t> seen;
    std::uint32_t first = 0;
    // The blocks start at frames 0, 200, 253, 254, 260, 264, 274, 294 and 324. The short ones in
    // the middle fall around the first reflections, so that one block can hold sound on the left
    // and still only zeros on the right.
    for (std::uint32_t frames : {200u, 53u, 1u, 6u, 4u, 10u, 20u, 30u, 256u})
    {
        Buffers<Sample> block(first, frames), reference(first, frames);
        std::fill(block.inR.begin(), block.inR.end(), Sample(0));
        std::fill(reference.inR.begin(), reference.inR.end(), Sample(0));
        // The event goes with the first block only; the plug-in has to hold the value for the
        // others.
        ASSERT_EQ(block.run(*plugin.instance, false, first == 0 ? &wet : nullptr), clap::processContinue);
        reference.runEngine(*engine, 48000.0, values, 0, frames);
        // The expected mask comes from the engine's own output, not from fixed frame numbers, so
        // it stays right if the moment of the first reflection moves.
        const std::uint64_t expected = zeroChannels(reference);
        EXPECT_EQ(plugin->outputConstantMask(), expected) << sizeof(Sample) * 8 << "-bit block at frame " << first;
        if constexpr (sizeof(Sample) == sizeof(float))
        {
            ASSERT_EQ(zeroChannels(block), 0u) << "the floor is not exact zeros";
        }
        seen.push_back(expected);
        first += frames;
    }
    // Guards the test itself: if the blocks no longer met all three situations, the mask
    // comparisons could pass without having tested them.
    if constexpr (sizeof(Sample) == sizeof(double))
    {
        const auto saw = [&seen](std::uint64_t mask)
        { return std::find(seen.begin(), seen.end(), mask) != seen.end(); };
        EXPECT_TRUE(saw(3) && saw(2) && saw(0)) << "both silent, only the right, and neither";
    }
}

TEST(Processing, ConstantMaskOnlyForChannelsOfExactZeros)
{
    expectConstantMaskOnExactZerosOnly<double>();
    expectConstantMaskOnExactZerosOnly<float>();
}

// Values inside a block take effect at their frames: the same as splitting the
// block there and sending each value at the start of its part, and the same as
// the engine run on those parts.
template <typename Sample> void expectEventsSplitTheBlock()
{
    struct Change
    {
        std::uint32_t time;
        clap::clap_id id;
        double value;
    };
    // These must stay sorted by time, and each time must appear in cuts, because the loop below
    // takes changes only while their time equals the current cut. Frame 0, the last frame 511 and
    // several changes at one frame are the edge cases.
    const Change changes[] = {{0, 4, 0.9},   {100, 0, 0.95}, {100, 4, 1.0}, {100, 3, 0.6},
                              {301, 2, 0.3}, {301, 1, 0.1},  {511, 0, 0.2}};
    // The change times plus the end of the block: the parts are [0, 100), [100, 301), [301, 511)
    // and the single frame [511, 512).
    const std::uint32_t cuts[] = {0, 100, 301, 511, 512};
    constexpr std::uint32_t frames = 512;

    auto whole = runningInstance(11);
    auto parts = runningInstance(11);
    ASSERT_TRUE(whole && parts);
    // Both instances must have drawn the same noise seeds, or their outputs would differ for
    // reasons that have nothing to do with events.
    ASSERT_EQ(whole.seeds.left, parts.seeds.left);
    auto engine = referenceEngine(whole.seeds);

    // A tail to work on first, then the block with the events.
    Buffers<Sample> warmA(0, 900), warmB(0, 900), warmC(0, 900);
    float values[parameterCount];
    defaults(values);
    // All three renderers play the same 900 frames first, so that the changes act on a sounding
    // network instead of an empty one, where some could go unnoticed.
    warmA.run(*whole.instance);
    warmB.run(*parts.instance);
    warmC.runEngine(*engine, 48000.0, values, 0, 900);

    EventList events;
    for (const Change& c : changes) events.addValue(c.time, c.id, c.value);
    Buffers<Sample> inOne(900, frames);
    ASSERT_EQ(inOne.run(*whole.instance, false, &events), clap::processContinue);

    std::vector<std::uint64_t> viaParts, viaEngine, viaWhole;
    inOne.appendBits(viaWhole);
    Buffers<Sample> reference(900, frames);
    std::size_t next = 0;
    // Two renderings in one loop: the second instance gets a separate call for each part, while
    // the engine fills the matching stretch of one reference buffer. The reference is therefore
    // appended once, after the loop.
    for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
    {
        EventList atStart;
        // next is not reset between parts, so each change is used once, in the part that starts at
        // its time.
        for (; next < std::size(changes) && changes[next].time == cuts[k]; ++next)
        {
            // The time is relative to the call it is sent with, so a change at frame 301 of the
            // whole block is at frame 0 of its part.
            atStart.addValue(0, changes[next].id, changes[next].value);
            values[changes[next].id] = static_cast<float>(changes[next].value);
        }
        // The part begins at the same stream position as in the whole block: the second covers
        // frames 1000 to 1200 of the stream.
        Buffers<Sample> part(900 + cuts[k], cuts[k + 1] - cuts[k]);
        part.run(*parts.instance, false, &atStart);
        part.appendBits(viaParts);
        reference.runEngine(*engine, 48000.0, values, cuts[k], cuts[k + 1]);
    }
    reference.appendBits(viaEngine);
    expectSameBits(viaWhole, viaParts, "one block with events against the same values in separate calls");
    expectSameBits(viaWhole, viaEngine, "one block with events against the engine");
    // Beyond the sound, the values the host reads back must agree as well.
    for (const Change& c : changes) EXPECT_EQ(whole->value(c.id), parts->value(c.id));
}

TEST(Processing, EventsInsideABlockApplyAtTheirFrames)
{
    expectEventsSplitTheBlock<float>();
    expectEventsSplitTheBlock<double>();
}

// Bad values are brought into range (not-a-number: the default), unknown ids
// and foreign events are ignored, and an event dated beyond the block applies
// after it.
TEST(BadInput, ParameterEventsInProcessing)
{
    auto plugin = runningInstance(5);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    EventList events;
    // Regen still has its default here, so a NaN that is turned into the default must leave the
    // sound unchanged; the engine run below has no change at frame 10.
    events.addValue(10, 0, nan);
    events.addValue(20, 2, 7.0);
    events.addValue(30, 4, -1.0);
    events.addValue(40, 5, 0.3);
    events.addValue(40, 0xFFFFFFFFu, 0.3);
    clap::clap_event_param_value foreign{};
    foreign.header = {sizeof foreign, 50, 0, clap::eventParamMod, 0};
    foreign.param_id = 3;
    foreign.value = 0.9;
    events.addRaw(foreign);
    events.addValue(5000, 1, 0.0); // beyond the block
    Buffers<float> block(0, 256);
    ASSERT_EQ(block.run(*plugin.instance, false, &events), clap::processContinue);

    Buffers<float> reference(0, 256);
    float values[parameterCount];
    defaults(values);
    // The stretches mirror what the plug-in should do: DownRez is cut from 7.0 to 1 at frame 20,
    // which is its default already, and Dry/Wet is raised from -1.0 to 0 at frame 30. From there
    // on nothing else may be heard.
    reference.runEngine(*engine, 48000.0, values, 0, 20);
    values[2] = 1.0f;
    reference.runEngine(*engine, 48000.0, values, 20, 30);
    values[4] = 0.0f;
    reference.runEngine(*engine, 48000.0, values, 30, 256);
    std::vector<std::uint64_t> actual, expected;
    block.appendBits(actual);
    reference.appendBits(expected);
    expectSameBits(actual, expected, "bad events");
    // Position reads 0 although the reference never used it: the event for frame 5000 is stored
    // after the 256 frames. Distance keeps 0.25 because the modulation event is ignored.
    const double stored[5] = {0.5, 0.0, 1.0, 0.25, 0.0};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(plugin->value(i), stored[i]) << i;
}

// A sample that is not finite counts as silence, in both sample sizes.
template <typename Sample> void expectNonFiniteInputsAsZero()
{
    // Two instances with the same seed: one gets NaN and infinities, the other 0.0 at the same
    // frames. If a single bad sample reached the feedback network, the outputs would part from
    // there on.
    auto bad = runningInstance(9);
    auto clean = runningInstance(9);
    ASSERT_TRUE(bad && clean);
    std::vector<std::uint64_t> viaBad, viaClean;
    for (std::uint32_t first = 0; first < 1200; first += 400)
    {
        Buffers<Sample> a(first, 400), b(first, 400);
        // The first and last frame, two neighbours and some in between. The left channel gets NaN,
        // and minus infinity at 77; the right gets plus infinity, and NaN at 77, so each kind
        // occurs in a block.
        const std::uint32_t spots[] = {0, 3, 77, 78, 201, 399};
        for (std::uint32_t spot : spots)
        {
            const double odd[3] = {nan, inf, -inf};
            a.inL[spot] = static_cast<Sample>(odd[spot % 3]);
            a.inR[spot] = static_cast<Sample>(odd[(spot + 1) % 3]);
            b.inL[spot] = b.inR[spot] = Sample(0);
        }
        // The middle block runs in place, where a bad input sample and its output share one
        // address.
        a.run(*bad.instance, first == 400);
        b.run(*clean.instance);
        a.appendBits(viaBad);
        b.appendBits(viaClean);
    }
    expectSameBits(viaBad, viaClean, "NaN and infinite samples against 0.0");
}

TEST(BadInput, NonFiniteSamplesAreSilence)
{
    expectNonFiniteInputsAsZero<float>();
    expectNonFiniteInputsAsZero<double>();
}

TEST(BadInput, ZeroFramesChangeNothingButTakeTheirEvents)
{
    auto plugin = runningInstance(4);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    // Room for eight frames while the call says zero; the -99 in the outputs shows whether
    // anything was written.
    Buffers<float> empty(0, 8);
    const float* const inputs[2] = {empty.inL.data(), empty.inR.data()};
    float* const outputs[2] = {empty.outL.data(), empty.outR.data()};
    EventList events;
    events.addValue(0, 4, 1.0);
    EXPECT_EQ(plugin->process(inputs, outputs, 0, &events), clap::processContinue);
    for (std::uint32_t i = 0; i < 8; ++i) ASSERT_EQ(empty.outL[i], -99.0f) << "frame " << i << " untouched";

    // Zero frames and no buffers at all: still a valid call for its events.
    clap::clap_process bare{};
    // In CLAP -1 means that no steady time is available. Everything else in the record is zero or
    // null, so the plug-in must not look at the buffers when there are no frames.
    bare.steady_time = -1;
    // The pointer is taken before the list is emptied and filled again; it refers to the list
    // itself, so the call sees the event added afterwards.
    bare.in_events = events.list();
    events.clear();
    events.addValue(0, 3, 0.5);
    EXPECT_EQ(plugin->process(bare), clap::processContinue);
    EXPECT_EQ(plugin->value(3), 0.5);

    Buffers<float> next(0, 300), reference(0, 300);
    next.run(*plugin.instance);
    float values[parameterCount];
    defaults(values);
    values[4] = 1.0f;
    values[3] = 0.5f;
    // The engine was not run for the empty calls. Had they moved the plug-in's noise or network
    // on, the two would differ here, while both events must show in the sound.
    reference.runEngine(*engine, 48000.0, values, 0, 300);
    std::vector<std::uint64_t> actual, expected;
    next.appendBits(actual);
    reference.appendBits(expected);
    expectSameBits(actual, expected, "after empty blocks");
}

TEST(BadInput, BuffersThatAreNotOurStereoPairAreRefused)
{
    auto plugin = runningInstance(2);
    ASSERT_TRUE(plugin);
    std::vector<float> in32(64, 0.25f), out32(64, -99.0f);
    std::vector<double> out64(64, -99.0);
    // One vector of 64 samples serves both channels, 32 frames each, which is also the frame count
    // of the calls below.
    float* in32Channels[2] = {in32.data(), in32.data() + 32};
    float* out32Channels[2] = {out32.data(), out32.data() + 32};
    double* out64Channels[2] = {out64.data(), out64.data() + 32};
    float* halfNull[2] = {in32.data(), nullptr};

    struct Case
    {
        const char* what;
        clap::clap_audio_buffer in;
        clap::clap_audio_buffer out;
        std::uint32_t inCount, outCount;
    };
    // Each buffer lists the 32-bit pointers, the 64-bit pointers, the channel count, the latency
    // and the constant mask. Where a port count is 0, the pointer to the buffer is still set, so
    // the plug-in has to go by the count.
    const Case cases[] = {
        {"no input port", {}, {out32Channels, nullptr, 2, 0, 0}, 0, 1},
        {"no output port", {in32Channels, nullptr, 2, 0, 0}, {}, 1, 0},
        {"mono input", {in32Channels, nullptr, 1, 0, 0}, {out32Channels, nullptr, 2, 0, 0}, 1, 1},
        {"mono output", {in32Channels, nullptr, 2, 0, 0}, {out32Channels, nullptr, 1, 0, 0}, 1, 1},
        {"32-bit in, 64-bit out", {in32Channels, nullptr, 2, 0, 0}, {nullptr, out64Channels, 2, 0, 0}, 1, 1},
        {"null channel", {halfNull, nullptr, 2, 0, 0}, {out32Channels, nullptr, 2, 0, 0}, 1, 1},
        {"no arrays", {nullptr, nullptr, 2, 0, 0}, {nullptr, nullptr, 2, 0, 0}, 1, 1},
    };
    for (const Case& c : cases)
    {
        clap::clap_process block{};
        block.frames_count = 32;
        block.audio_inputs = &c.in;
        // Copied because the process record takes its outputs as writable, while the table is
        // constant.
        clap::clap_audio_buffer out = c.out;
        block.audio_outputs = &out;
        block.audio_inputs_count = c.inCount;
        block.audio_outputs_count = c.outCount;
        EXPECT_EQ(plugin->process(block), clap::processError) << c.what;
        // A refused block must leave the outputs alone as well as return the error.
        for (float v : out32) ASSERT_EQ(v, -99.0f) << c.what;
        for (double v : out64) ASSERT_EQ(v, -99.0) << c.what;
    }
    // A null process record is answered with the error, not read.
    EXPECT_EQ(plugin->plugin().process(&plugin->plugin(), nullptr), clap::processError);
}

// ---------------------------------------------------------------------------
// Lifecycle

TEST(Lifecycle, ActivationRulesAndAClearReverbAfterReactivation)
{
    auto plugin = loadInstance(6);
    ASSERT_TRUE(plugin);
    EXPECT_FALSE(plugin->startProcessing()) << "not active";
    Buffers<float> early(0, 16);
    EXPECT_EQ(early.run(*plugin.instance), clap::processError) << "process before activate";
    // None of these is a usable rate. Each refusal must also leave the instance inactive, or the
    // valid activation that follows would be turned down.
    for (double rate : {0.0, -48000.0, nan, inf}) EXPECT_FALSE(plugin->activate(rate)) << rate;
    ASSERT_TRUE(plugin->activate(48000.0));
    // The refused rate must not replace the active one either: the reference for the next 700
    // frames runs at 48000.
    EXPECT_FALSE(plugin->activate(44100.0)) << "already active";
    ASSERT_TRUE(plugin->startProcessing());

    auto engine = referenceEngine(plugin.seeds);
    float values[parameterCount];
    defaults(values);
    std::vector<std::uint64_t> actual, expected, carriedOn;
    Buffers<float> a(0, 700), ra(0, 700);
    a.run(*plugin.instance);
    ra.runEngine(*engine, 48000.0, values, 0, 700);
    // The order a host keeps: processing stops before the deactivation, and the restart goes the
    // opposite way.
    plugin->stopProcessing();
    plugin->deactivate();
    ASSERT_TRUE(plugin->activate(44100.0));
    ASSERT_TRUE(plugin->startProcessing());
    // Hosts re-activate to start clean: the memory is cleared, the noise runs on.
    auto continued = std::make_unique<EngineState>(*engine);
    // The copy has to be made before this call, because it keeps the old tail and gives the sound
    // that must not come out.
    cindervault::clearEngineKeepingNoise(*engine);
    // Silent input, so that what remains is the noise and whatever tail is left; an old tail
    // cannot hide behind new sound.
    Buffers<float> b(700, 700, true), rb(700, 700, true), rc(700, 700, true);
    b.run(*plugin.instance);
    rb.runEngine(*engine, 44100.0, values, 0, 700);
    rc.runEngine(*continued, 44100.0, values, 0, 700);
    for (const auto* buffers : {&a, &b}) buffers->appendBits(actual);
    for (const auto* buffers : {&ra, &rb}) buffers->appendBits(expected);
    for (const auto* buffers : {&ra, &rc}) buffers->appendBits(carriedOn);
    expectSameBits(actual, expected, "a clear start after a deactivation, at the new rate");
    // Without this check the test would also pass if clearing the engine had no effect on the
    // output.
    EXPECT_NE(actual, carriedOn) << "the old tail does not carry over";
}

// As a user hears it: after a loud burst and a second of tail, deactivating
// and activating brings silence at the reverb's floor, not the old tail.
TEST(Lifecycle, AReactivatedInstanceStartsAtTheFloor)
{
    // Index 0 is the re-activated instance, index 1 the control that simply goes on.
    double levels[2];
    for (bool reactivate : {true, false})
    {
        auto plugin = runningInstance(7);
        ASSERT_TRUE(plugin);
        EventList settings;
        settings.addValue(0, 0, 0.9); // a long tail
        settings.addValue(0, 4, 1.0); // fully wet
        plugin->flush(settings);
        // The helper receives two actions, one that renders frames and one for the moment of
        // re-activation, and returns the level it measures.
        levels[reactivate ? 0 : 1] = cindervault::testsupport::levelAfterReactivation(
            48000.0,
            [&](const float* inL, const float* inR, float* outL, float* outR, std::size_t frames)
            {
                const float* const inputs[2] = {inL, inR};
                float* const outputs[2] = {outL, outR};
                EXPECT_EQ(plugin->process(inputs, outputs, static_cast<std::uint32_t>(frames)), clap::processContinue);
            },
            [&]
            {
                // The control run does nothing at this point, so the two runs differ in the
                // re-activation alone.
                if (!reactivate) return;
                plugin->stopProcessing();
                plugin->deactivate();
                EXPECT_TRUE(plugin->activate(48000.0));
                EXPECT_TRUE(plugin->startProcessing());
            });
    }
    EXPECT_LT(levels[0], -55.0) << "re-activated";
    // Shows that there was a tail to lose: had the burst left none, the first check would pass
    // whatever the activation did.
    EXPECT_GT(levels[1], levels[0] + 10.0) << "the tail, had it carried on";
}

// The host's reset clears the network; the noise generators run on.
TEST(Lifecycle, ResetClearsTheTailAndKeepsTheNoise)
{
    auto plugin = runningInstance(8);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    float values[parameterCount];
    defaults(values);
    values[0] = 0.9f;
    EventList events;
    events.addValue(0, 0, 0.9);
    Buffers<double> a(0, 1500), ra(0, 1500);
    a.run(*plugin.instance, false, &events);
    ra.runEngine(*engine, 48000.0, values, 0, 1500);

    plugin->reset();
    // The noise states are kept aside and put back around resetEngineState, so that the reference
    // loses its network but its noise goes on from where it was, as the plug-in's must.
    const std::uint32_t noiseL = engine->noiseStateL, noiseR = engine->noiseStateR;
    auto continued = std::make_unique<EngineState>(*engine);
    cindervault::resetEngineState(*engine);
    engine->noiseStateL = noiseL;
    engine->noiseStateR = noiseR;

    Buffers<double> b(0, 900, true), rb(0, 900, true), rc(0, 900, true);
    b.run(*plugin.instance);
    rb.runEngine(*engine, 48000.0, values, 0, 900);
    rc.runEngine(*continued, 48000.0, values, 0, 900);
    std::vector<std::uint64_t> actual, expected, unreset;
    b.appendBits(actual);
    rb.appendBits(expected);
    rc.appendBits(unreset);
    expectSameBits(actual, expected, "after reset");
    EXPECT_NE(actual, unreset) << "the reset cleared something";
    // The expected value is 0.9f widened, not 0.9: the plug-in keeps its parameters as floats, so
    // the host reads back the rounded number.
    EXPECT_EQ(plugin->value(0), static_cast<double>(0.9f)) << "parameters survive a reset";
}

// ---------------------------------------------------------------------------
// State

std::vector<std::uint8_t> stateOf(const float (&values)[5], std::size_t extraBytes = 0)
{
    // Builds the expected bytes independently of the plug-in's own save, so an error shared by its
    // save and load would still be caught. extraBytes makes the stream longer than the state.
    return cindervault::testsupport::savedStateOf(values, extraBytes);
}

// Goes through a flush, so it works on an instance that is not active. The state tests use it to
// move away from the defaults, where a load that did nothing could not be told from one that
// worked.
void setAll(const Instance& plugin, const float (&values)[5])
{
    EventList events;
    for (std::uint32_t i = 0; i < 5; ++i) events.addValue(0, i, static_cast<double>(values[i]));
    plugin.flush(events);
}

void expectValues(const Instance& plugin, const float (&expected)[5], const std::string& what)
{
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(plugin.value(i), static_cast<double>(expected[i])) << what << ": parameter " << i;
}

TEST(State, DefaultBytesAndARoundTripThroughShortStreams)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(plugin->saveState(bytes));
    // Four letters as a tag, the version 1 as a little-endian 32-bit number, then five
    // little-endian floats: 00 00 00 3F is 0.5, followed by 0.75, 1.0, 0.25 and 0.5. That makes 28
    // bytes, the length the tests of short states build on.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'C',  'V',  's',  't',  0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                                                0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F}));

    const float chosen[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
    setAll(*plugin.instance, chosen);
    StreamBehaviour oneByte;
    // The stream takes one byte per call, so a save that does not repeat its writes until all 28
    // bytes are gone would fail.
    oneByte.chunk = 1;
    ASSERT_TRUE(plugin->saveState(bytes, oneByte));
    EXPECT_EQ(bytes, stateOf(chosen));

    auto other = loadInstance(2);
    ASSERT_TRUE(other);
    StreamBehaviour threeBytes;
    threeBytes.chunk = 3;
    // 28 bytes in pieces of 3 end with a piece of one byte, and the floats are split across reads,
    // so the plug-in must collect the pieces before it decodes them.
    ASSERT_TRUE(other->loadState(bytes, threeBytes));
    expectValues(*other.instance, chosen, "loaded in pieces of 3 bytes");
    EXPECT_EQ(other.host->valueRescans(), 1) << "the host is told to reread the values";
    EXPECT_EQ(other.host->otherRescans(), 0);

    auto longer = stateOf(chosen, 9);
    // This host is made without its extensions, so the load must succeed with nobody to tell about
    // the new values.
    auto third = loadInstance(3, false);
    ASSERT_TRUE(third);
    ASSERT_TRUE(third->loadState(longer)) << "bytes after the state are not read; no host extension needed";
    expectValues(*third.instance, chosen, "from a longer stream");
}

TEST(State, ValuesAreBroughtIntoRange)
{
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float raw[5] = {-0.25f, 1.5f, fnan, 0.0f, 1.0f};
    // -0.25 is raised to 0 and 1.5 cut to 1, NaN becomes that parameter's default, and the two
    // limits themselves pass unchanged.
    const float stored[5] = {0.0f, 1.0f, parameterDefaults[2], 0.0f, 1.0f};
    ASSERT_TRUE(plugin->loadState(stateOf(raw)));
    expectValues(*plugin.instance, stored, "clamped");
}

TEST(State, ShortForeignUnknownOrFailingStatesChangeNothing)
{
    const float start[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
    // Differs from start in each of the five values, so even a partly applied state would be
    // noticed.
    const float incoming[5] = {0.9f, 0.8f, 0.7f, 0.65f, 0.55f};
    struct Case
    {
        const char* what;
        std::uint64_t chunk;
        // Counted from 0, with -1 for no failure: 0 fails the first call, 2 the third.
        int failAtCall;
        std::size_t limit;
    };
    // 27 bytes are one short of a whole state, and 8 are just the tag and the version. In the last
    // case two reads of 4 bytes succeed before the error, so a valid start must not be enough to
    // change anything.
    const Case loads[] = {{"empty stream", 0, -1, 0},
                          {"27 bytes", 0, -1, 27},
                          {"8 bytes", 4, -1, 8},
                          {"error first", 0, 0, ~std::size_t{0}},
                          {"error later", 4, 2, ~std::size_t{0}}};
    for (const Case& c : loads)
    {
        auto plugin = loadInstance();
        ASSERT_TRUE(plugin);
        setAll(*plugin.instance, start);
        EXPECT_FALSE(plugin->loadState(stateOf(incoming), {c.chunk, c.failAtCall, c.limit})) << c.what;
        expectValues(*plugin.instance, start, c.what);
        // A refused load must not tell the host to reread values that did not change.
        EXPECT_EQ(plugin.host->valueRescans(), 0) << c.what;
    }
    // Another plug-in's bytes, the bare five floats, a later version: refused whole.
    const std::vector<std::uint8_t> whole = stateOf(incoming);
    // Without its first 8 bytes the state is 20 bytes of floats, with neither tag nor version.
    const std::vector<std::uint8_t> bare(whole.begin() + 8, whole.end());
    std::vector<std::uint8_t> foreign = stateOf(incoming);
    foreign[1] = 'X';
    std::vector<std::uint8_t> later = stateOf(incoming);
    // Byte 4 is the lowest byte of the version, so this turns version 1 into 2.
    later[4] = 2;
    for (const auto& bytes : {bare, foreign, later})
    {
        auto plugin = loadInstance();
        ASSERT_TRUE(plugin);
        setAll(*plugin.instance, start);
        EXPECT_FALSE(plugin->loadState(bytes));
        expectValues(*plugin.instance, start, "refused state");
        EXPECT_EQ(plugin.host->valueRescans(), 0);
    }
    // The same fields now describe a stream being written: an error at once, an error on the
    // second piece, and a stream that takes 10 bytes and no more. The save must report each as a
    // failure.
    const Case saves[] = {
        {"write error", 0, 0, ~std::size_t{0}}, {"error later", 6, 1, ~std::size_t{0}}, {"stalls at 10", 0, -1, 10}};
    for (const Case& c : saves)
    {
        auto plugin = loadInstance();
        ASSERT_TRUE(plugin);
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(plugin->saveState(bytes, {c.chunk, c.failAtCall, c.limit})) << c.what;
    }
    auto plugin = loadInstance();
    ASSERT_TRUE(plugin);
    const clap::clap_plugin& p = plugin->plugin();
    // A null stream is refused in both directions.
    EXPECT_FALSE(plugin->state()->save(&p, nullptr));
    EXPECT_FALSE(plugin->state()->load(&p, nullptr));
}

// State loads while processing reach the next block.
TEST(State, LoadWhileActiveAppliesFromTheNextBlock)
{
    // No flush, stop or re-activation comes between the load and the next block, so the new values
    // must reach the processing side by themselves.
    auto plugin = runningInstance(12);
    ASSERT_TRUE(plugin);
    auto engine = referenceEngine(plugin.seeds);
    float values[parameterCount];
    defaults(values);
    Buffers<float> a(0, 400), ra(0, 400);
    a.run(*plugin.instance);
    ra.runEngine(*engine, 48000.0, values, 0, 400);
    const float loaded[5] = {0.8f, 0.3f, 0.6f, 0.7f, 0.9f};
    ASSERT_TRUE(plugin->loadState(stateOf(loaded)));
    Buffers<float> b(400, 400), rb(400, 400);
    b.run(*plugin.instance);
    // The same engine goes on with the loaded values, so the comparison also demands that loading
    // a state leaves the tail and the noise as they were.
    rb.runEngine(*engine, 48000.0, loaded, 0, 400);
    std::vector<std::uint64_t> actual, expected;
    a.appendBits(actual);
    b.appendBits(actual);
    ra.appendBits(expected);
    rb.appendBits(expected);
    expectSameBits(actual, expected, "state loaded between blocks");
}

} // namespace
