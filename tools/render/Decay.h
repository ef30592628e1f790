// Decay figures of an impulse response: the Schroeder energy-decay curve, the
// reverberation time from its slope (T30: the fit from -5 to -35 dB, scaled
// to 60 dB; T20 from -5 to -25 dB when the curve does not reach -35 dB) and
// the initial time gap (from the impulse to the first arrival).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cindervault::render
{

struct DecayAnalysis
{
    double peak = 0.0;                   // sample peak of the response
    double initialTimeGapSeconds = -1.0; // -1: no arrival at all
    bool hasReverberationTime = false;
    double reverberationTimeSeconds = 0.0; // RT60 estimate
    std::string fitName;                   // "T30" or "T20"
    double fitStartSeconds = 0.0;
    double fitEndSeconds = 0.0;
    double fitSlopeDbPerSecond = 0.0;
    double fitInterceptDb = 0.0;
    std::vector<double> decayCurveDb; // per frame, 0 dB at the start
};

// `left` and `right` are the response to a unit impulse at frame 0. The first
// arrival is the first frame within `arrivalBelowPeakDb` of the peak.
DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, double arrivalBelowPeakDb = 40.0);

} // namespace cindervault::render
