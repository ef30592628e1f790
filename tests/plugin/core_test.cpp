// The plug-in core as the front ends rely on it (the texts in texts_test.cpp):
// a state whose bytes are fixed, rules for broken states, and the tail against the
// engine's own decay.
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/state.h"
#include "plugin/tail.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <string>
#include <vector>

namespace cindervault
{
namespace
{

TEST(ParameterStore, BringsHostValuesIntoRange)
{
    ParameterStore store;
    for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(store.get(i), parameterDefaults[i]);
    store.set(parameterRegen, 7.0f);
    store.set(parameterPosition, -1.0f);
    store.set(parameterDownRez, std::numeric_limits<float>::quiet_NaN());
    store.set(parameterDistance, 0.125f);
    store.set(parameterCount, 0.3f); // not a parameter: ignored
    store.set(-1, 0.3f);
    float values[parameterCount];
    // Reading the whole set back also shows that the two sets with bad indices did not spill into
    // a real parameter.
    store.snapshot(values);
    const float expected[parameterCount] = {1.0f, 0.0f, parameterDefaults[parameterDownRez], 0.125f,
                                            parameterDefaults[parameterDryWet]};
    for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(values[i], expected[i]) << i;
    // Reading an index that is not a parameter gives 0, not the value that was offered for it.
    EXPECT_EQ(store.get(parameterCount), 0.0f);
}

// Hosts of the double-valued formats send any double: it must become an
// in-range float without converting a double the float range cannot hold.
TEST(ParameterFromHost, AnyDoubleBecomesAnInRangeFloat)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double host;
        float expected;
    } cases[] = {{0.25, 0.25f},     {0.1, 0.1f},   {1.0, 1.0f},
                 {1.0000001, 1.0f}, {1e300, 1.0f}, {-1e300, 0.0f},
                 {-1e-50, 0.0f},    {-0.5, 0.0f},  {nan, parameterDefaults[parameterDownRez]}};
    for (const auto& c : cases)
    {
        const float value = parameterFromHost(parameterDownRez, c.host);
        // Bytes are compared because -0.0f equals 0.0f under ==. Converting -1e-50 straight to
        // float would give -0.0f, so this row demands that negative values become a positive zero.
        EXPECT_EQ(std::memcmp(&value, &c.expected, sizeof value), 0) << c.host << " gave " << value;
    }
}

TEST(Chunk, FiveLittleEndianFloats)
{
    ParameterStore store;
    std::uint8_t bytes[chunkByteCount];
    encodeChunk(store, bytes);
    const std::uint8_t defaults[chunkByteCount] = {0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x40, 0x3f, 0x00, 0x00,
                                                   0x80, 0x3f, 0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x3f};
    EXPECT_EQ(std::memcmp(bytes, defaults, chunkByteCount), 0);

    store.set(parameterDryWet, 0.1f);
    encodeChunk(store, bytes);
    ParameterStore restored;
    EXPECT_EQ(decodeChunk(bytes, chunkByteCount, restored), parameterCount);
    for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(restored.get(i), store.get(i));
}

TEST(Chunk, BrokenChunksKeepWhatTheyCannotGive)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float given[parameterCount] = {0.9f, nan, 5.0f, -2.0f, 0.2f};
    std::uint8_t bytes[chunkByteCount + 4] = {};
    std::memcpy(bytes, given, sizeof given); // our targets are little-endian

    const struct
    {
        std::size_t byteCount;
        int read;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {9, 2}, {19, 4}, {20, 5}, {24, 5}};
    for (const auto& c : cases)
    {
        ParameterStore store;
        store.set(parameterDryWet, 0.7f);
        EXPECT_EQ(decodeChunk(bytes, c.byteCount, store), c.read) << c.byteCount;
        const float expected[parameterCount] = {0.9f, parameterDefaults[parameterPosition], 1.0f, 0.0f, 0.2f};
        for (int i = 0; i < parameterCount; ++i)
        {
            const float old = i == parameterDryWet ? 0.7f : parameterDefaults[i];
            EXPECT_EQ(store.get(i), i < c.read ? expected[i] : old) << c.byteCount << " bytes, value " << i;
        }
    }
    ParameterStore store;
    EXPECT_EQ(decodeChunk(nullptr, chunkByteCount, store), 0);
}

// A stream over a byte string that moves at most `step` bytes a call, and
// fails once `failAt` bytes have been moved.
struct TestStream
{
    std::vector<std::uint8_t> bytes;
    std::size_t step = 1000;
    std::size_t failAt = 1000;
    std::size_t position = 0;

    long long read(void* data, std::size_t size)
    {
        if (position >= failAt) return -1;
        const std::size_t count = std::min({size, step, bytes.size() - position});
        if (count > 0) std::memcpy(data, bytes.data() + position, count);
        position += count;
        return static_cast<long long>(count);
    }
    long long write(const void* data, std::size_t size)
    {
        if (position >= failAt) return -1;
        const std::size_t count = std::min(size, step);
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + count);
        position += count;
        return static_cast<long long>(count);
    }
};

std::vector<std::uint8_t> stateOf(const float (&values)[parameterCount])
{
    std::vector<std::uint8_t> bytes = {'C', 'V', 's', 't', 1, 0, 0, 0};
    for (float value : values)
    {
        std::uint8_t word[4];
        std::memcpy(word, &value, sizeof word); // our targets are little-endian
        bytes.insert(bytes.end(), word, word + 4);
    }
    return bytes;
}

TEST(SavedState, TaggedVersionedLayoutThroughAnyStream)
{
    ParameterStore store;
    store.set(parameterRegen, 0.9f);
    store.set(parameterDryWet, 0.1f);
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, stateByteCount})
    {
        TestStream out;
        out.step = step;
        ASSERT_TRUE(writeState(store, [&](const void* d, std::size_t n) { return out.write(d, n); })) << step;
        EXPECT_EQ(out.bytes, stateOf({0.9f, 0.75f, 1.0f, 0.25f, 0.1f})) << step;

        TestStream in;
        in.bytes = out.bytes;
        in.step = step;
        ParameterStore restored;
        ASSERT_TRUE(readState([&](void* d, std::size_t n) { return in.read(d, n); }, restored)) << step;
        for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(restored.get(i), store.get(i));
    }

    // Values that are not a number take their defaults; others are clamped.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestStream odd;
    odd.bytes = stateOf({nan, 5.0f, -2.0f, 0.3f, nan});
    ParameterStore restored;
    ASSERT_TRUE(readState([&](void* d, std::size_t n) { return odd.read(d, n); }, restored));
    const float expected[parameterCount] = {0.5f, 1.0f, 0.0f, 0.3f, 0.5f};
    for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(restored.get(i), expected[i]) << i;
}

TEST(SavedState, ForeignShortOrUnknownStatesChangeNothing)
{
    const std::vector<std::uint8_t> good = stateOf({0.1f, 0.2f, 0.3f, 0.4f, 0.6f});
    auto with = [&](std::size_t at, std::uint8_t value)
    {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const std::vector<std::uint8_t> legacy(good.begin() + 8, good.end()); // five floats, no header
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t failAt;
    } cases[] = {
        {"empty", {}, 1000},
        {"short by a byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1), 1000},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), 1000},
        {"five bare floats", legacy, 1000},
        {"another tag", with(0, 'c'), 1000},
        {"version 2", with(4, 2), 1000},
        {"version 0", with(4, 0), 1000},
        {"a stream that fails halfway", good, 12},
    };
    for (const auto& c : cases)
    {
        ParameterStore store;
        store.set(parameterDryWet, 0.7f);
        TestStream in;
        in.bytes = c.bytes;
        in.failAt = c.failAt;
        in.step = 5;
        EXPECT_FALSE(readState([&](void* d, std::size_t n) { return in.read(d, n); }, store)) << c.what;
        for (int i = 0; i < parameterCount; ++i)
            EXPECT_EQ(store.get(i), i == parameterDryWet ? 0.7f : parameterDefaults[i]) << c.what << ", value " << i;
    }

    // A write stream that fails or stalls fails the save.
    ParameterStore store;
    TestStream broken;
    broken.failAt = 9;
    broken.step = 5;
    EXPECT_FALSE(writeState(store, [&](const void* d, std::size_t n) { return broken.write(d, n); }));
    EXPECT_FALSE(writeState(store, [](const void*, std::size_t) { return 0LL; }));
}

// The wet impulse response's fall by 60 dB, measured on the engine itself as
// the renderer measures it: fully wet, after a warm-up of 24,000 ticks of
// silence (the feedback gain walks up to its ceiling from its reset value),
// less a twin with the same seeds that hears only silence, which removes the
// floor the input guard's noise leaves. Both the point where the energy still
// to come is 60 dB below the whole and the decay time of a T30 fit; zero where
// the render is too short to show the fall.
struct Decay
{
    double fall60Seconds = 0.0;
    double t30Seconds = 0.0;
};

Decay measuredDecay(float regen, float downRez, double rate, double renderSeconds)
{
    // Position 1 and Distance 1 ring the longest: the cascades leave the low end,
    // which the network keeps longest.
    const float parameters[parameterCount] = {regen, 1.0f, downRez, 1.0f, 1.0f};
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    state->noiseStateL = 0x2545F491u;
    state->noiseStateR = 0x6C078965u;
    constexpr std::int64_t block = 4096;
    std::vector<float> silence(block, 0.0f), impulse(block, 0.0f), outL(block), outR(block), twinL(block), twinR(block);
    const std::int64_t warmUp = 24000 * static_cast<std::int64_t>(cycleLengthFor(rate, downRez));
    for (std::int64_t done = 0; done < warmUp; done += block)
        processBlock(*state, rate, parameters, silence.data(), silence.data(), outL.data(), outR.data(),
                     static_cast<std::int32_t>(std::min(block, warmUp - done)));
    auto twin = std::make_unique<EngineState>(*state);

    const auto frames = static_cast<std::int64_t>(renderSeconds * rate);
    std::vector<double> energy(static_cast<std::size_t>(frames));
    for (std::int64_t done = 0; done < frames; done += block)
    {
        const auto n = static_cast<std::int32_t>(std::min(block, frames - done));
        impulse[0] = done == 0 ? 1.0f : 0.0f;
        processBlock(*state, rate, parameters, impulse.data(), impulse.data(), outL.data(), outR.data(), n);
        processBlock(*twin, rate, parameters, silence.data(), silence.data(), twinL.data(), twinR.data(), n);
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double l = static_cast<double>(outL[i]) - static_cast<double>(twinL[i]);
            const double r = static_cast<double>(outR[i]) - static_cast<double>(twinR[i]);
            energy[static_cast<std::size_t>(done + i)] = l * l + r * r;
        }
    }

    // Schroeder's backward integration, in dB of the whole.
    std::vector<long double> remaining(energy.size() + 1, 0.0L);
    for (std::size_t i = energy.size(); i-- > 0;) remaining[i] = remaining[i + 1] + energy[i];
    const auto levelDb = [&](std::size_t i)
    { return 10.0 * std::log10(static_cast<double>(remaining[i] / remaining[0])); };
    Decay decay;
    std::size_t from = 0, to = 0;
    for (std::size_t i = 0; i < energy.size(); ++i)
    {
        const double level = levelDb(i);
        if (from == 0 && level <= -5.0) from = i;
        if (to == 0 && level <= -35.0) to = i;
        if (level <= -60.0)
        {
            decay.fall60Seconds = static_cast<double>(i) / rate;
            break;
        }
    }
    if (decay.fall60Seconds == 0.0) return decay;
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    const double count = static_cast<double>(to - from + 1);
    for (std::size_t i = from; i <= to; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        sumT += t;
        sumL += levelDb(i);
        sumTT += t * t;
        sumTL += t * levelDb(i);
    }
    decay.t30Seconds = -60.0 * (count * sumTT - sumT * sumT) / (count * sumTL - sumT * sumL);
    return decay;
}

// Hosts stop rendering when the reported tail runs out: it must not end before
// the reverb has fallen by 60 dB, wherever Regen, DownRez and the rate put it.
TEST(TailTime, NeverEndsBeforeTheEnginesDecay)
{
    const struct
    {
        float regen, downRez;
        double rate;
    } finite[] = {
        // One frame a tick, at both common rates; Regen between measured points too.
        {0.0f, 1.0f, 48000.0},
        {0.3f, 1.0f, 48000.0},
        {0.5f, 1.0f, 48000.0},
        {0.73f, 1.0f, 48000.0},
        {0.85f, 1.0f, 48000.0},
        {1.0f, 1.0f, 48000.0},
        {0.0f, 1.0f, 44100.0},
        {0.5f, 1.0f, 44100.0},
        {1.0f, 1.0f, 44100.0},
        // Two, three and five frames a tick: DownRez stretches the decay.
        {0.5f, 0.9f, 48000.0},
        {0.8f, 0.9f, 48000.0},
        {0.2f, 0.5f, 44100.0},
        {0.5f, 0.5f, 48000.0},
        {0.5f, 1.0f, 96000.0},
        {0.6f, 0.5f, 96000.0},
    };
    for (const auto& p : finite)
    {
        const double tail = tailSeconds(p.regen, p.downRez, p.rate);
        ASSERT_TRUE(std::isfinite(tail)) << p.regen << " " << p.downRez << " " << p.rate;
        const Decay decay = measuredDecay(p.regen, p.downRez, p.rate, tail * 1.25 + 0.25);
        EXPECT_GT(decay.fall60Seconds, 0.0) << "no 60 dB fall within 1.25 times the tail at Regen " << p.regen
                                            << ", DownRez " << p.downRez << ", " << p.rate << " Hz";
        EXPECT_GE(tail, decay.fall60Seconds) << p.regen << " " << p.downRez << " " << p.rate;
        EXPECT_GE(tail, decay.t30Seconds) << p.regen << " " << p.downRez << " " << p.rate;
    }

    // Where the network ticks a few hundred times a second or fewer, the decay
    // runs into minutes: infinite, and still finite for the formats that have
    // no such value.
    const struct
    {
        float regen, downRez;
        double rate;
    } infinite[] = {{0.0f, 0.0f, 48000.0}, {1.0f, 0.0f, 192000.0}, {1.0f, 0.25f, 48000.0}, {0.5f, 0.05f, 44100.0}};
    for (const auto& p : infinite)
    {
        EXPECT_EQ(tailSeconds(p.regen, p.downRez, p.rate), std::numeric_limits<double>::infinity())
            << p.regen << " " << p.downRez << " " << p.rate;
        const double decay = decaySeconds(p.regen, p.downRez, p.rate);
        EXPECT_TRUE(std::isfinite(decay) && decay > longestFiniteTailSeconds) << p.regen << " " << p.downRez;
    }

    // Values a host may hold act as the engine takes them.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tailSeconds(nan, 1.0f, 48000.0), tailSeconds(parameterDefaults[parameterRegen], 1.0f, 48000.0));
    EXPECT_EQ(tailSeconds(inf, 1.0f, 48000.0), tailSeconds(1.0f, 1.0f, 48000.0));
    EXPECT_EQ(tailSeconds(-3.0f, 1.0f, 48000.0), tailSeconds(0.0f, 1.0f, 48000.0));
    EXPECT_EQ(tailSeconds(0.5f, nan, 48000.0), tailSeconds(0.5f, parameterDefaults[parameterDownRez], 48000.0));
    EXPECT_EQ(tailSeconds(0.5f, 7.0f, 48000.0), tailSeconds(0.5f, 1.0f, 48000.0));
    EXPECT_EQ(tailSeconds(0.5f, -1.0f, 48000.0), std::numeric_limits<double>::infinity());
    for (const double rate :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(tailSeconds(0.5f, 1.0f, rate), std::numeric_limits<double>::infinity()) << rate;
}

TEST(Identity, VersionNumbersDerivedFromOneVersion)
{
    namespace id = identity;
    const std::string numbers = std::to_string(id::versionMajor) + "." + std::to_string(id::versionMinor) + "." +
                                std::to_string(id::versionPatch);
    const std::string text = id::versionString;
    EXPECT_EQ(text.substr(0, numbers.size()), numbers);
    EXPECT_TRUE(text.size() == numbers.size() || text[numbers.size()] == '+') << "a snapshot's label follows a '+'";
    EXPECT_EQ(id::vstVendorVersion, id::versionMajor * 1000 + id::versionMinor * 100 + id::versionPatch * 10);
    EXPECT_EQ(id::auVersion >> 16, static_cast<std::uint32_t>(id::versionMajor));
}

// The descriptions go into metadata files and hosts' hints as they are: one
// line of printable ASCII, with nothing a quoted string would need escaped.
TEST(Descriptions, OnePlainLineEach)
{
    const auto plainLine = [](const char* text)
    {
        if (text == nullptr || text[0] == '\0') return false;
        for (const char* c = text; *c != '\0'; ++c)
            if (*c < ' ' || *c > '~' || *c == '"' || *c == '\\') return false;
        return true;
    };
    EXPECT_TRUE(plainLine(identity::productDescription));
    for (const ParameterInfo& parameter : parameterInfo)
        EXPECT_TRUE(plainLine(parameter.description)) << parameter.name;
}

} // namespace
} // namespace cindervault
