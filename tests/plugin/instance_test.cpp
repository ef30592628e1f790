// The one instance every format wraps, driven directly: what each format's
// host events do to the reverb's memory, read from the engine's bits, and how
// a block is split at the host's timed changes.
#include "plugin/Instance.h"

#include "tests/support/hostTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace cindervault
{
namespace
{

std::unique_ptr<EngineState> copyOf(const EngineState& state)
{
    auto copy = std::make_unique<EngineState>();
    std::memcpy(static_cast<void*>(copy.get()), &state, sizeof state);
    return copy;
}

bool sameState(const EngineState& a, const EngineState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using testsupport::floatBits;

// The fixed stream of the host tests from frame `from` on, one channel.
std::vector<float> stream(std::size_t frames, std::uint64_t from, int channel)
{
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = static_cast<float>(testsupport::streamSample(from + i, channel, 700));
    return v;
}

constexpr double testRate = 48000.0;
constexpr unsigned createSeed = 4711, eventSeed = 815;

// What an event leaves of the memory, against the state just before it.
enum class Outcome
{
    unchanged,        // every bit as before
    clearedSameNoise, // the reset values, both noise states as before
    clearedNewSeeds,  // the reset values, seeds drawn from rand at the event
    noSuchEvent       // the format has no such event, and asking for it changes nothing
};

const struct
{
    PluginFormat format;
    const char* name;
    Outcome onCreate; // against a zero-filled state: "same noise" is noise states 0
    Outcome onActivate;
    Outcome onReset;
} eventRules[] = {
    {PluginFormat::vst2, "VST 2.4", Outcome::clearedNewSeeds, Outcome::unchanged, Outcome::noSuchEvent},
    {PluginFormat::vst3, "VST 3", Outcome::clearedNewSeeds, Outcome::clearedSameNoise, Outcome::noSuchEvent},
    {PluginFormat::clap, "CLAP", Outcome::clearedNewSeeds, Outcome::clearedSameNoise, Outcome::clearedSameNoise},
    {PluginFormat::lv2, "LV2", Outcome::clearedNewSeeds, Outcome::clearedSameNoise, Outcome::noSuchEvent},
    {PluginFormat::audioUnit, "Audio Unit", Outcome::clearedSameNoise, Outcome::clearedNewSeeds,
     Outcome::clearedNewSeeds},
};
static_assert(std::size(eventRules) == pluginFormatCount, "every format's row is checked");

// The state an outcome gives from `before`; rand is seeded with `seed` first,
// as it was for the event.
std::unique_ptr<EngineState> expectedAfter(const EngineState& before, Outcome outcome, unsigned seed)
{
    auto expected = copyOf(before);
    switch (outcome)
    {
    case Outcome::unchanged:
    case Outcome::noSuchEvent:
        break;
    case Outcome::clearedSameNoise:
        clearEngineKeepingNoise(*expected);
        break;
    case Outcome::clearedNewSeeds:
        std::srand(seed);
        resetEngineState(*expected);
        break;
    }
    return expected;
}

// A state that has heard some noise: its memories, walks, early lengths and
// noise states all differ from their reset values.
void play(EngineInstance& instance, std::uint64_t from)
{
    const std::vector<float> left = stream(3000, from, 0), right = stream(3000, from, 1);
    std::vector<float> outL(left.size()), outR(right.size());
    const float values[parameterCount] = {0.75f, 0.25f, 1.0f, 0.25f, 0.5f};
    instance.processWithValues(StereoBuffers<float>{left.data(), right.data(), outL.data(), outR.data()},
                               static_cast<std::uint32_t>(left.size()), values);
}

TEST(PluginInstance, EachFormatsHostEventsDoWhatItsRowSays)
{
    for (const auto& row : eventRules)
    {
        SCOPED_TRACE(row.name);

        auto zeroFilled = std::make_unique<EngineState>();
        std::memset(static_cast<void*>(zeroFilled.get()), 0, sizeof *zeroFilled);
        std::srand(createSeed);
        auto instance = std::make_unique<EngineInstance>(row.format);
        EXPECT_TRUE(sameState(instance->engineState(), *expectedAfter(*zeroFilled, row.onCreate, createSeed)))
            << "creation";
        instance->setSampleRate(testRate);

        const struct
        {
            HostEvent event;
            Outcome outcome;
            const char* name;
        } events[] = {{HostEvent::activate, row.onActivate, "activate"}, {HostEvent::reset, row.onReset, "reset"}};
        for (const auto& e : events)
        {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(memoryRuleFor(row.format, e.event).has_value(), e.outcome != Outcome::noSuchEvent);

            play(*instance, e.event == HostEvent::activate ? 0 : 5000);
            const auto before = copyOf(instance->engineState());
            // Each outcome leaves different bits, so that the comparison below
            // tells them apart.
            ASSERT_FALSE(sameState(*before, *expectedAfter(*before, Outcome::clearedSameNoise, eventSeed)));
            ASSERT_FALSE(sameState(*expectedAfter(*before, Outcome::clearedSameNoise, eventSeed),
                                   *expectedAfter(*before, Outcome::clearedNewSeeds, eventSeed)));

            std::srand(eventSeed);
            instance->hostEvent(e.event);
            EXPECT_TRUE(sameState(instance->engineState(), *expectedAfter(*before, e.outcome, eventSeed)));
        }
    }
}

// The host's changes for one block, in the order it sends them.
struct ChangeList
{
    std::vector<ParameterChange> changes;
    std::size_t position = 0;
    bool next(ParameterChange& change)
    {
        if (position == changes.size()) return false;
        change = changes[position++];
        return true;
    }
};

struct Values
{
    float v[parameterCount];
};

// One engine call the split block must equal.
struct Segment
{
    std::uint32_t from, to;
    Values values;
};

constexpr Values defaults = {{0.5f, 0.75f, 1.0f, 0.25f, 0.5f}};

Values with(Values base, int index, float value)
{
    base.v[index] = value;
    return base;
}

TEST(PluginInstance, BlocksSplitAtEachChangesFrame)
{
    constexpr std::uint32_t frames = 256;
    const Values regenThenDistance = with(with(defaults, parameterRegen, 0.25f), parameterDistance, 0.875f);
    const Values regenAndPosition = with(with(defaults, parameterRegen, 0.25f), parameterPosition, 0.125f);
    const double notANumber = std::nan("");
    const struct
    {
        const char* what;
        std::vector<ParameterChange> changes;
        std::vector<Segment> segments;
        Values storedAfter;
    } cases[] = {
        {"each change from its own frame on, two at one frame",
         {{64, parameterRegen, 0.25}, {64, parameterDistance, 0.875}, {200, parameterDryWet, 0.125}},
         {{0, 64, defaults},
          {64, 200, regenThenDistance},
          {200, 256, with(regenThenDistance, parameterDryWet, 0.125f)}},
         with(regenThenDistance, parameterDryWet, 0.125f)},
        {"a change dated before one already applied takes effect where the block is",
         {{100, parameterRegen, 0.25}, {30, parameterPosition, 0.125}},
         {{0, 100, defaults}, {100, 256, regenAndPosition}},
         regenAndPosition},
        {"changes at or beyond the block's end apply after its last frame",
         {{frames, parameterRegen, 0.25}, {9999, parameterPosition, 0.125}},
         {{0, 256, defaults}},
         regenAndPosition},
        {"unknown indices are ignored",
         {{50, parameterCount, 0.25}, {60, 0xFFFFFFFFu, 0.25}, {70, parameterDownRez, 0.125}},
         {{0, 70, defaults}, {70, 256, with(defaults, parameterDownRez, 0.125f)}},
         with(defaults, parameterDownRez, 0.125f)},
        {"a host's double is brought into range",
         {{10, parameterDistance, 7.0}, {20, parameterDistance, notANumber}},
         {{0, 10, defaults}, {10, 20, with(defaults, parameterDistance, 1.0f)}, {20, 256, defaults}},
         defaults},
    };
    const std::vector<float> left = stream(frames, 3000, 0), right = stream(frames, 3000, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = std::make_unique<PluginInstance>(PluginFormat::vst3);
        instance->setSampleRate(testRate);
        play(*instance, 0);

        auto reference = copyOf(instance->engineState());
        std::vector<float> wantL(frames), wantR(frames);
        for (const Segment& s : c.segments)
            processBlock(*reference, testRate, s.values.v, left.data() + s.from, right.data() + s.from,
                         wantL.data() + s.from, wantR.data() + s.from, static_cast<std::int32_t>(s.to - s.from));

        std::vector<float> outL(frames), outR(frames);
        ChangeList changes{c.changes};
        instance->process(StereoBuffers<float>{left.data(), right.data(), outL.data(), outR.data()}, frames, changes);

        EXPECT_EQ(std::memcmp(outL.data(), wantL.data(), frames * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), wantR.data(), frames * sizeof(float)), 0);
        EXPECT_TRUE(sameState(instance->engineState(), *reference));
        for (int i = 0; i < parameterCount; ++i)
            EXPECT_EQ(floatBits(instance->parameters.get(i)), floatBits(c.storedAfter.v[i])) << "parameter " << i;
    }
}

TEST(PluginInstance, FlushOfZeroFramesTakesOnlyTheChanges)
{
    auto instance = std::make_unique<PluginInstance>(PluginFormat::clap);
    instance->setSampleRate(testRate);
    play(*instance, 0);
    const auto before = copyOf(instance->engineState());

    // Buffers that would fault if read.
    ChangeList changes{{{0, parameterRegen, 0.25}, {5, parameterDryWet, 0.125}, {3, parameterCount + 4, 0.5}}};
    instance->process(StereoBuffers<float>{nullptr, nullptr, nullptr, nullptr}, 0, changes);

    EXPECT_TRUE(sameState(instance->engineState(), *before));
    const Values stored = with(with(defaults, parameterRegen, 0.25f), parameterDryWet, 0.125f);
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ(floatBits(instance->parameters.get(i)), floatBits(stored.v[i])) << "parameter " << i;
}

} // namespace
} // namespace cindervault
