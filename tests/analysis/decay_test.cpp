// The decay figures of impulse responses with known decays.
#include "analysis/decay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace cindervault::analysis
{
namespace
{

// Exponentially decaying noise with a known RT60, arriving after a gap.
void decayingNoise(double rt60, double gapSeconds, double rate, std::vector<double>& left, std::vector<double>& right)
{
    const std::size_t frames = static_cast<std::size_t>(rt60 * 1.5 * rate);
    const std::size_t gap = static_cast<std::size_t>(gapSeconds * rate);
    left.assign(frames + gap, 0.0);
    right.assign(frames + gap, 0.0);
    std::uint32_t noise = 99;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double gain = std::pow(10.0, -3.0 * t / rt60); // -60 dB at rt60
        noise = noise * 1664525u + 1013904223u;
        left[gap + i] = gain * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        noise = noise * 1664525u + 1013904223u;
        right[gap + i] = gain * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
    }
}

TEST(DecayTest, ReverberationTimeAndGapOfAKnownDecay)
{
    for (double rt60 : {0.3, 2.0, 6.0})
    {
        std::vector<double> left, right;
        decayingNoise(rt60, 0.012, 48000.0, left, right);
        const DecayAnalysis decay = analyseImpulseResponse(left, right, 48000.0);
        ASSERT_TRUE(decay.hasReverberationTime) << rt60;
        EXPECT_EQ(decay.fitName, "T30");
        EXPECT_NEAR(decay.reverberationTimeSeconds, rt60, rt60 * 0.05) << rt60;
        EXPECT_NEAR(decay.initialTimeGapSeconds, 0.012, 0.001) << rt60;
        EXPECT_DOUBLE_EQ(decay.decayCurveDb.front(), 0.0);
    }
}

TEST(DecayTest, SilenceHasNoFigures)
{
    const std::vector<double> silence(4800, 0.0);
    const DecayAnalysis decay = analyseImpulseResponse(silence, silence, 48000.0);
    EXPECT_FALSE(decay.hasReverberationTime);
    EXPECT_LT(decay.initialTimeGapSeconds, 0.0);
}

} // namespace
} // namespace cindervault::analysis
