// Energy-decay curve, reverberation time and initial time gap; see Decay.h.
#include "tools/render/Decay.h"

#include <algorithm>
#include <cmath>

namespace cindervault::render
{

// Turns a stereo impulse response into decay figures, working in stages that each need the one
// before. The peak sets the arrival threshold, a backward sum of both channels' squares becomes
// the decibel curve, and a straight line fitted to part of that curve gives the reverberation
// time. Each early return hands back what was found so far, so callers must test
// hasReverberationTime; fitName may be set without a fit. Only frames present in both channels
// count, and sampleRate is an unchecked divisor that must be positive.
DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, double arrivalBelowPeakDb)
{
    DecayAnalysis result;
    const std::size_t frames = std::min(left.size(), right.size());
    if (frames == 0) return result;

    for (std::size_t i = 0; i < frames; ++i)
        result.peak = std::max({result.peak, std::fabs(left[i]), std::fabs(right[i])});
    if (!(result.peak > 0.0)) return result;

    // With 40 dB the factor is 0.01, so a peak of 0.5 puts the threshold at 0.005.
    const double arrivalThreshold = result.peak * std::pow(10.0, -arrivalBelowPeakDb / 20.0);
    for (std::size_t i = 0; i < frames; ++i)
    {
        if (std::fabs(left[i]) >= arrivalThreshold || std::fabs(right[i]) >= arrivalThreshold)
        {
            result.initialTimeGapSeconds = static_cast<double>(i) / sampleRate;
            break;
        }
    }

    // Schroeder's backward integration: the energy still to come at each frame.
    // Long double keeps the late, tiny sums from drowning in the early ones.
    std::vector<long double> remaining(frames + 1, 0.0L);
    // The test decrements the unsigned index, so the body runs from frames - 1 down to 0 without
    // wrapping.
    for (std::size_t i = frames; i-- > 0;)
    {
        const long double l = left[i];
        const long double r = right[i];
        remaining[i] = remaining[i + 1] + l * l + r * r;
    }
    const long double total = remaining[0];
    result.decayCurveDb.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const long double ratio = remaining[i] / total;
        // Once only zeros remain the logarithm would be minus infinity; -400 keeps the curve
        // finite.
        result.decayCurveDb[i] = ratio > 0.0L ? 10.0 * std::log10(static_cast<double>(ratio)) : -400.0;
    }

    // The remaining energy never grows, so the first frame at or below a level marks its crossing;
    // frames means it was never reached.
    const auto firstBelow = [&](double level)
    {
        for (std::size_t i = 0; i < frames; ++i)
            if (result.decayCurveDb[i] <= level) return i;
        return frames;
    };
    const std::size_t start = firstBelow(-5.0);
    std::size_t end = firstBelow(-35.0);
    result.fitName = "T30";
    if (end >= frames)
    {
        end = firstBelow(-25.0);
        result.fitName = "T20";
    }
    // The fit needs at least three frames, both ends included.
    if (start >= frames || end >= frames || end <= start + 1) return result;

    // Least-squares line through the curve between the two levels.
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    const double count = static_cast<double>(end - start + 1);
    for (std::size_t i = start; i <= end; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double level = result.decayCurveDb[i];
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
    }
    const double denominator = count * sumTT - sumT * sumT;
    if (!(denominator > 0.0)) return result;
    const double slope = (count * sumTL - sumT * sumL) / denominator;
    if (!(slope < 0.0)) return result;
    result.fitSlopeDbPerSecond = slope;
    result.fitInterceptDb = (sumL - slope * sumT) / count;
    result.fitStartSeconds = static_cast<double>(start) / sampleRate;
    result.fitEndSeconds = static_cast<double>(end) / sampleRate;
    // A slope of -30 dB per second gives 2 seconds.
    result.reverberationTimeSeconds = -60.0 / slope;
    result.hasReverberationTime = true;
    return result;
}

} // namespace cindervault::render
