// Energy-decay curve, reverberation time and initial time gap; see decay.h.
#include "analysis/decay.h"

#include <algorithm>
#include <cmath>

namespace cindervault::analysis
{
namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double arrivalBelowPeakDb = 40.0;
constexpr double octaveCentresHz[] = {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};

// Schroeder's backward integration of the per-frame energy: the energy still
// to come at each frame, in dB of the whole. Long double keeps the late, tiny
// sums from drowning in the early ones.
std::vector<double> decayCurve(const std::vector<double>& energy)
{
    const std::size_t frames = energy.size();
    std::vector<long double> remaining(frames + 1, 0.0L);
    for (std::size_t i = frames; i-- > 0;) remaining[i] = remaining[i + 1] + energy[i];
    std::vector<double> curve(frames, -400.0);
    if (!(remaining[0] > 0.0L)) return curve;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const long double ratio = remaining[i] / remaining[0];
        curve[i] = ratio > 0.0L ? 10.0 * std::log10(static_cast<double>(ratio)) : -400.0;
    }
    return curve;
}

// A least-squares line through the curve from -5 dB to -35 dB (or -25 dB).
DecayFit fitDecay(const std::vector<double>& curve, double sampleRate)
{
    DecayFit result;
    const std::size_t frames = curve.size();
    const auto firstBelow = [&](double level)
    {
        for (std::size_t i = 0; i < frames; ++i)
            if (curve[i] <= level) return i;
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
    if (start >= frames || end >= frames || end <= start + 1) return result;

    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    const double count = static_cast<double>(end - start + 1);
    for (std::size_t i = start; i <= end; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        sumT += t;
        sumL += curve[i];
        sumTT += t * t;
        sumTL += t * curve[i];
    }
    const double denominator = count * sumTT - sumT * sumT;
    if (!(denominator > 0.0)) return result;
    const double slope = (count * sumTL - sumT * sumL) / denominator;
    if (!(slope < 0.0)) return result;
    result.fitSlopeDbPerSecond = slope;
    result.fitInterceptDb = (sumL - slope * sumT) / count;
    result.reverberationTimeSeconds = -60.0 / slope;
    result.hasReverberationTime = true;
    return result;
}

// An octave band-pass: two second-order sections of unit gain at the centre,
// each with the octave's quality factor.
class OctaveFilter
{
public:
    OctaveFilter(double centreHz, double sampleRate)
    {
        const double omega = 2.0 * pi * centreHz / sampleRate;
        const double alpha = std::sin(omega) / (2.0 * std::sqrt(2.0));
        const double a0 = 1.0 + alpha;
        b0_ = alpha / a0;
        a1_ = -2.0 * std::cos(omega) / a0;
        a2_ = (1.0 - alpha) / a0;
    }

    double next(double input)
    {
        double value = input;
        for (Section& section : sections_)
        {
            const double output = b0_ * value - b0_ * section.x2 - a1_ * section.y1 - a2_ * section.y2;
            section.x2 = section.x1;
            section.x1 = value;
            section.y2 = section.y1;
            section.y1 = output;
            value = output;
        }
        return value;
    }

private:
    struct Section
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    double b0_, a1_, a2_;
    Section sections_[2];
};

} // namespace

DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, bool stillSounding, const std::function<bool()>& keepGoing)
{
    const auto stopped = [&keepGoing]() { return keepGoing && !keepGoing(); };
    DecayAnalysis result;
    const std::size_t frames = std::min(left.size(), right.size());
    if (frames == 0) return result;

    for (std::size_t i = 0; i < frames; ++i)
        result.peak = std::max({result.peak, std::fabs(left[i]), std::fabs(right[i])});
    if (!(result.peak > 0.0)) return result;

    const double arrivalThreshold = result.peak * std::pow(10.0, -arrivalBelowPeakDb / 20.0);
    for (std::size_t i = 0; i < frames; ++i)
    {
        if (std::fabs(left[i]) >= arrivalThreshold || std::fabs(right[i]) >= arrivalThreshold)
        {
            result.initialTimeGapSeconds = static_cast<double>(i) / sampleRate;
            break;
        }
    }

    std::vector<double> energy(frames);
    for (std::size_t i = 0; i < frames; ++i) energy[i] = left[i] * left[i] + right[i] * right[i];
    result.decayCurveDb = decayCurve(energy);
    if (!stillSounding) static_cast<DecayFit&>(result) = fitDecay(result.decayCurveDb, sampleRate);

    for (double centre : octaveCentresHz)
    {
        // The band's upper edge must lie below the Nyquist frequency.
        if (centre * std::sqrt(2.0) >= 0.5 * sampleRate || stopped()) break;
        OctaveFilter filterLeft(centre, sampleRate), filterRight(centre, sampleRate);
        for (std::size_t i = 0; i < frames; ++i)
        {
            const double l = filterLeft.next(left[i]);
            const double r = filterRight.next(right[i]);
            energy[i] = l * l + r * r;
        }
        result.bands.push_back({centre, stillSounding ? DecayFit{} : fitDecay(decayCurve(energy), sampleRate)});
    }
    return result;
}

} // namespace cindervault::analysis
