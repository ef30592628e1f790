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
// The fits, their names and ranges, and the record each needs below its lowest point.
constexpr double fitStartDb = -5.0;
constexpr double t30EndDb = -35.0;
constexpr double t20EndDb = -25.0;
constexpr double rangeBelowFitDb = 10.0;
// The record's end is judged on its last tenth of a second.
constexpr int hopsPerSecond = 10;

double decibels(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -400.0; }

// Schroeder's backward integration of the per-frame energy, the energy still
// to come at each frame, and a least-squares line through its level in dB from
// -5 dB to -35 dB (T30) or -25 dB (T20), as far as the record's range allows.
// The running sum is kept in long double, so that millions of additions round
// less; each frame's remaining energy is stored as a double.
// `curve`, where given, receives the level at every frame, 0 dB at the start.
DecayFit fitDecay(const std::vector<double>& energy, double sampleRate, std::vector<double>& remaining,
                  std::vector<double>* curve)
{
    DecayFit result;
    const std::size_t frames = energy.size();
    remaining.assign(frames + 1, 0.0);
    long double sum = 0.0L;
    for (std::size_t i = frames; i-- > 0;)
    {
        sum += energy[i];
        remaining[i] = static_cast<double>(sum);
    }
    const double total = remaining[0];
    const auto level = [&](std::size_t i) { return decibels(remaining[i] / total); };
    if (curve != nullptr)
    {
        curve->assign(frames, -400.0);
        if (total > 0.0)
            for (std::size_t i = 0; i < frames; ++i) (*curve)[i] = level(i);
    }
    if (!(total > 0.0)) return result;
    result.recordRangeDb = -level(frames - 1);

    // The energy the record leaves out, had it gone on at the fit's slope:
    // its power over the last hop times the decay's time constant.
    const std::size_t hop = std::min<std::size_t>(
        frames, static_cast<std::size_t>(std::max<long long>(1, std::llround(sampleRate / hopsPerSecond))));
    const double lastHopPower = (remaining[frames - hop] - remaining[frames]) / static_cast<double>(hop);
    // Found on the energy itself: a level in dB is worked out only where the fit needs it.
    const auto firstBelow = [&](double levelDb, std::size_t from)
    {
        const double bound = total * std::pow(10.0, levelDb / 10.0);
        for (std::size_t i = from; i < frames; ++i)
            if (remaining[i] <= bound) return i;
        return frames;
    };
    const std::size_t start = firstBelow(fitStartDb, 0);
    // The line is fitted to the curve's level every millisecond: a reverberation
    // time is tens of milliseconds at the very least, and a logarithm at every
    // frame of every band would cost as much as the engine that made them.
    const std::size_t fitStep = static_cast<std::size_t>(std::max<long long>(1, std::llround(sampleRate / 1000.0)));
    for (const double endDb : {t30EndDb, t20EndDb})
    {
        const std::size_t end = firstBelow(endDb, start);
        if (start >= frames || end >= frames || end <= start + 2 * fitStep) continue;
        double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0, count = 0.0;
        for (std::size_t i = start; i <= end; i += fitStep)
        {
            count += 1.0;
            const double t = static_cast<double>(i) / sampleRate;
            const double l = level(i);
            sumT += t;
            sumL += l;
            sumTT += t * t;
            sumTL += t * l;
        }
        const double denominator = count * sumTT - sumT * sumT;
        if (!(denominator > 0.0)) continue;
        const double slope = (count * sumTL - sumT * sumL) / denominator;
        if (!(slope < 0.0)) continue;
        const double timeConstantFrames = 10.0 / (std::log(10.0) * -slope) * sampleRate;
        result.recordRangeDb = -decibels(lastHopPower * timeConstantFrames / total);
        if (result.recordRangeDb < -endDb + rangeBelowFitDb) continue;
        result.fitName = endDb == t30EndDb ? "T30" : "T20";
        result.fitSlopeDbPerSecond = slope;
        result.fitInterceptDb = (sumL - slope * sumT) / count;
        result.reverberationTimeSeconds = -60.0 / slope;
        result.hasReverberationTime = true;
        return result;
    }
    return result;
}

// The band's energy at every frame, both channels through the three
// sections (each in direct form I) in one pass.
void bandEnergy(const OctaveBandFilter& filter, const std::vector<double>& left, const std::vector<double>& right,
                std::vector<double>& energy)
{
    struct History
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    History history[2][octaveBandSections];
    const auto step = [&filter](History(&channel)[octaveBandSections], double value)
    {
        for (int k = 0; k < octaveBandSections; ++k)
        {
            const OctaveBandFilter::Section& section = filter.sections[static_cast<std::size_t>(k)];
            History& h = channel[k];
            const double y = section.b0 * value - section.b0 * h.x2 - section.a1 * h.y1 - section.a2 * h.y2;
            h.x2 = h.x1;
            h.x1 = value;
            h.y2 = h.y1;
            h.y1 = y;
            value = y;
        }
        return value;
    };
    for (std::size_t i = 0; i < energy.size(); ++i)
    {
        const double l = step(history[0], left[i]);
        const double r = step(history[1], right[i]);
        energy[i] = l * l + r * r;
    }
}

} // namespace

OctaveBandFilter designOctaveBand(double centreHz, double sampleRate)
{
    // The analogue band-pass from the third-order Butterworth low-pass, its
    // edges pre-warped so that the bilinear transform puts them where they belong.
    const double twiceRate = 2.0 * sampleRate;
    const double lower = twiceRate * std::tan(pi * centreHz / std::sqrt(2.0) / sampleRate);
    const double upper = twiceRate * std::tan(pi * centreHz * std::sqrt(2.0) / sampleRate);
    const double centre = std::sqrt(lower * upper);
    const double width = upper - lower;
    std::vector<std::complex<double>> poles; // the upper half-plane's three
    constexpr int order = octaveBandSections;
    for (int k = 0; k < order; ++k)
    {
        const std::complex<double> prototype = std::polar(1.0, pi / 2.0 + (2.0 * k + 1.0) * pi / (2.0 * order));
        const std::complex<double> half = prototype * (width / 2.0);
        const std::complex<double> root = std::sqrt(half * half - centre * centre);
        for (const std::complex<double> pole : {half + root, half - root})
            if (pole.imag() > 0.0) poles.push_back(pole);
    }
    OctaveBandFilter filter{};
    const double centreRadians = 2.0 * std::atan(centre / twiceRate);
    const std::complex<double> e1 = std::polar(1.0, -centreRadians), e2 = e1 * e1;
    for (std::size_t k = 0; k < filter.sections.size() && k < poles.size(); ++k)
    {
        const std::complex<double> z = (1.0 + poles[k] / twiceRate) / (1.0 - poles[k] / twiceRate);
        OctaveBandFilter::Section& section = filter.sections[k];
        section.a1 = -2.0 * z.real();
        section.a2 = std::norm(z);
        // Each section's gain 1 at the centre.
        section.b0 = 1.0 / std::abs((1.0 - e2) / (1.0 + section.a1 * e1 + section.a2 * e2));
    }
    return filter;
}

std::complex<double> octaveBandResponse(const OctaveBandFilter& filter, double frequencyHz, double sampleRate)
{
    const std::complex<double> e1 = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate), e2 = e1 * e1;
    std::complex<double> response = 1.0;
    for (const OctaveBandFilter::Section& section : filter.sections)
        response *= section.b0 * (1.0 - e2) / (1.0 + section.a1 * e1 + section.a2 * e2);
    return response;
}

DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, bool stillSounding, const std::function<bool()>& keepGoing)
{
    const auto stopped = [&keepGoing]() { return keepGoing && !keepGoing(); };
    DecayAnalysis result;
    for (double centre : octaveCentresHz)
        result.bands.push_back({centre, centre * std::sqrt(2.0) < 0.5 * sampleRate, DecayFit{}});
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
    std::vector<double> remaining;
    for (std::size_t i = 0; i < frames; ++i) energy[i] = left[i] * left[i] + right[i] * right[i];
    const DecayFit broadband = fitDecay(energy, sampleRate, remaining, &result.decayCurveDb);
    if (!stillSounding) static_cast<DecayFit&>(result) = broadband;
    if (stillSounding) return result;

    for (BandDecay& band : result.bands)
    {
        if (!band.belowNyquist) continue;
        if (stopped()) break;
        bandEnergy(designOctaveBand(band.centreHz, sampleRate), left, right, energy);
        band.fit = fitDecay(energy, sampleRate, remaining, nullptr);
    }
    return result;
}

} // namespace cindervault::analysis
