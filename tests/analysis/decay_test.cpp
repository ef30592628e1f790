// The decay figures of impulse responses with known decays.
#include "analysis/decay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

TEST(DecayTest, ARecordCutShortIsFittedOnlyAsFarAsItsRangeAllows)
{
    // 2 s of RT60 cut after 1.3 s (-39 dB): not far enough below -35 dB for
    // T30, far enough for T20; cut after 0.9 s (-27 dB), for neither.
    std::vector<double> left, right;
    decayingNoise(2.0, 0.0, 48000.0, left, right);
    const struct
    {
        double seconds;
        bool measurable;
        const char* fit;
    } cases[] = {{1.3, true, "T20"}, {0.9, false, ""}, {3.0, true, "T30"}};
    for (const auto& c : cases)
    {
        const auto frames = static_cast<std::ptrdiff_t>(c.seconds * 48000.0);
        const std::vector<double> l(left.begin(), left.begin() + frames), r(right.begin(), right.begin() + frames);
        const DecayAnalysis decay = analyseImpulseResponse(l, r, 48000.0);
        EXPECT_EQ(decay.hasReverberationTime, c.measurable) << c.seconds;
        if (!c.measurable) continue;
        EXPECT_EQ(decay.fitName, c.fit) << c.seconds;
        EXPECT_NEAR(decay.reverberationTimeSeconds, 2.0, 0.1) << c.seconds;
    }
}

TEST(DecayTest, ACappedResponseHasNoFigures)
{
    std::vector<double> left, right;
    decayingNoise(2.0, 0.0, 48000.0, left, right);
    const DecayAnalysis decay = analyseImpulseResponse(left, right, 48000.0, true);
    EXPECT_FALSE(decay.hasReverberationTime);
    ASSERT_EQ(decay.bands.size(), octaveCentresHz.size());
    for (const BandDecay& band : decay.bands) EXPECT_FALSE(band.fit.hasReverberationTime) << band.centreHz;
    EXPECT_GE(decay.initialTimeGapSeconds, 0.0);
}

// The octave filters against the sixth-order Butterworth band-pass: its
// magnitude at the frequency the bilinear transform maps there, |H|^2 =
// 1 / (1 + ((w^2 - w0^2) / (w B))^6), and the class's plain figures: 0 dB at
// the centre, -3 dB at the edges, 19.6 dB down one octave from the centre
// and 43.4 dB two octaves away (in bands far enough below the Nyquist
// frequency for the warping not to matter; nearer it, the skirts below the
// centre are a little shallower).
TEST(OctaveBandTest, FiltersAreSixthOrderButterworthBandPasses)
{
    constexpr double pi = 3.14159265358979323846;
    const double root2 = std::sqrt(2.0);
    const double fractions[] = {0.25, 0.5, 1.0 / root2, 0.9, 1.0, 1.1, root2, 2.0, 4.0};
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (double centre : octaveCentresHz)
        {
            if (centre * root2 >= 0.5 * rate) continue;
            const OctaveBandFilter filter = designOctaveBand(centre, rate);
            const auto warped = [rate](double f) { return 2.0 * rate * std::tan(pi * f / rate); };
            const double w0 = std::sqrt(warped(centre / root2) * warped(centre * root2));
            const double width = warped(centre * root2) - warped(centre / root2);
            for (double fraction : fractions)
            {
                const double f = centre * fraction;
                if (f >= 0.45 * rate) continue;
                const double w = warped(f);
                const double x = (w * w - w0 * w0) / (w * width);
                const double expectedDb = -10.0 * std::log10(1.0 + std::pow(x, 6.0));
                const double db = 20.0 * std::log10(std::abs(octaveBandResponse(filter, f, rate)));
                EXPECT_NEAR(db, expectedDb, 0.01) << centre << " Hz band at " << f << " Hz, rate " << rate;
                if (fraction == 1.0 || fraction == root2 || fraction == 1.0 / root2)
                {
                    EXPECT_NEAR(db, fraction == 1.0 ? 0.0 : -3.0103, 0.0001) << centre << " Hz band at " << f << " Hz";
                }
                // Far below the Nyquist frequency the warping hardly matters: the plain figures.
                const bool plain = centre <= rate / 40.0;
                const bool twoOctaves = fraction == 0.25 || fraction == 4.0;
                const double ceilingDb = fraction == 0.5 || fraction == 2.0 ? -19.5 : twoOctaves ? -43.0 : 0.0;
                if (plain)
                {
                    EXPECT_LE(db, ceilingDb + 1e-9) << centre << " Hz band at " << f << " Hz, rate " << rate;
                }
            }
        }
    }
}

// A response made of a cluster of decaying partials around each octave's
// centre, each band with its own RT60 and level, darker and shorter towards
// the top as a reverb's are (6 dB an octave above 500 Hz, 24 dB down at 8 kHz).
void bandedDecay(const double (&rt60)[7], const double (&levelDb)[7], double rate, std::vector<double>& left,
                 std::vector<double>& right)
{
    constexpr double pi = 3.14159265358979323846;
    const std::size_t frames = static_cast<std::size_t>(3.5 * rate);
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    std::uint32_t noise = 4242;
    const auto uniform = [&noise]()
    {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 8) / 16777216.0;
    };
    for (std::size_t b = 0; b < 7; ++b)
    {
        const double amplitude = std::pow(10.0, levelDb[b] / 20.0);
        const double fall = std::pow(10.0, -3.0 / (rt60[b] * rate)); // per frame: -60 dB at rt60
        for (int k = 0; k < 24; ++k)
        {
            // Within a sixth of an octave of the centre.
            const double f = octaveCentresHz[b] * std::pow(2.0, (uniform() - 0.5) / 3.0);
            const std::complex<double> step = std::polar(1.0, 2.0 * pi * f / rate);
            std::complex<double> l = std::polar(amplitude, 2.0 * pi * uniform());
            std::complex<double> r = std::polar(amplitude, 2.0 * pi * uniform());
            for (std::size_t i = 0; i < frames; ++i)
            {
                left[i] += l.real();
                right[i] += r.real();
                l *= step * fall;
                r *= step * fall;
            }
        }
    }
}

TEST(OctaveBandTest, EachBandMeasuresItsOwnDecayInADarkResponse)
{
    const double rt60[7] = {2.4, 2.2, 2.0, 1.7, 1.4, 1.15, 0.95};
    const double levelDb[7] = {0.0, 0.0, 0.0, -6.0, -12.0, -18.0, -24.0};
    for (double rate : {44100.0, 96000.0})
    {
        std::vector<double> left, right;
        bandedDecay(rt60, levelDb, rate, left, right);
        const DecayAnalysis decay = analyseImpulseResponse(left, right, rate);
        ASSERT_EQ(decay.bands.size(), 7u);
        for (std::size_t b = 0; b < 7; ++b)
        {
            ASSERT_TRUE(decay.bands[b].fit.hasReverberationTime) << decay.bands[b].centreHz;
            EXPECT_NEAR(decay.bands[b].fit.reverberationTimeSeconds, rt60[b], rt60[b] * 0.05)
                << decay.bands[b].centreHz << " Hz at " << rate;
        }
    }
}

TEST(OctaveBandTest, EveryBandIsThereAndThoseReachingNyquistHaveNoFigure)
{
    std::vector<double> left, right;
    decayingNoise(1.0, 0.0, 22050.0, left, right);
    const DecayAnalysis decay = analyseImpulseResponse(left, right, 22050.0);
    ASSERT_EQ(decay.bands.size(), 7u);
    for (std::size_t b = 0; b < 7; ++b)
    {
        EXPECT_EQ(decay.bands[b].centreHz, octaveCentresHz[b]);
        // 8 kHz's upper edge, 11.3 kHz, lies above 11.025 kHz.
        EXPECT_EQ(decay.bands[b].belowNyquist, b < 6) << octaveCentresHz[b];
        EXPECT_EQ(decay.bands[b].fit.hasReverberationTime, b < 6) << octaveCentresHz[b];
    }
}

} // namespace
} // namespace cindervault::analysis
