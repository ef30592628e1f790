#include "plugin/texts.h"

#include "plugin/parameters.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cindervault
{

namespace
{

// "NaN" for not a number; else false, and the value clamped to 0..1.
bool writeNotANumber(float value, float& inRange, char (&text)[parameterTextSize])
{
    if (std::isnan(value))
    {
        std::memcpy(text, "NaN", 4);
        return true;
    }
    inRange = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return false;
}

// A value of 0..1 given in units of its last decimal ("0.500000" is 500000
// at six decimals), written out with that many decimals.
void writeDecimals(std::uint32_t units, int decimals, char (&text)[parameterTextSize])
{
    std::uint32_t one = 1;
    for (int i = 0; i < decimals; ++i) one *= 10u;
    text[0] = static_cast<char>('0' + units / one);
    text[1] = '.';
    units %= one;
    for (int i = decimals + 1; i >= 2; --i)
    {
        text[i] = static_cast<char>('0' + units % 10u);
        units /= 10u;
    }
    text[decimals + 2] = '\0';
}

} // namespace

void formatParameterValue(float value, char (&text)[parameterTextSize])
{
    float inRange = 0.0f;
    if (writeNotANumber(value, inRange, text)) return;
    // A float in 0..1 times 10^6 is exact in a double (24 + 20 bits), so the
    // truncation sees the value's own digits.
    writeDecimals(static_cast<std::uint32_t>(static_cast<double>(inRange) * 1000000.0), 6, text);
}

void formatRoundedParameterValue(float value, char (&text)[parameterTextSize])
{
    float inRange = 0.0f;
    if (writeNotANumber(value, inRange, text)) return;
    // The float times 1000 and the added half are exact in a double (24 + 10
    // bits), so the floor rounds the value itself, not a nearby product.
    writeDecimals(static_cast<std::uint32_t>(std::floor(static_cast<double>(inRange) * 1000.0 + 0.5)), 3, text);
}

bool parseParameterValue(const char* text, float& value)
{
    if (text == nullptr) return false;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (begin < end && *begin == '+') ++begin; // from_chars takes no plus sign
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || begin == end || !std::isfinite(parsed)) return false;
    // The float at or just above the decimal: it is less than a millionth
    // above, so a value read from a text shows that same text again, whether
    // the text was truncated to six decimals or rounded to three.
    float nearest = static_cast<float>(parsed);
    if (static_cast<double>(nearest) < parsed)
        nearest = std::nextafter(nearest, std::numeric_limits<float>::infinity());
    value = nearest;
    return true;
}

void formatHostValue(int index, double hostValue, char (&text)[parameterTextSize])
{
    formatRoundedParameterValue(parameterFromHost(index, hostValue), text);
}

bool hostValueFromText(int index, const char* text, double& hostValue)
{
    float parsed = 0.0f;
    if (!parseParameterValue(text, parsed)) return false;
    hostValue = static_cast<double>(sanitizeParameter(index, parsed));
    return true;
}

std::string presetSlug(const char* name)
{
    std::string slug;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c)
    {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (plain)
            slug += lower;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

} // namespace cindervault
