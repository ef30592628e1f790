#include "engine/distance.h"

#include "support.h"

#include <gtest/gtest.h>

namespace cindervault
{
namespace
{

void fillStages(EngineState& state, double value)
{
    for (int k = 0; k < distanceStageCount; ++k)
        for (int lane = 0; lane < 2; ++lane) state.tickStage[k][lane] = state.outputStage[k][lane] = value;
}

TEST(Distance, PrimingFillsFromThePreviousHighestStage)
{
    auto state = test::freshState();
    fillStages(*state, 7.0);
    primeStages(*state, 0, Pair{1.0, 2.0}); // count 0: nothing
    EXPECT_EQ(state->primedStages, 0);
    EXPECT_EQ(state->outputStage[0][laneL], 7.0);

    state->primedStages = 3;
    primeStages(*state, 7, Pair{1.0, 2.0});
    EXPECT_EQ(state->primedStages, 7);
    for (int k = 0; k < distanceStageCount; ++k)
    {
        EXPECT_EQ(state->tickStage[k][laneL], k >= 3 ? 0.0 : 7.0) << k;
        EXPECT_EQ(state->outputStage[k][laneL], k >= 3 ? 1.0 : 7.0) << k;
        EXPECT_EQ(state->outputStage[k][laneR], k >= 3 ? 2.0 : 7.0) << k;
    }
    fillStages(*state, 7.0);
    primeStages(*state, 2, Pair{1.0, 2.0}); // falling: nothing
    primeStages(*state, 7, Pair{1.0, 2.0}); // back up to the highest: nothing
    EXPECT_EQ(state->primedStages, 7);
    EXPECT_EQ(state->outputStage[25][laneL], 7.0);
    primeStages(*state, 8, Pair{3.0, 4.0}); // above it: 7..25
    EXPECT_EQ(state->outputStage[6][laneL], 7.0);
    EXPECT_EQ(state->outputStage[7][laneL], 3.0);
    EXPECT_EQ(state->tickStage[25][laneR], 0.0);
}

TEST(Distance, CascadeStagesAndTheirOrder)
{
    BlockControls c{};
    auto state = test::freshState();
    // Distance 0: the partial stage passes its input through but keeps state,
    // then stage 0 averages.
    c.distanceStages = 0;
    c.distanceFraction = 0.0;
    c.distanceComplement = 1.0;
    Pair y = outputCascade(*state, c, Pair{1.0, -1.0});
    EXPECT_EQ(state->outputFraction[laneL], 0.5);
    EXPECT_EQ(y[laneL], 0.5);
    EXPECT_EQ(y[laneR], -0.5);

    // Two whole stages after a partial one of weight 0.5625; stage 1 comes first.
    auto other = test::freshState();
    c.distanceStages = 1;
    c.distanceFraction = 0.5625;
    c.distanceComplement = 0.4375;
    other->tickStage[1][laneL] = 1.0;
    y = tickCascade(*other, c, Pair{2.0, 0.0});
    const double partial = 0.4375 * 2.0 + 0.5625 * 1.0; // state (2 + 0) / 2
    const double stage1 = (partial + 1.0) * 0.5;
    EXPECT_EQ(other->tickStage[1][laneL], stage1);
    EXPECT_EQ(y[laneL], stage1 * 0.5);
    EXPECT_EQ(other->outputStage[0][laneL], 0.0); // the other cascade is untouched
}

} // namespace
} // namespace cindervault
