#include "engine/injection.h"
#include "engine/tank.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace cindervault
{
namespace
{

TEST(Tank, MixIsFiveTimesAnInvolution)
{
    const Pair x[6] = {{0.5, -1.0}, {-0.25, 2.0}, {0.125, 3.0}, {1.0, -4.0}, {-2.0, 5.0}, {0.75, -6.0}};
    Pair y[6], back[6];
    mixStage(x, y);
    mixStage(y, back);
    for (int j = 0; j < 6; ++j)
        for (int lane = 0; lane < 2; ++lane) EXPECT_EQ(back[j][lane], 5.0 * x[j][lane]) << j;

    const Pair equal[6] = {{3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}};
    mixStage(equal, y);
    EXPECT_EQ(y[0][laneL], 15.0);
    for (int j = 1; j < 6; ++j) EXPECT_EQ(y[j][laneR], 3.0);
}

// One impulse into all six stage-1 slots of one chain, nothing after it: the
// chain's output stays silent until the shortest path through its six stages
// (plus the mix of the last) has been travelled.
TEST(Tank, FirstOutputOfAnImpulseInEachChain)
{
    for (int lane = 0; lane < 2; ++lane)
    {
        auto state = test::freshState();
        Pair injection[6];
        for (Pair& p : injection) p = lane == laneL ? Pair{1.0, 0.0} : Pair{0.0, 1.0};
        Pair out = runTank(*state, injection);
        for (Pair& p : injection) p = Pair{0.0, 0.0};
        int first = 0;
        double value = 0.0;
        for (int tick = 1; tick <= 300 && !first; ++tick)
        {
            out = runTank(*state, injection);
            if (out[lane] != 0.0)
            {
                first = tick;
                value = out[lane];
            }
            EXPECT_EQ(out[1 - lane], 0.0);
        }
        EXPECT_EQ(first, lane == laneL ? 252 : 269) << "first non-zero tank output";
        EXPECT_EQ(value, lane == laneL ? 0.015625 : -0.015625);
    }
}

TEST(Tank, FeedbackFiltersConverge)
{
    Pair smoothed{0.0, 0.0};
    double shelf[2] = {0.0, 0.0};
    Pair shelved{};
    for (int i = 0; i < 400; ++i)
    {
        smoothed = smoothFeedback(Pair{1.0, -2.0}, smoothed);
        shelved = shelfFeedback(Pair{1.0, -2.0}, shelf);
    }
    EXPECT_DOUBLE_EQ(smoothed[laneL], 1.0);
    EXPECT_DOUBLE_EQ(smoothed[laneR], -2.0);
    EXPECT_DOUBLE_EQ(shelved[laneL], 0.96);
    EXPECT_DOUBLE_EQ(shelved[laneR], -1.92);
}

// Each tick, every line's memory moves on by one: what a line wrote `age`
// ticks ago is what it wrote `age - 1` ticks ago a tick before, and the
// newest value is the tick's input to it. Long enough for every line to wrap.
TEST(Tank, EveryLineDelaysByItsOwnLength)
{
    auto state = test::freshState();
    std::vector<double> before;
    for (int tick = 0; tick < 1800; ++tick)
    {
        Pair injection[6];
        for (int j = 0; j < 6; ++j) injection[j] = Pair{1.0 + tick + 0.125 * j, -2.0 - tick - 0.25 * j};
        runTank(*state, injection);
        std::size_t i = 0;
        for (int chain = 0; chain < 2; ++chain)
            for (int stage = 0; stage < tankStageCount; ++stage)
                for (int slot = 0; slot < tankSlotCount; ++slot)
                {
                    const std::int32_t length = tankLineLength(chain, stage, slot);
                    if (stage == 0)
                    {
                        ASSERT_EQ(tankLineValue(*state, chain, stage, slot, 1), injection[slot][chain]);
                    }
                    for (std::int32_t age = 2; age <= length && !before.empty(); ++age)
                        ASSERT_EQ(tankLineValue(*state, chain, stage, slot, age), before[i + age - 2])
                            << tick << " " << chain << " " << stage << " " << slot << " " << age;
                    i += static_cast<std::size_t>(length);
                }
        before.clear();
        for (int chain = 0; chain < 2; ++chain)
            for (int stage = 0; stage < tankStageCount; ++stage)
                for (int slot = 0; slot < tankSlotCount; ++slot)
                    for (std::int32_t age = 1; age <= tankLineLength(chain, stage, slot); ++age)
                        before.push_back(tankLineValue(*state, chain, stage, slot, age));
    }
}

// The modulation's written-out fmin and fmax give the C library's values on
// every operand it can meet, NaN in either place included: the gain ceiling
// and the level compare with them.
TEST(Modulation, MinimumAndMaximumAsTheCLibraryGives)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, 0x1p-1074, 0.25, 1.0, 0.0078125, 1.5, 1e308, inf, nan};
    for (double a : values)
        for (double b : values)
        {
            const auto bits = [](double x) { return std::isnan(x) ? ~0ull : test::bitsOf(x); };
            EXPECT_EQ(bits(minimumOf(a, b)), bits(std::fmin(a, b))) << a << ", " << b;
            EXPECT_EQ(bits(maximumOf(a, b)), bits(std::fmax(a, b))) << a << ", " << b;
        }
}

} // namespace
} // namespace cindervault
