// When a response has died away: decays onto floors, sustains, a response
// still on its way, silence.
#include "analysis/TailDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace cindervault::analysis
{
namespace
{

struct TailRun
{
    double seconds = 0.0;
    bool diedAway = false;
};

// One second of "input" at 0 dB, then a tail that decays at `decayDbPerSecond`
// onto a steady floor `floorDb` below it, fed in blocks of 512 frames.
TailRun runTail(double decayDbPerSecond, double floorDb, double capSeconds, double inputLevel = 0.5,
                bool floorRemoved = false)
{
    constexpr double rate = 8000.0;
    TailDetector detector(rate, floorRemoved);
    std::vector<float> left(512), right(512);
    std::uint32_t noise = 12345;
    const auto white = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
    };
    const double floorAmplitude = inputLevel * std::pow(10.0, floorDb / 20.0);
    std::int64_t frame = 0;
    const auto block = [&](bool input)
    {
        for (std::size_t i = 0; i < 512; ++i, ++frame)
        {
            const double t = static_cast<double>(frame) / rate - 1.0;
            const double tailGain = input ? 1.0 : std::pow(10.0, -decayDbPerSecond * t / 20.0);
            left[i] = static_cast<float>(inputLevel * tailGain * white() + floorAmplitude * white());
            right[i] = static_cast<float>(inputLevel * tailGain * white() + floorAmplitude * white());
        }
        detector.observe(left.data(), right.data(), 512);
    };
    while (frame < static_cast<std::int64_t>(rate)) block(true);
    detector.inputEnded(false);
    const std::int64_t start = frame;
    while (!detector.diedAway() && static_cast<double>(frame - start) < capSeconds * rate) block(false);
    return {static_cast<double>(frame - start) / rate, detector.diedAway()};
}

TEST(TailDetectorTest, StopsSixtyDecibelsDownWhenTheFloorIsLow)
{
    // 20 dB/s: -60 dB three seconds after the input.
    const TailRun run = runTail(20.0, -120.0, 30.0);
    EXPECT_TRUE(run.diedAway);
    EXPECT_GT(run.seconds, 2.5);
    EXPECT_LT(run.seconds, 4.0);
}

TEST(TailDetectorTest, LongerDecayGivesLongerTail)
{
    const TailRun shortTail = runTail(60.0, -120.0, 30.0);
    const TailRun longTail = runTail(6.0, -120.0, 30.0);
    EXPECT_TRUE(shortTail.diedAway && longTail.diedAway);
    // The one-second window lags a fast decay by up to about a second.
    EXPECT_LT(shortTail.seconds, 2.5);
    EXPECT_GT(longTail.seconds, 9.0);
    EXPECT_LT(longTail.seconds, 12.0);
}

TEST(TailDetectorTest, StopsWhenTheTailSinksIntoASteadyFloor)
{
    // A floor 45 dB down is never 60 dB below the peak; the tail reaches it
    // after 2.25 s and is judged dead once it has stayed flat.
    const TailRun run = runTail(20.0, -45.0, 30.0);
    EXPECT_TRUE(run.diedAway);
    EXPECT_GT(run.seconds, 2.25);
    EXPECT_LT(run.seconds, 6.5);
}

TEST(TailDetectorTest, ASlowResponseWithoutAFloorIsFollowedSixtyDecibelsDown)
{
    // 0.45 dB a second falls less than 1 dB in two seconds: a floor, where a
    // plug-in may keep one, but an impulse response without one is still
    // falling, and is followed until it is 60 dB down (133 s).
    const TailRun withFloor = runTail(0.45, -200.0, 300.0);
    EXPECT_TRUE(withFloor.diedAway);
    EXPECT_LT(withFloor.seconds, 80.0);
    const TailRun response = runTail(0.45, -200.0, 300.0, 0.5, true);
    EXPECT_TRUE(response.diedAway);
    EXPECT_GT(response.seconds, 130.0);
    EXPECT_LT(response.seconds, 137.0);
}

TEST(TailDetectorTest, ALoudSustainRunsToTheCap)
{
    const TailRun run = runTail(0.0, -120.0, 5.0);
    EXPECT_FALSE(run.diedAway);
    EXPECT_GE(run.seconds, 5.0);
}

TEST(TailDetectorTest, FaintInputOnTheFloorStopsAtTheAbsoluteBound)
{
    // The whole signal sits at about -70 dBFS and does not decay: nothing but
    // a floor, which must not run to the cap.
    const TailRun run = runTail(0.0, -120.0, 30.0, 0.0003);
    EXPECT_TRUE(run.diedAway);
    EXPECT_LT(run.seconds, 4.0);
}

TEST(TailDetectorTest, AResponseStillOnItsWayIsWaitedFor)
{
    // At a slow clock the response to an impulse arrives seconds after it:
    // the silence before it is not a tail that died.
    constexpr double rate = 8000.0;
    TailDetector detector(rate);
    std::vector<float> left(400), right(400);
    const auto feed = [&](double fromSeconds, double seconds, double level)
    {
        for (int block = 0; block < static_cast<int>(seconds * rate / 400.0); ++block)
        {
            for (std::size_t i = 0; i < 400; ++i)
            {
                const double t = fromSeconds + static_cast<double>(block * 400 + static_cast<int>(i)) / rate;
                // Noise-like and decaying 20 dB a second from where it starts.
                left[i] = right[i] =
                    static_cast<float>(level * std::pow(10.0, -(t - fromSeconds)) * std::sin(12345.678 * t * t));
            }
            detector.observe(left.data(), right.data(), 400);
        }
    };
    feed(0.0, 0.5, 0.0); // the input's own frames: nothing out yet
    detector.inputEnded(false);
    feed(0.5, 5.0, 0.0);
    EXPECT_FALSE(detector.diedAway());
    feed(5.5, 6.0, 0.5);
    EXPECT_TRUE(detector.diedAway());
    EXPECT_GT(detector.soundingUntil(), static_cast<std::int64_t>(7.5 * rate));
    EXPECT_LT(detector.soundingUntil(), static_cast<std::int64_t>(10.0 * rate));
}

TEST(TailDetectorTest, SilentInputHasNoTail)
{
    TailDetector detector(48000.0);
    detector.inputEnded(true);
    EXPECT_TRUE(detector.diedAway());
}

} // namespace
} // namespace cindervault::analysis
