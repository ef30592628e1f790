// The plug-in core as the front ends rely on it: texts that read back, a state
// whose bytes are fixed, rules for broken states, and the tail table.
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/state.h"
#include "plugin/tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>
#include <string>

namespace cindervault
{
namespace
{

std::string textOf(float value)
{
    char text[parameterTextSize];
    formatParameterValue(value, text);
    return text;
}

TEST(ParameterText, SixDecimalsTruncated)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.500000"},
        {0.75f, "0.750000"},
        {1.0f, "1.000000"},
        {0.0f, "0.000000"},
        {-0.0f, "0.000000"},
        {0.1f, "0.100000"}, // 0.100000001...
        {0.3f, "0.300000"},
        {0.7f, "0.699999"}, // 0.69999998...
        {0.9999999f, "0.999999"},
        {1e-7f, "0.000000"},
        {0.0000019f, "0.000001"},
        {2.0f, "1.000000"},
        {-3.0f, "0.000000"},
        {std::numeric_limits<float>::infinity(), "1.000000"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(c.value), c.text) << c.value;
}

TEST(ParameterText, ReadsBackWhatItShows)
{
    for (int step = 0; step <= 1000; ++step)
    {
        const float value = static_cast<float>(step) / 1000.0f;
        const std::string text = textOf(value);
        float parsed = -1.0f;
        ASSERT_TRUE(parseParameterValue(text.c_str(), parsed)) << text;
        EXPECT_EQ(textOf(parsed), text) << "the text read back shows the same";
        EXPECT_GE(parsed, value - 1e-6f);
        EXPECT_LE(parsed, value + 1e-6f);
    }
    const struct
    {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {" 0.25 ", true, 0.25f},
        {"+0.5", true, 0.5f},
        {"1", true, 1.0f},
        {"7", true, 7.0f},
        {"0.1", true, 0.1f},                       // 0.100000001 is the float just above 0.1
        {"0.7", true, std::nextafter(0.7f, 1.0f)}, // the nearest, 0.69999998, would show 0.699999
        {"-1", true, -1.0f},
        {"0,5", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"abc", false, 0},
        {"0.5x", false, 0},
        {"1e400", false, 0},
    };
    for (const auto& c : cases)
    {
        float value = 99.0f;
        EXPECT_EQ(parseParameterValue(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    float untouched = 0.0f;
    EXPECT_FALSE(parseParameterValue(nullptr, untouched));
}

std::string roundedTextOf(float value)
{
    char text[parameterTextSize];
    formatRoundedParameterValue(value, text);
    return text;
}

TEST(ParameterText, ThreeDecimalsRounded)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.500"},
        {0.7f, "0.700"}, // 0.69999998...: rounded up, not cut to 0.699
        {0.1f, "0.100"},
        {0.0625f, "0.063"}, // an exact half: up
        {0.0004999f, "0.000"},
        {0.0005f, "0.001"}, // 0.000500000024: above the half
        {0.12345f, "0.123"},
        {0.9994999f, "0.999"},
        {0.9995f, "0.999"},  // 0.99949998: just below the half
        {0.99951f, "1.000"}, // rounds into the whole digit
        {1.0f, "1.000"},
        {0.0f, "0.000"},
        {-0.0f, "0.000"},
        {2.0f, "1.000"},
        {-3.0f, "0.000"},
        {std::numeric_limits<float>::infinity(), "1.000"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundedTextOf(c.value), c.text) << c.value;
}

// Every text the rule can show, read back, shows itself again and lies within
// a float's step of the thousandth it names.
TEST(ParameterText, RoundedTextsReadBack)
{
    for (int step = 0; step <= 1000; ++step)
    {
        char expected[parameterTextSize];
        std::snprintf(expected, sizeof expected, "%d.%03d", step / 1000, step % 1000);
        float parsed = -1.0f;
        ASSERT_TRUE(parseParameterValue(expected, parsed)) << expected;
        EXPECT_EQ(roundedTextOf(parsed), expected);
        EXPECT_EQ(roundedTextOf(static_cast<float>(step) / 1000.0f), expected);
        EXPECT_NEAR(parsed, static_cast<double>(step) / 1000.0, 1e-7);
    }
}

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
    store.snapshot(values);
    const float expected[parameterCount] = {1.0f, 0.0f, parameterDefaults[parameterDownRez], 0.125f,
                                            parameterDefaults[parameterDryWet]};
    for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(values[i], expected[i]) << i;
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
        std::memcpy(data, bytes.data() + position, count);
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

TEST(TailTime, MeasuredPointsAndBetween)
{
    const struct
    {
        float regen;
        double seconds;
    } measured[] = {{0.0f, 0.22}, {0.2f, 0.55}, {0.5f, 2.03}, {0.75f, 6.07}, {1.0f, 8.48}};
    for (const auto& m : measured) EXPECT_NEAR(tailSeconds(m.regen), m.seconds, 1e-6) << m.regen;

    double previous = 0.0;
    for (int step = 0; step <= 100; ++step)
    {
        const double tail = tailSeconds(static_cast<float>(step) / 100.0f);
        EXPECT_GE(tail, previous) << "a longer Regen never gives a shorter tail";
        previous = tail;
    }
    for (const float odd :
         {-1.0f, 3.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const double tail = tailSeconds(odd);
        EXPECT_TRUE(std::isfinite(tail) && tail > 0.0) << odd;
    }
    EXPECT_EQ(tailSeconds(std::numeric_limits<float>::quiet_NaN()), tailSeconds(parameterDefaults[parameterRegen]));
}

TEST(Identity, VersionNumbersDerivedFromOneVersion)
{
    namespace id = identity;
    EXPECT_EQ(std::to_string(id::versionMajor) + "." + std::to_string(id::versionMinor) + "." +
                  std::to_string(id::versionPatch),
              id::versionString);
    EXPECT_EQ(id::vstVendorVersion, id::versionMajor * 1000 + id::versionMinor * 100 + id::versionPatch * 10);
    EXPECT_EQ(id::auVersion >> 16, static_cast<std::uint32_t>(id::versionMajor));
    EXPECT_EQ(id::vstUniqueId, 0x63766c74) << "'cvlt' is in every saved project";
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
