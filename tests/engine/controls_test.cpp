/*
 * Checks the per-block control values that deriveBlockControls works out from a sample rate and
 * five parameters in 0..1. Most tests go through one small helper that packs named arguments into
 * the parameter array; the out-of-range test fills the array itself so it can replace one entry at
 * a time. Expected values are mostly compared exactly, so a change in rounding or in the order of
 * operations shows up as a failure. The clock test goes further and replays the accumulation with
 * the derived step and threshold.
 */
#include "engine/controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cindervault
{
namespace
{

BlockControls controls(double rate, float regen, float position, float downRez, float distance, float dryWet,
                       Arithmetic arithmetic = Arithmetic::singlePrecision)
{
    // The order here is the parameter index order that deriveBlockControls reads. If
    // parameterCount grew, the added entries would silently be 0.0f.
    const float parameters[parameterCount] = {regen, position, downRez, distance, dryWet};
    return deriveBlockControls(rate, parameters, arithmetic);
}

TEST(BlockControls, SamplesPerTickForCommonRates)
{
    struct Row
    {
        double rate;
        int cycles[4]; // DownRez 1.0, 0.5, 0.25, 0.0
    };
    // Doubling the rate does not simply double the count: DownRez 0.5 takes 3 samples at 48000, 5
    // at 96000 and 9 at 192000. The count stays at 1 even for 22050, and DownRez 0 gives 2000 at
    // every rate listed.
    const Row rows[] = {
        {22050, {1, 2, 5, 2000}},  {44100, {1, 3, 7, 2000}},   {48000, {1, 3, 7, 2000}},   {88200, {2, 5, 11, 2000}},
        {96000, {2, 5, 11, 2000}}, {176400, {4, 9, 18, 2000}}, {192000, {4, 9, 19, 2000}},
    };
    const float downRez[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    for (const Row& row : rows)
        for (int i = 0; i < 4; ++i)
            for (auto arithmetic : {Arithmetic::singlePrecision, Arithmetic::singlePrecisionExtended})
                EXPECT_EQ(controls(row.rate, 0.5f, 0.75f, downRez[i], 0.25f, 0.5f, arithmetic).cycleLength,
                          row.cycles[i])
                    << "rate " << row.rate << ", DownRez " << downRez[i];
}

// The clock adds clockStep from 0 and ticks once it exceeds tickThreshold: that
// must happen on exactly the cycleLength-th step, for every cycle length.
TEST(BlockControls, ClockTicksOnEveryCycleLengththSample)
{
    int seen = 0, previous = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        const BlockControls c = controls(48000.0, 0.5f, 0.75f, static_cast<float>(i) / 200000.0f, 0.25f, 0.5f);
        // Neighbouring DownRez values often share a length, so only a change of length is
        // replayed. Starting previous at 0 lets the first one through.
        if (c.cycleLength == previous) continue;
        previous = c.cycleLength;
        ++seen;
        // Adding step by step, not multiplying, keeps the rounding error that builds up over as
        // many as 2000 additions.
        double phase = 0.0;
        // For length 1 this loop is empty, and the single addition after it must already tick:
        // 0.99999999 > 0.500000005.
        for (int step = 1; step < c.cycleLength; ++step)
        {
            phase = phase + c.clockStep;
            ASSERT_FALSE(phase > c.tickThreshold) << "early tick at step " << step << " of " << c.cycleLength;
        }
        phase = phase + c.clockStep;
        ASSERT_TRUE(phase > c.tickThreshold) << "no tick after " << c.cycleLength << " steps";
    }
    EXPECT_GT(seen, 1000); // most of the lengths 1..2000 occur
}

TEST(BlockControls, WorkedFigures)
{
    const BlockControls at48 = controls(48000.0, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f);
    EXPECT_EQ(at48.rateScale, 1.0);
    EXPECT_EQ(controls(44100.0, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f).rateScale, 44100.0 * 0.000020833333333333333);
    // The three Regen figures in this test fit (1 - (1 - regen)^3) / 128: 0.5 gives 0.875 / 128 =
    // 0.0068359375.
    EXPECT_EQ(at48.regenTarget, 0.0068359375);
    EXPECT_EQ(at48.positionRow, 20);
    EXPECT_EQ(at48.clockStep, 0.99999999);
    EXPECT_EQ(at48.tickThreshold, 0.500000005);
    EXPECT_EQ(at48.distanceStages, 1);
    EXPECT_EQ(at48.distanceFraction, 0.5625);
    EXPECT_EQ(at48.wetGain, 0.5);
    EXPECT_EQ(at48.dryGain, 0.5);

    EXPECT_EQ(controls(48000.0, 0.0f, 0.75f, 1.0f, 0.25f, 0.5f).regenTarget, 0.0);
    EXPECT_EQ(controls(48000.0, 1.0f, 0.75f, 1.0f, 0.25f, 0.5f).regenTarget, 0.0078125);
    // The row is position * 27 with the fraction dropped: 0.75 gives 20.25, so 20, and 0.999 gives
    // 26.97, so 26. Only a full 1.0 reaches row 27.
    EXPECT_EQ(controls(48000.0, 0.5f, 1.0f, 1.0f, 0.25f, 0.5f).positionRow, 27);
    EXPECT_EQ(controls(48000.0, 0.5f, 0.999f, 1.0f, 0.25f, 0.5f).positionRow, 26);
    EXPECT_EQ(controls(48000.0, 0.5f, 0.0f, 1.0f, 0.25f, 0.5f).positionRow, 0);
    const BlockControls dry = controls(48000.0, 0.5f, 0.75f, 1.0f, 0.25f, 0.0f);
    EXPECT_EQ(dry.wetGain, 0.0);
    EXPECT_EQ(dry.dryGain, 1.0);
}

// Distance squared times 25 splits into whole stages and a fraction: 0.25 gives 1.5625, so 1 stage
// and 0.5625.
TEST(BlockControls, DistanceStagesAndFractionInEachArithmetic)
{
    struct Row
    {
        float distance;
        Arithmetic arithmetic;
        int stages;
        double fraction;
        double complement;
    };
    // The same distance gives products about 2e-7 apart, because the extended form keeps bits that
    // single precision rounds away. Subtracting 24 is exact, so these are the fractions to the
    // last bit.
    const double vst999 = 24.950023651123047 - 24.0, au999 = 24.950023856735243 - 24.0;
    const Row rows[] = {
        {0.0f, Arithmetic::singlePrecision, 0, 0.0, 1.0},
        {1.0f, Arithmetic::singlePrecision, 25, 0.0, 1.0},
        {0.2f, Arithmetic::singlePrecision, 1, 0.0, 1.0},
        {0.1f, Arithmetic::singlePrecision, 0, 0.25, 0.75},
        {0.25f, Arithmetic::singlePrecision, 1, 0.5625, 0.4375},
        {0.999f, Arithmetic::singlePrecision, 24, vst999, 1.0 - vst999},
        {0.999f, Arithmetic::singlePrecisionExtended, 24, au999, 1.0 - au999},
        // The double-precision entry holds the complement as a float.
        {0.999f, Arithmetic::doublePrecision, 24, vst999, static_cast<double>(1.0f - static_cast<float>(vst999))},
        {0.25f, Arithmetic::singlePrecisionExtended, 1, 0.5625, 0.4375},
    };
    for (const Row& row : rows)
    {
        const BlockControls c = controls(48000.0, 0.5f, 0.75f, 1.0f, row.distance, 0.5f, row.arithmetic);
        EXPECT_EQ(c.distanceStages, row.stages) << row.distance;
        EXPECT_EQ(c.distanceFraction, row.fraction) << row.distance;
        EXPECT_EQ(c.distanceComplement, row.complement) << row.distance;
    }
    // Where a float's fraction has bits below single precision, the two
    // entries' complements differ.
    const BlockControls single = controls(48000.0, 0.5f, 0.75f, 1.0f, 0.07f, 0.5f, Arithmetic::singlePrecision);
    const BlockControls twice = controls(48000.0, 0.5f, 0.75f, 1.0f, 0.07f, 0.5f, Arithmetic::doublePrecision);
    EXPECT_EQ(single.distanceFraction, twice.distanceFraction);
    // Distance 0.07 is needed for this: its fraction, near 0.1225, has float steps of 2^-27, but
    // floats near 0.8775 have steps of 2^-24, so a complement held as a float loses bits. At 0.999
    // the fraction is a multiple of 2^-19 and both complements agree.
    EXPECT_NE(single.distanceComplement, twice.distanceComplement);
}

// Whatever a host sends, the controls stay inside the tables: values are
// clamped to 0..1 and a value that is not a number takes its default.
TEST(BlockControls, HostileParametersStayInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {nan,   inf,    -inf,       -1.0f, 2.0f, 1e30f, -1e30f, std::numeric_limits<float>::max(),
                             -0.0f, 1e-45f, 1.0000001f, -1e-7f};
    for (const float v : hostile)
    {
        for (int index = 0; index < parameterCount; ++index)
        {
            // Rebuilt on each pass, so just one parameter is out of order at a time.
            float parameters[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
            parameters[index] = v;
            for (auto arithmetic :
                 {Arithmetic::singlePrecision, Arithmetic::doublePrecision, Arithmetic::singlePrecisionExtended})
            {
                const BlockControls c = deriveBlockControls(48000.0, parameters, arithmetic);
                EXPECT_GE(c.positionRow, 0);
                EXPECT_LE(c.positionRow, 27);
                EXPECT_GE(c.distanceStages, 0);
                EXPECT_LE(c.distanceStages, 25);
                EXPECT_GE(c.cycleLength, 1);
                EXPECT_LE(c.cycleLength, 2000);
                // A NaN fails both comparisons, so these two checks also rule out a NaN result.
                EXPECT_TRUE(c.wetGain >= 0.0 && c.wetGain <= 1.0);
                EXPECT_TRUE(c.regenTarget >= 0.0 && c.regenTarget <= 0.0078125);
            }
        }
        // NaN needs its own case, since fmax(NaN, 0) returns 0 and clamping alone would give 0,
        // not the default 0.75.
        EXPECT_EQ(sanitizeParameter(parameterPosition, v), std::isnan(v) ? 0.75f : std::fmin(std::fmax(v, 0.0f), 1.0f));
    }
    for (int index = 0; index < parameterCount; ++index)
        EXPECT_EQ(sanitizeParameter(index, nan), parameterDefaults[index]);

    // Nonsensical sample rates still give a valid clock.
    for (const double rate : {0.0, -48000.0, 1e-300, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL})
    {
        // DownRez 0.5 is used because its length depends on the rate; at DownRez 0 the listed
        // rates all give 2000.
        const BlockControls c = controls(rate, 0.5f, 0.75f, 0.5f, 0.25f, 0.5f);
        EXPECT_GE(c.cycleLength, 1) << rate;
        EXPECT_LE(c.cycleLength, 2000) << rate;
    }
}

} // namespace
} // namespace cindervault
