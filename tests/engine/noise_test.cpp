#include "engine/noise.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace cindervault
{
namespace
{

TEST(Noise, XorshiftSequenceFromOne)
{
    std::uint32_t s = 1;
    const std::uint32_t expected[] = {270369u, 67634689u, 2647435461u, 307599695u};
    for (const std::uint32_t e : expected)
    {
        s = stepNoise(s);
        EXPECT_EQ(s, e);
    }
}

TEST(Noise, RightStateStepsAgainWithinTheWindow)
{
    // 685740874 apart, less than 2^30: one more step.
    EXPECT_EQ(decorrelate(10937717u, 696678591u), 883725591u);
    const std::uint32_t base = 123456789u;
    EXPECT_EQ(decorrelate(base, base + 0x40000000u), base + 0x40000000u); // exactly 2^30 ahead: no step
    EXPECT_EQ(decorrelate(base + 0x40000000u, base), base);               // exactly 2^30 behind: no step
    EXPECT_EQ(decorrelate(base, base + 0x3FFFFFFFu), stepNoise(base + 0x3FFFFFFFu));
    EXPECT_EQ(decorrelate(base + 0x3FFFFFFFu, base), stepNoise(base));
    EXPECT_EQ(decorrelate(0xFFFFFFF0u, 5u), stepNoise(5u)); // across the wrap of the circle
}

TEST(Noise, SeedsAreTheNegatedFirstNonZeroDraws)
{
    for (const unsigned seed : {1u, 7u, 12345u})
    {
        std::srand(seed);
        auto state = std::make_unique<EngineState>();
        resetEngineState(*state);
        std::srand(seed);
        auto expected = []()
        {
            int r;
            do r = std::rand();
            while (r == 0);
            return static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(r));
        };
        const std::uint32_t left = expected(), right = expected();
        EXPECT_EQ(state->noiseStateL, left);
        EXPECT_EQ(state->noiseStateR, right);
        EXPECT_GE(state->noiseStateL, 16386u);
    }
    EXPECT_EQ(0u - 41u, 4294967255u); // a draw of 41
}

TEST(Noise, GuardReplacesTinyAndNonFiniteInputs)
{
    const std::uint32_t state = 3000000000u;
    const double substitute = static_cast<double>(state) * 1.18e-17;
    const float nearest = 1.18e-23f; // lies below 1.18e-23
    struct Row
    {
        double input;
        double expected;
    };
    const Row rows[] = {
        {0.0, substitute},
        {-0.0, substitute},
        {-1.0e-24, substitute},
        {1.18e-23, 1.18e-23}, // exactly the threshold passes
        {static_cast<double>(nearest), substitute},
        {static_cast<double>(std::nextafter(nearest, 1.0f)), static_cast<double>(std::nextafter(nearest, 1.0f))},
        {-0.25, -0.25},
        {1e300, 1e300},
        {std::numeric_limits<double>::quiet_NaN(), substitute},
        {std::numeric_limits<double>::infinity(), substitute},
        {-std::numeric_limits<double>::infinity(), substitute},
    };
    for (const Row& row : rows)
        EXPECT_EQ(test::bitsOf(guardInput(row.input, state)), test::bitsOf(row.expected)) << row.input;
    EXPECT_EQ(guardInput(0.0, 1u), 1.18e-17);
}

TEST(Noise, ExponentAndPowerOfTwoMatchTheLibrary)
{
    std::uint32_t s = 99u;
    for (int i = 0; i < 200000; ++i)
    {
        s = stepNoise(s);
        float f;
        std::memcpy(&f, &s, sizeof f);
        if (!std::isfinite(f)) continue;
        int e = 0;
        std::frexp(f, &e);
        ASSERT_EQ(floatExponent(f), e) << f;
    }
    for (const float f : {0.0f, -0.0f, 1e-45f, -1e-45f, 1.1754942e-38f, 1.0f, 0.5f, 3.4028235e38f})
    {
        int e = 0;
        std::frexp(f, &e);
        EXPECT_EQ(floatExponent(f), e) << f;
    }
    for (int k = -86; k <= 190; ++k) EXPECT_EQ(powerOfTwo(k), std::ldexp(1.0, k)) << k;
}

TEST(Noise, DitherDecidesOnlyNearRoundingBoundaries)
{
    std::uint32_t left = 0x89ABCDEFu, right = 0x12345678u;
    float outL, outR;
    // Far from a boundary: the plain rounding.
    ditherToFloat(0.1, -0.3, left, right, outL, outR);
    EXPECT_EQ(outL, 0.1f);
    EXPECT_EQ(outR, -0.3f);

    // Exactly halfway between two floats: the side of the dither's sign wins,
    // not the even neighbour.
    const double below = 1.0, above = static_cast<double>(std::nextafter(1.0f, 2.0f));
    const double halfway = (below + above) / 2.0;
    int roundedUp = 0;
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t before = left;
        ditherToFloat(halfway, 0.0, left, right, outL, outR);
        EXPECT_EQ(left, stepNoise(before));
        // The dither survives the double addition only when it exceeds half a
        // double step; a tie goes to the even neighbour, 1.0.
        const double sum = halfway + std::ldexp(1.0, 63) * (static_cast<double>(left) - 2147483647.0) * 3.553e-44;
        EXPECT_EQ(static_cast<double>(outL), sum > halfway ? above : below);
        if (sum > halfway) ++roundedUp;
        // A mix of 0 is stored as a tiny float with the sign of the centred state.
        EXPECT_NE(outR, 0.0f);
        EXPECT_LT(std::fabs(outR), 3.6e-16f);
        EXPECT_EQ(std::signbit(outR), static_cast<double>(right) < 2147483647.0);
    }
    EXPECT_GT(roundedUp, 10); // not the even neighbour every time

    // The extended-precision dither agrees with the double one except in rare
    // rounding cases, and advances the states the same way.
    std::uint32_t l1 = 1u, r1 = 2u, l2 = 1u, r2 = 2u;
    int differ = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const double mix = std::sin(i * 0.001) * 0.7;
        float a, b, c, d;
        ditherToFloat(mix, -mix, l1, r1, a, b);
        advanceNoise(l2, r2);
        c = ditherSampleExtended(mix, l2);
        d = ditherSampleExtended(-mix, r2);
        differ += (a != c) + (b != d);
    }
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_LT(differ, 5);
}

} // namespace
} // namespace cindervault
