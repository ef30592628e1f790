#include "engine/early.h"

#include "support.h"

#include <gtest/gtest.h>

namespace cindervault
{
namespace
{

const std::int32_t row0[earlyPairCount] = {28, 60, 61, 17, 29, 40, 6, 11, 32};
const std::int32_t row27[earlyPairCount] = {1090, 1682, 1695, 938, 1558, 1645, 600, 800, 1580};

// Ticks the early stage as the sample loop does, with a quiet input.
void quietTicks(EngineState& state, std::int32_t row, int ticks)
{
    for (int t = 0; t < ticks; ++t)
    {
        retuneEarlyPair(state, row, 1e-9, 1e-9);
        runEarlyStage(state, Pair{0.0, 0.0});
    }
}

TEST(EarlyStage, QuietSignalTakesUpTheRowOnePairPerTick)
{
    auto state = test::freshState();
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], row27[k]);
    quietTicks(*state, 0, 4);
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], k < 4 ? row0[k] : row27[k]) << k;
    quietTicks(*state, 0, 5);
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], row0[k]) << k;
    EXPECT_EQ(state->earlyCheckSlot, 0);

    // Row 13 holds two pairs of equal lengths (157, 157).
    quietTicks(*state, 13, 9);
    const std::int32_t row13[earlyPairCount] = {131, 157, 157, 129, 132, 151, 109, 113, 149};
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], row13[k]) << k;
}

TEST(EarlyStage, LoudSignalKeepsTheOldLengthsAndTheSlotStillAdvances)
{
    auto state = test::freshState();
    for (int t = 0; t < 50; ++t)
    {
        retuneEarlyPair(*state, 0, 0.04, 0.03); // 0.07: not below 0.06125
        runEarlyStage(*state, Pair{0.1, -0.1});
        EXPECT_EQ(state->earlyCheckSlot, (t + 1) % 9);
    }
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], row27[k]);
    // The sum is strict: 0.06125 itself is not quiet; just below it is.
    auto other = test::freshState();
    retuneEarlyPair(*other, 0, 0.06125, 0.0);
    EXPECT_EQ(other->earlyLength[pairA], row27[pairA]);
    retuneEarlyPair(*other, 0, 0.06124, 0.0);
    EXPECT_EQ(other->earlyLength[pairB], row0[pairB]);
}

TEST(EarlyStage, PositionOneNeverRetunes)
{
    auto state = test::freshState();
    std::vector<float> silence(20000, 0.0f);
    const float parameters[parameterCount] = {0.5f, 1.0f, 1.0f, 0.25f, 0.5f};
    test::render(*state, silence, silence, parameters);
    for (int k = 0; k < earlyPairCount; ++k) EXPECT_EQ(state->earlyLength[k], row27[k]);
}

// A single input x on a silent stage with the row-0 lengths: the shortest left
// path A D G (28 + 17 + 6) and right path I H G (32 + 11 + 6, entering the
// output with the factor -2).
TEST(EarlyStage, FirstOutputsOfAnImpulse)
{
    auto state = test::freshState();
    quietTicks(*state, 0, 9);
    const double x = 0.75;
    EarlyResult r = runEarlyStage(*state, Pair{x, x});
    EXPECT_EQ(r.earlyOut[laneL], 0.0);
    EXPECT_EQ(r.tankInput[laneL], x);
    int firstL = 0, firstR = 0;
    for (int tick = 1; tick <= 60; ++tick)
    {
        r = runEarlyStage(*state, Pair{0.0, 0.0});
        if (!firstL && r.earlyOut[laneL] != 0.0)
        {
            firstL = tick;
            EXPECT_EQ(r.earlyOut[laneL], -0.0625 * x);
            EXPECT_EQ(r.tankInput[laneL], 0.0625 * x);
        }
        if (!firstR && r.earlyOut[laneR] != 0.0)
        {
            firstR = tick;
            EXPECT_EQ(r.earlyOut[laneR], 0.125 * x);
        }
    }
    EXPECT_EQ(firstL, 51) << "first non-zero early output, left";
    EXPECT_EQ(firstR, 49) << "first non-zero early output, right";
}

// A pair retuned below its current position writes once more at that position
// and wraps; it then outputs zeros until new input has passed through it.
TEST(EarlyStage, RetuneBelowThePositionWrapsAndStartsSilent)
{
    auto state = test::freshState();
    for (int t = 0; t < 500; ++t) runEarlyStage(*state, Pair{0.3, -0.2}); // pair G is at position 501 of 600
    EXPECT_EQ(state->earlyCursor[pairG], 2 * 501);
    state->earlyCheckSlot = pairG;
    retuneEarlyPair(*state, 0, 0.0, 0.0);
    ASSERT_EQ(state->earlyLength[pairG], 6);
    runEarlyStage(*state, Pair{0.0, 0.0});
    EXPECT_EQ(state->earlyCursor[pairG], 0);
    for (int c = 0; c < lineCells(600); ++c)
    {
        if (c == 501) continue; // this tick's write
        EXPECT_EQ(state->earlyLines[earlyLineOffset(pairG) + c][laneL], 0.0) << c;
    }
}

} // namespace
} // namespace cindervault
