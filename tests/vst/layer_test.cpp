// The VST 2.4 effect's display text against the routine that produced it in
// earlier releases, kept here as the oracle: hosts and users have seen its
// bytes, so the core's rule that replaced it must give the same ones for every
// value the effect can hold.
#include "plugin/parameters.h"
#include "vst/CindervaultVst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{

// The earlier routine, unchanged but for its names and the checks of arguments
// the effect never passed: `value` as decimal text of
// exactly `maxLength` characters plus the terminator, the fraction truncated,
// every byte up to text[maxLength] written.
void oracleCopy(char* text, const char* source, int maxLength)
{
    int i = 0;
    for (; i < maxLength && source[i] != '\0'; ++i) text[i] = source[i];
    for (; i < maxLength; ++i) text[i] = '\0';
    text[maxLength] = '\0';
}

void oracleText(float value, char* text, int maxLength)
{
    const int width = maxLength < 32 ? maxLength : 32;
    char digits[40];
    int length = 0;
    double v = static_cast<double>(value);
    if (std::isnan(v))
    {
        oracleCopy(text, "NaN", maxLength);
        return;
    }
    if (v < 0.0)
    {
        digits[length++] = '-';
        v = -v;
    }
    double integerPart = std::floor(v);
    int integerDigits = 1;
    for (double scale = 10.0; scale <= integerPart && integerDigits < 40; scale *= 10.0) ++integerDigits;
    if (length + integerDigits > width || !std::isfinite(v))
    {
        oracleCopy(text, "too big", maxLength);
        return;
    }
    for (int i = integerDigits - 1; i >= 0; --i)
    {
        digits[length + i] = static_cast<char>('0' + static_cast<int>(std::fmod(integerPart, 10.0)));
        integerPart = std::floor(integerPart / 10.0);
    }
    length += integerDigits;
    if (length < width) digits[length++] = '.';
    const int fractionDigits = width - length;
    double fractionScale = 1.0;
    for (int i = 0; i < fractionDigits; ++i) fractionScale *= 10.0;
    double m = std::fmod(v, 1.0) * fractionScale;
    for (int i = fractionDigits - 1; i >= 0; --i)
    {
        digits[length + i] = m > 0.0 ? static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0))) : '0';
        m = m / 10.0;
    }
    length += fractionDigits;
    digits[length] = '\0';
    oracleCopy(text, digits, maxLength);
}

class DisplayText : public ::testing::Test
{
protected:
    std::unique_ptr<cindervault::Cindervault> effect = std::make_unique<cindervault::Cindervault>(nullptr);

    // The effect's text for `value` set on Distance, and the oracle's for the
    // value the effect then holds: all bytes the host's field has, and none
    // beyond it.
    void expectShippedBytes(float value)
    {
        effect->setParameter(cindervault::parameterDistance, value);
        const float held = effect->getParameter(cindervault::parameterDistance);
        char shown[vst2::kVstMaxParamStrLen + 8];
        char expected[vst2::kVstMaxParamStrLen + 8];
        std::memset(shown, 'x', sizeof shown);
        std::memset(expected, 'x', sizeof expected);
        effect->getParameterDisplay(cindervault::parameterDistance, shown);
        oracleText(held, expected, vst2::kVstMaxParamStrLen);
        ASSERT_EQ(std::memcmp(shown, expected, sizeof shown), 0)
            << "value " << value << ": shown \"" << std::string(shown, vst2::kVstMaxParamStrLen) << "\", shipped \""
            << std::string(expected, vst2::kVstMaxParamStrLen) << '"';
    }
};

// Every displayed step of 0..1 (a millionth) is where truncation turns over:
// the floats a few steps of their own spacing either side of each.
TEST_F(DisplayText, SameBytesAroundEveryDisplayedStep)
{
    constexpr int ulps = 3;
    for (int step = 0; step <= 1000000; ++step)
    {
        float value = static_cast<float>(static_cast<double>(step) / 1000000.0);
        for (int i = 0; i < ulps; ++i) value = std::nextafter(value, -1.0f);
        for (int i = 0; i <= 2 * ulps; ++i)
        {
            expectShippedBytes(value);
            if (HasFatalFailure()) return;
            value = std::nextafter(value, 2.0f);
        }
    }
}

// The edges, and what a host may send beyond them: the effect holds the value
// the store's rule gives and shows it as the earlier releases did.
TEST_F(DisplayText, SameBytesAtTheEdgesAndBeyond)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            1e-7f,
                            std::nextafter(1.0f, 0.0f),
                            1.0f,
                            std::nextafter(1.0f, 2.0f),
                            12.5f,
                            1e9f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::denorm_min(),
                            -0.25f,
                            -std::numeric_limits<float>::max(),
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values) expectShippedBytes(value);
}

} // namespace
