// Until the engine's own decay measurement is linked in: the same shape of
// result and worker, with a made-up decay from Regen, so that the panel can
// be drawn and driven.
#pragma once

#include "engine/engine.h"

#include <cmath>
#include <vector>

namespace cindervault::editor::standin
{

struct BandFigure
{
    double centreHz;
    bool measurable;
    double rt60Seconds;
};

struct DecaySummary
{
    float values[parameterCount];
    double sampleRate;
    bool measurable;
    double rt60Seconds;
    std::vector<BandFigure> bands;
    double initialTimeGapSeconds;
    std::vector<float> curveDb;
    double curveStepSeconds;
    double analysedSeconds;
    bool longerThanAnalysed;
};

// Holds a single result. request computes it at once on the caller's thread, and a second request
// before takeResult replaces the first. There is no lock, so both calls belong on one thread.
class DecayWorker
{
public:
    void request(const float (&values)[parameterCount], double sampleRate)
    {
        DecaySummary& s = pending;
        for (int i = 0; i < parameterCount; ++i) s.values[i] = values[i];
        s.sampleRate = sampleRate;
        // Grows with the square of Regen: 0.5 gives 1.8 seconds and 1 gives 6.3, still below the 8
        // analysed.
        s.rt60Seconds = 0.3 + 6.0 * static_cast<double>(values[parameterRegen] * values[parameterRegen]);
        s.analysedSeconds = 8.0;
        s.longerThanAnalysed = s.rt60Seconds > s.analysedSeconds;
        s.measurable = !s.longerThanAnalysed;
        s.initialTimeGapSeconds = 0.004 + 0.03 * static_cast<double>(values[parameterPosition]);
        s.curveStepSeconds = 0.01;
        s.curveDb.clear();
        // A straight line in decibels that reaches -60 at the decay time, about 800 points in all.
        for (double t = 0.0; t <= s.analysedSeconds; t += s.curveStepSeconds)
            s.curveDb.push_back(static_cast<float>(-60.0 * t / s.rt60Seconds));
        s.bands.clear();
        const double centres[] = {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
        // Each octave up takes a tenth of the overall time off: the factor is 1.2 at 125 Hz, 0.9
        // at 1000 and 0.6 at 8000.
        for (double c : centres) s.bands.push_back({c, true, s.rt60Seconds * (1.2 - 0.1 * std::log2(c / 125.0))});
        ready = true;
    }
    bool takeResult(DecaySummary& newest)
    {
        if (!ready) return false;
        // Copied, so pending keeps its buffers for the next request. Without a new result, newest
        // is left untouched.
        newest = pending;
        ready = false;
        return true;
    }

private:
    DecaySummary pending{};
    bool ready = false;
};

} // namespace cindervault::editor::standin
