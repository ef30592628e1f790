// The layer's text helpers on their own, for the inputs the effect never
// holds (values above 1, negative values, wide limits) as well as its own.
#include "plugin/parameters.h"
#include "vst/sdk/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{

TEST(Float2String, EightCharactersTruncated)
{
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, "0.500000"},
        {0.7f, "0.699999"},
        {0.123456789f, "0.123456"},
        {-0.0f, "0.000000"},
        {12.5f, "12.50000"},
        {1234567.0f, "1234567."},
        {99999.99f, "99999.99"},
        {-0.25f, "-0.25000"},
        {1e9f, "too big"},
        {std::numeric_limits<float>::infinity(), "too big"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases)
    {
        char text[16];
        std::memset(text, 'x', sizeof text);
        vst2::float2string(c.value, text, 8);
        EXPECT_EQ(std::string(text), c.text) << c.value;
        for (int i = 9; i < 16; ++i) EXPECT_EQ(text[i], 'x') << c.value << ": wrote byte " << i;
    }
}

TEST(BoundedCopy, WritesExactlyLimitPlusOneBytes)
{
    struct Case
    {
        const char* source;
        int limit;
        const char* expected;
    };
    const Case cases[] = {{"Cindervault", 32, "Cindervault"},
                          {"abcdefghij", 8, "abcdefgh"},
                          {"", 8, ""},
                          {nullptr, 8, ""},
                          {"abc", 0, ""}};
    for (const Case& c : cases)
    {
        char text[48];
        std::memset(text, 'x', sizeof text);
        vst2::boundedCopy(text, c.source, c.limit);
        EXPECT_EQ(std::string(text), c.expected);
        for (int i = static_cast<int>(std::strlen(c.expected)); i <= c.limit; ++i) EXPECT_EQ(text[i], '\0') << i;
        EXPECT_EQ(text[c.limit + 1], 'x') << "limit " << c.limit;
    }
}

// Every front end shows the plug-in core's display text; the VST 2.4 effect
// shows float2string's. They agree on every value a parameter can hold.
TEST(Float2String, AgreesWithTheCoresDisplayText)
{
    for (std::uint32_t bits = 0; bits <= 0x3f800000u; bits += 97)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        char sdk[vst2::kVstMaxParamStrLen + 1];
        vst2::float2string(value, sdk, vst2::kVstMaxParamStrLen);
        char core[cindervault::parameterTextSize];
        cindervault::formatParameterValue(value, core);
        ASSERT_STREQ(sdk, core) << value;
    }
}

} // namespace
