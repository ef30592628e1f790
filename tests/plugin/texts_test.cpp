// The core's texts, as every front end shows and reads them: the two display
// rules, the reading of typed text, the host-value forms of VST 3 and CLAP
// (with the table their host tests run too), the preset slug in the ids hosts
// save, and the copy into a host's field.
#include "plugin/parameters.h"
#include "plugin/presets.h"
#include "plugin/texts.h"
#include "tests/support/textCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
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
        {"nan", false, 0},
        {"-nan", false, 0},
        {"nan(1)", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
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

// The host tests' table, through the core's functions: a failure here names
// the rule, one there the front end.
TEST(HostValueText, SharedCasesShowAndReadBack)
{
    for (const testsupport::ShownTextCase& c : testsupport::shownTextCases)
    {
        char text[parameterTextSize];
        formatHostValue(c.index, c.hostValue, text);
        EXPECT_STREQ(text, c.text) << "index " << c.index << " value " << c.hostValue;
        double back = -1.0;
        ASSERT_TRUE(hostValueFromText(c.index, c.text, back)) << c.text;
        formatHostValue(c.index, back, text);
        EXPECT_STREQ(text, c.text) << "read back";
    }
    for (const testsupport::TypedTextCase& t : testsupport::typedTextCases)
    {
        double value = 0.25;
        EXPECT_EQ(hostValueFromText(parameterRegen, t.text, value), t.accepted) << '"' << t.text << '"';
        if (!t.accepted)
        {
            EXPECT_EQ(value, 0.25) << t.text << ": left alone";
            continue;
        }
        EXPECT_GE(value, 0.0) << t.text;
        EXPECT_LE(value, 1.0) << t.text;
        char text[parameterTextSize];
        formatHostValue(parameterRegen, value, text);
        EXPECT_STREQ(text, t.shown) << t.text;
    }
    double value = 0.25;
    EXPECT_FALSE(hostValueFromText(parameterRegen, nullptr, value));
}

// The slugs are in saved projects (CLAP preset provider ids, LV2 preset URIs):
// the factory presets' must never change, and the rule keeps a name's edges
// and runs of punctuation to one hyphen inside.
TEST(PresetSlug, SavedIdsStayAndTheRuleHolds)
{
    const char* saved[factoryPresetCount] = {"default",    "small-room", "medium-room",  "chamber",    "hall",
                                             "large-hall", "cathedral",  "endless-tail", "lo-fi-space"};
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
        EXPECT_EQ(presetSlug(factoryPresets[i].name), saved[i]) << factoryPresets[i].name;
    const struct
    {
        const char* name;
        const char* slug;
    } cases[] = {
        {"Lo-Fi Space", "lo-fi-space"},
        {"  Hall  ", "hall"},
        {"Room #2!", "room-2"},
        {"A -- B", "a-b"},
        {"(Dark)", "dark"},
        {"ALL CAPS", "all-caps"},
        {"---", ""},
        {"", ""},
        {"caf\xc3\xa9 bar", "caf-bar"},
    };
    for (const auto& c : cases) EXPECT_EQ(presetSlug(c.name), c.slug) << '"' << c.name << '"';
    EXPECT_EQ(presetSlug(nullptr), "");
}

TEST(CopyText, TerminatedCutAndZeroFilledWithinTheField)
{
    const struct
    {
        const char* source;
        std::size_t size;
        const char* expected;
    } cases[] = {{"Cindervault", 33, "Cindervault"},
                 {"abcdefghij", 9, "abcdefgh"},
                 {"abc", 4, "abc"},
                 {"", 9, ""},
                 {nullptr, 9, ""},
                 {"abc", 1, ""}};
    for (const auto& c : cases)
    {
        char field[48];
        std::memset(field, 'x', sizeof field);
        ASSERT_TRUE(copyText(field, c.size, c.source));
        EXPECT_STREQ(field, c.expected);
        for (std::size_t i = std::strlen(c.expected); i < c.size; ++i) EXPECT_EQ(field[i], '\0') << i;
        EXPECT_EQ(field[c.size], 'x') << "size " << c.size << ": wrote beyond the field";
    }
    char untouched = 'x';
    EXPECT_FALSE(copyText(&untouched, 0, "abc"));
    EXPECT_EQ(untouched, 'x');
    EXPECT_FALSE(copyText(static_cast<char*>(nullptr), 8, "abc"));
    char16_t wide[4];
    ASSERT_TRUE(copyText(wide, "0.5\xe9"));
    EXPECT_EQ(wide[0], u'0');
    EXPECT_EQ(wide[2], u'5');
    EXPECT_EQ(wide[3], u'\0') << "cut at the field's last unit";
}

} // namespace
} // namespace cindervault
