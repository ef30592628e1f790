#include "engine/noise.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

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

// Both states in one register, as the frame loop steps them: each lane exactly
// as the scalar forms, at the window's edges (where a wrong comparison shows)
// and along a walk where about half the frames take the extra step.
TEST(Noise, BothLanesAtOnceAsTheScalarForms)
{
    const std::uint32_t base = 123456789u;
    const std::uint32_t pairs[][2] = {
        {10937717u, 696678591u},    {base, base},
        {base, base + 0x40000000u}, {base + 0x40000000u, base},
        {base, base + 0x3FFFFFFFu}, {base + 0x3FFFFFFFu, base},
        {base, base + 0x40000001u}, {base + 0x40000001u, base},
        {0xFFFFFFF0u, 5u},          {5u, 0xFFFFFFF0u},
        {0x80000000u, 0x7FFFFFFFu}, {0x7FFFFFFFu, 0xC0000000u},
        {1u, 0xFFFFFFFFu},          {0xFFFFFFFFu, 0x3FFFFFFFu},
    };
    for (const auto& p : pairs)
    {
        const NoiseLanes both = decorrelate(noiseLanes(p[0], p[1]));
        EXPECT_EQ(noiseLeft(both), p[0]) << p[0] << ", " << p[1];
        EXPECT_EQ(noiseRight(both), decorrelate(p[0], p[1])) << p[0] << ", " << p[1];
        EXPECT_EQ(both[1] | both[3], 0u);
    }

    std::uint32_t left = 0x2468ACE1u, right = 0x13579BDFu;
    NoiseLanes both = noiseLanes(left, right);
    int extraSteps = 0;
    for (int i = 0; i < 100000; ++i)
    {
        extraSteps += decorrelate(stepNoise(left), stepNoise(right)) != stepNoise(right);
        advanceNoise(left, right);
        both = advanceNoise(both);
        ASSERT_EQ(noiseLeft(both), left) << i;
        ASSERT_EQ(noiseRight(both), right) << i;
        const Pair asDoubles = toPair(both);
        ASSERT_EQ(asDoubles[laneL], static_cast<double>(left));
        ASSERT_EQ(asDoubles[laneR], static_cast<double>(right));
    }
    EXPECT_GT(extraSteps, 40000);
    EXPECT_LT(extraSteps, 60000);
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

TEST(Noise, SeedsFromAnotherSourceOfDrawsFollowTheSameRule)
{
    // A draw of 0 (and one whose negation lies below 16386) is drawn again.
    struct Draws
    {
        std::uint32_t values[4];
        int next = 0;
    } draws{{0u, 4294967295u - 100u, 41u, 1804289383u}};
    auto state = std::make_unique<EngineState>();
    seedNoiseStates(
        *state,
        [](void* source)
        {
            auto* d = static_cast<Draws*>(source);
            return d->values[d->next++];
        },
        &draws);
    EXPECT_EQ(state->noiseStateL, 0u - 41u);
    EXPECT_EQ(state->noiseStateR, 0u - 1804289383u);
    EXPECT_EQ(draws.next, 4);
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

    // The two-lane form the sample loop calls: every pairing of rows, each lane
    // with a state of its own, and each lane exactly as the scalar guard.
    const std::uint32_t otherState = 123456789u;
    const double otherSubstitute = static_cast<double>(otherState) * 1.18e-17;
    for (const Row& left : rows)
    {
        for (const Row& right : rows)
        {
            const Pair guarded = guardInputs(Pair{left.input, right.input}, noiseLanes(state, otherState));
            const double expectedR = right.expected == substitute ? otherSubstitute : right.expected;
            EXPECT_EQ(test::bitsOf(guarded[laneL]), test::bitsOf(left.expected)) << left.input << ", " << right.input;
            EXPECT_EQ(test::bitsOf(guarded[laneR]), test::bitsOf(expectedR)) << left.input << ", " << right.input;
        }
    }
    // The top of the range passes, as any finite value does.
    const double largest = std::numeric_limits<double>::max();
    const Pair top = guardInputs(Pair{largest, -largest}, noiseLanes(state, otherState));
    EXPECT_EQ(top[laneL], largest);
    EXPECT_EQ(top[laneR], -largest);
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

// The two-lane dither the sample loop calls, against the one-channel form, on
// mixes placed a few dither steps from a halfway point between two floats
// (where the dither's size, not only its sign, decides the rounding), across
// the exponents, and on the rare mixes that take the one-channel route inside
// it: zeros, subnormal and non-finite floats, the float range's edges.
TEST(Noise, TwoLaneDitherMatchesTheOneChannelForm)
{
    std::vector<double> mixes;
    for (int exponent : {-125, -60, -20, -1, 0, 1, 30, 127})
    {
        for (int offset : {-5, -3, -2, -1, 0, 1, 2, 3, 5})
        {
            // 2^24 + 2k + 1 halves: halfway between two floats of this exponent,
            // then `offset` steps of 2^-30 float steps away from it.
            const double halfway = std::ldexp(static_cast<double>((1 << 24) + 2 * 4321 + 1), exponent - 25);
            const double mix = halfway + std::ldexp(static_cast<double>(offset), exponent - 24 - 30);
            mixes.push_back(mix);
            mixes.push_back(-mix);
        }
    }
    const double smallestNormal = static_cast<double>(std::numeric_limits<float>::min());
    const double largestFloat = static_cast<double>(std::numeric_limits<float>::max());
    for (double edge : {0.0, -0.0, 1e-45, smallestNormal, smallestNormal * (1.0 - 0x1p-30), largestFloat,
                        largestFloat * (1.0 + 0x1p-25), 1e300, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()})
    {
        mixes.push_back(edge);
        mixes.push_back(-edge);
    }

    std::uint32_t left = 0x2468ACE1u, right = 0x13579BDFu;
    int decided = 0;
    for (int round = 0; round < 40; ++round)
    {
        for (std::size_t i = 0; i < mixes.size(); ++i)
        {
            const double mixL = mixes[i], mixR = mixes[(i * 7 + static_cast<std::size_t>(round)) % mixes.size()];
            advanceNoise(left, right);
            float outL = 0.0f, outR = 0.0f;
            ditherPair(Pair{mixL, mixR}, noiseLanes(left, right), outL, outR);
            const float expectedL = ditherSample(mixL, left), expectedR = ditherSample(mixR, right);
            ASSERT_EQ(test::bitsOf(outL), test::bitsOf(expectedL)) << mixL << " with state " << left;
            ASSERT_EQ(test::bitsOf(outR), test::bitsOf(expectedR)) << mixR << " with state " << right;
            decided += outL != static_cast<float>(mixL);
        }
    }
    EXPECT_GT(decided, 100); // the cases do lie where the dither decides
}

} // namespace
} // namespace cindervault
