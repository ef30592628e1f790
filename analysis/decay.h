// Decay figures of an impulse response: the Schroeder energy-decay curve, the
// reverberation time from its slope (T30: the fit from -5 to -35 dB, scaled
// to 60 dB; T20 from -5 to -25 dB where the response was not followed far
// enough for T30), broadband and per octave band (125 Hz to 8 kHz), and the
// initial time gap (from the impulse to the first arrival).
//
// A fit needs the record of its curve to go on 10 dB below the fit's lowest
// point (the usual rule for a measured decay: 45 dB of range for T30, 35 dB
// for T20). The record's range is where its end lies on the curve: the energy
// it leaves out, had it gone on decaying at the fit's slope from its last
// tenth of a second, against the whole. With less, the curve's end would bend
// the fit, and the figure is not measurable.
//
// The octave bands are Butterworth band-pass filters of order 6 (three
// second-order sections), their -3 dB edges at the band's edges (the centre
// over and times the square root of 2): 19.6 dB down at the centres of the
// neighbouring bands, 43.4 dB two octaves away, and more with every octave,
// 18 dB an octave, so that a band's decay is its own even where the bands
// below are far louder. A band that reaches the Nyquist frequency is not
// measurable.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cindervault::analysis
{

constexpr std::array<double, 7> octaveCentresHz = {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};

struct DecayFit
{
    bool hasReverberationTime = false;
    double reverberationTimeSeconds = 0.0; // RT60 estimate
    std::string fitName;                   // "T30" or "T20"
    double fitSlopeDbPerSecond = 0.0;
    double fitInterceptDb = 0.0;
    double recordRangeDb = 0.0; // where the record ends on the curve, in dB below its start (see above)
};

struct BandDecay
{
    double centreHz = 0.0;
    bool belowNyquist = false; // false: the band reaches the Nyquist frequency, and has no figure
    DecayFit fit;
};

struct DecayAnalysis : DecayFit
{
    double peak = 0.0;                   // sample peak of the response
    double initialTimeGapSeconds = -1.0; // -1: no arrival at all
    std::vector<double> decayCurveDb;    // per frame, 0 dB at the start
    std::vector<BandDecay> bands;        // always the seven of octaveCentresHz, in order
};

// `left` and `right` are the response to a unit impulse at frame 0. The first
// arrival is the first frame within 40 dB of the peak. `stillSounding`: the
// response was cut while it still sounded (a cap), so its end is the cap's,
// not the reverb's, and it has no decay to fit. `keepGoing`, where given, is
// asked between the steps; once it says stop the rest is left out.
DecayAnalysis analyseImpulseResponse(const std::vector<double>& left, const std::vector<double>& right,
                                     double sampleRate, bool stillSounding = false,
                                     const std::function<bool()>& keepGoing = {});

// An octave band's filter: the three sections in order, each
// (b0, 0, -b0; 1, a1, a2), the gain at the centre 1.
constexpr int octaveBandSections = 3;
struct OctaveBandFilter
{
    struct Section
    {
        double b0, a1, a2;
    };
    std::array<Section, octaveBandSections> sections;
};
OctaveBandFilter designOctaveBand(double centreHz, double sampleRate);

// The filter's complex response at a frequency, for the tests.
std::complex<double> octaveBandResponse(const OctaveBandFilter& filter, double frequencyHz, double sampleRate);

} // namespace cindervault::analysis
