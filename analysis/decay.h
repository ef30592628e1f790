// Decay figures of an impulse response: the Schroeder energy-decay curve, the
// reverberation time from its slope (T30: the fit from -5 to -35 dB, scaled
// to 60 dB; T20 from -5 to -25 dB when the curve does not reach -35 dB),
// broadband and per octave band (125 Hz to 8 kHz), and the initial time gap
// (from the impulse to the first arrival).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cindervault::analysis
{

struct DecayFit
{
    bool hasReverberationTime = false;
    double reverberationTimeSeconds = 0.0; // RT60 estimate
    std::string fitName;                   // "T30" or "T20"
    double fitSlopeDbPerSecond = 0.0;
    double fitInterceptDb = 0.0;
};

struct BandDecay
{
    double centreHz = 0.0;
    DecayFit fit;
};

struct DecayAnalysis : DecayFit
{
    double peak = 0.0;                   // sample peak of the response
    double initialTimeGapSeconds = -1.0; // -1: no arrival at all
    std::vector<double> decayCurveDb;    // per frame, 0 dB at the start
    std::vector<BandDecay> bands;        // the octave bands below the Nyquist frequency
};

// `left` and `right` are the response to a unit impulse at frame 0. The first
// arrival is the first frame within 40 dB of the peak. `stillSounding`: the
// response was cut while it still sounded (a cap), so its end is the cap's,
// not the reverb's, and it has no decay to fit. `keepGoing`, where given, is
// asked between the steps; once it says stop the rest is left out.
DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, bool stillSounding = false,
                                     const std::function<bool()>& keepGoing = {});

} // namespace cindervault::analysis
