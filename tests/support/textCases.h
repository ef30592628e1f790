// The texts every format that shows values to three decimals (VST 3, CLAP)
// must agree on: what a host's value is shown as, and what a typed text is
// read as. The host tests run them through the built plug-ins, natively and
// under wine, and the core's test through the core's functions. Header only:
// the same test sources are cross-built for Windows.
#pragma once

#include <limits>

namespace cindervault::testsupport
{

// A host's value of one parameter and the text shown for it; read back, the
// text gives a value that shows the same text again.
struct ShownTextCase
{
    int index;
    double hostValue;
    const char* text;
};

inline constexpr ShownTextCase shownTextCases[] = {
    {4, 0.5, "0.500"},
    {4, 1.0, "1.000"},
    {4, 0.0, "0.000"},
    {4, -0.0, "0.000"},
    {0, static_cast<double>(0.7f), "0.700"}, // 0.69999998: rounded, not cut
    {1, static_cast<double>(0.123456789f), "0.123"},
    {2, 0.0625, "0.063"}, // an exact half: up
    {0, 0.6875, "0.688"}, // a preset's sixteenth, rounded as any value
    {2, static_cast<double>(0.9996f), "1.000"},
    {3, 0.0004, "0.000"},
    {0, 1.5, "1.000"}, // shown as the value it stands for
    {1, -0.25, "0.000"},
    {2, 1e300, "1.000"}, // no float overflow on the way
    {2, std::numeric_limits<double>::infinity(), "1.000"},
    {2, -std::numeric_limits<double>::infinity(), "0.000"},
    {3, std::numeric_limits<double>::quiet_NaN(), "0.250"}, // Distance's default
    {2, std::numeric_limits<double>::quiet_NaN(), "1.000"}, // DownRez's default
};

// A text a user types for Regen: accepted or refused, and if accepted, the
// text the value it gives is shown as.
struct TypedTextCase
{
    const char* text;
    bool accepted;
    const char* shown;
};

inline constexpr TypedTextCase typedTextCases[] = {
    {"0.7", true, "0.700"},      {" 1 ", true, "1.000"},    {"\t0.25\t", true, "0.250"},
    {"+0.5", true, "0.500"},     {"5e-1", true, "0.500"},   {"0.123456", true, "0.123"},
    {"0.699999", true, "0.700"}, {"0.6875", true, "0.688"}, {"2.5", true, "1.000"}, // brought into range
    {"-3", true, "0.000"},       {"", false, nullptr},      {"   ", false, nullptr},
    {"abc", false, nullptr},     {"0.5x", false, nullptr},  {"0.5 x", false, nullptr},
    {"--1", false, nullptr},     {"0,5", false, nullptr},   {"0x1p-1", false, nullptr},
    {"nan", false, nullptr},     {"NaN", false, nullptr},   {"-nan", false, nullptr},
    {"inf", false, nullptr},     {"-inf", false, nullptr},  {"infinity", false, nullptr},
    {"1e400", false, nullptr}, // beyond every float
};

} // namespace cindervault::testsupport
