// The decay of a setting, measured from the engine itself: the real engine (the
// code the audio thread runs), a copy of its own, fully wet, answers a unit
// impulse after the warm-up the renderer gives it; a silent twin with the same
// noise seeds is subtracted, and the difference is followed as the renderer
// follows an impulse response (analysis/TailDetector.h) and analysed as it
// analyses one (analysis/decay.h). The figures are those the renderer's
// impulse report prints for the same values and rate at its default seed.
//
// It costs about 120 ns a frame of the response (the two engines and the
// analysis; bench/analysis_bench.cpp): 19 ms for the default setting at 48 kHz,
// 66 ms for the Cathedral, 0.16 s for the longest preset at 96 kHz, and the
// most, a response followed for the best part of the cap at 96 kHz, 0.26 s; at
// the slowest clock (DownRez near 0) the warm-up's 24,000 ticks of up to 2000
// frames alone take half a second. So it belongs on a worker thread
// (analysis/DecayWorker.h), never on the audio thread.
#pragma once

#include "engine/engine.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace cindervault::analysis
{

// The silence an engine renders before the impulse: its feedback gain starts
// low after a reset and walks to its ceiling at a fixed pace per tick of the
// network's clock; from the reset value to the highest ceiling it took at most
// 20,537 ticks over 200 seeds (18,870 in the median). The warm-up gives it this
// many ticks, whatever the clock's rate.
constexpr double warmUpTicks = 24000.0;
double warmUpSeconds(double sampleRate, float downRez);

// The renderer's default seed: the plug-in it loads draws its two noise seeds
// from the C library's rand after srand(rendererDefaultSeed).
constexpr unsigned rendererDefaultSeed = 1;

// The draws of the GNU C library's rand after srand(seed), made without it:
// its additive feedback generator (the seed spread by the multiplier 16807
// modulo 2^31 - 1, 310 steps discarded), so that a worker thread reproduces
// the renderer's seeds without touching the host's generator.
class CLibraryDraws
{
public:
    explicit CLibraryDraws(unsigned seed);
    std::uint32_t next();

private:
    std::uint32_t words_[31] = {}; // the last 31 words of the sequence
    int oldest_ = 0;
};

struct BandFigure
{
    double centreHz = 0.0;
    bool measurable = false;
    double rt60Seconds = 0.0;
};

struct DecaySummary
{
    float values[parameterCount] = {}; // as requested (Dry/Wet included; the response is fully wet all the same)
    double sampleRate = 0.0;
    // Broadband. Not measurable: the cap cut the response while it still
    // sounded, or the response did not fall far enough to be fitted.
    bool measurable = false;
    double rt60Seconds = 0.0;
    std::vector<BandFigure> bands; // 125 Hz .. 8 kHz, always 7; a band above the Nyquist frequency is not measurable
    double initialTimeGapSeconds = -1.0; // < 0: no arrival
    // The energy-decay curve, 0 dB at the start, a point every
    // curveStepSeconds over the analysed stretch.
    std::vector<float> curveDb;
    double curveStepSeconds = 0.0;
    double analysedSeconds = 0.0;
    bool longerThanAnalysed = false; // still sounding at the end of the analysed stretch
    bool abandoned = false;          // keepGoing said stop: nothing above is meaningful
};

// A point of the curve every this many seconds (a pixel of the editor's plot is
// coarser than that at any length it shows).
constexpr double summaryCurveStepSeconds = 0.005;

// Measures the decay of `values` at `sampleRate`, following the response for at
// most `capSeconds` after the impulse. `keepGoing` is polled every block of the
// engine (about a tenth of a millisecond of work) and between the analysis's
// steps; once it returns false the measurement stops and returns a summary
// marked abandoned. Allocates (the engine's two copies, the response); touches
// no global state.
DecaySummary measureEngineDecay(const float (&values)[parameterCount], double sampleRate, double capSeconds,
                                const std::function<bool()>& keepGoing);

} // namespace cindervault::analysis
