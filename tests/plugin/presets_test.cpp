// The factory presets as every format lists and applies them: values a host
// stores unchanged, names that are distinct, short and safe in any format's
// text, the default settings first, and the lookups and the store they feed.
#include "plugin/parameters.h"
#include "plugin/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace cindervault
{
namespace
{

TEST(FactoryPresets, ValuesInRangeNamesDistinctShortAndPlain)
{
    ASSERT_GE(factoryPresetCount, 2u);
    std::set<std::string> names;
    for (const FactoryPreset& preset : factoryPresets)
    {
        ASSERT_NE(preset.name, nullptr);
        const std::string name = preset.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "a second preset of that name";
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), factoryPresetNameLimit);
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');
        // Printable ASCII without the characters that need escaping in TTL,
        // JSON or a file name.
        for (char c : name) EXPECT_TRUE(c >= ' ' && c <= '~' && std::strchr("\"\\/:*?<>|", c) == nullptr) << c;
        ASSERT_NE(preset.purpose, nullptr);
        EXPECT_GT(std::strlen(preset.purpose), 0u);
        for (int i = 0; i < parameterCount; ++i)
        {
            const float value = preset.values[i];
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "parameter " << i << ": " << value;
            EXPECT_EQ(sanitizeParameter(i, value), value) << "parameter " << i << " is changed by the store";
        }
    }
}

// The README promises multiples of 1/16, which VST 2.4's six decimals show
// exactly ("0.312500"; the three decimals of VST 3 and CLAP round them as any
// value, "0.688" for 0.6875, see the shared text cases).
TEST(FactoryPresets, ValuesOnTheSixteenthsGrid)
{
    for (const FactoryPreset& preset : factoryPresets)
        for (int i = 0; i < parameterCount; ++i)
        {
            const float value = preset.values[i];
            SCOPED_TRACE(std::string(preset.name) + ", parameter " + std::to_string(i));
            const float sixteenths = value * 16.0f;
            EXPECT_EQ(sixteenths, std::floor(sixteenths)) << value << " is not a multiple of 1/16";
            char text[parameterTextSize];
            formatParameterValue(value, text);
            char exact[32];
            std::snprintf(exact, sizeof exact, "%.6f", static_cast<double>(value));
            EXPECT_STREQ(text, exact);
        }
}

// A fresh instance shows the first preset: it must be what a fresh instance is.
TEST(FactoryPresets, FirstIsTheDefaultSettings)
{
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ(factoryPresets[0].values[i], parameterDefaults[i]) << "parameter " << i;
}

TEST(FactoryPresets, FoundByExactNameAndByPosition)
{
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
    {
        EXPECT_EQ(findFactoryPreset(factoryPresets[i].name), &factoryPresets[i]);
        EXPECT_EQ(factoryPresetAt(i), &factoryPresets[i]);
    }
    EXPECT_EQ(factoryPresetAt(factoryPresetCount), nullptr);
    EXPECT_EQ(factoryPresetAt(~std::size_t{0}), nullptr);
    const std::string first = factoryPresets[0].name;
    std::string upper = first;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string padded = first + " ";
    for (const char* other : {"", "Nothing Like It", upper.c_str(), padded.c_str()})
        EXPECT_EQ(findFactoryPreset(other), nullptr) << '"' << other << '"';
    EXPECT_EQ(findFactoryPreset(nullptr), nullptr);
}

TEST(FactoryPresets, ApplyingSetsEveryValueThroughTheStoresRule)
{
    for (const FactoryPreset& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        ParameterStore store;
        for (int i = 0; i < parameterCount; ++i) store.set(i, 0.0625f * static_cast<float>(i + 3));
        applyFactoryPreset(preset, store);
        for (int i = 0; i < parameterCount; ++i) EXPECT_EQ(store.get(i), preset.values[i]) << "parameter " << i;
    }
    // A preset of the caller's own with values the store does not keep.
    const FactoryPreset wild = {
        "wild",
        {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f},
        "out of range"};
    ParameterStore store;
    store.set(parameterDownRez, 0.25f);
    applyFactoryPreset(wild, store);
    EXPECT_EQ(store.get(parameterRegen), 1.0f);
    EXPECT_EQ(store.get(parameterPosition), 0.0f);
    EXPECT_EQ(store.get(parameterDownRez), parameterDefaults[parameterDownRez]);
    EXPECT_EQ(store.get(parameterDistance), 1.0f);
    EXPECT_EQ(store.get(parameterDryWet), 0.5f);
}

} // namespace
} // namespace cindervault
