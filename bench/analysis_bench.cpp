// What the editor's decay display costs the worker thread: the whole
// measurement (the engine and its silent twin from the reset through the
// warm-up and the response, then the analysis) for the default setting, the
// Cathedral and the longest-ringing preset, at 48 and 96 kHz, with the
// worker's cap; a setting the cap cuts, and the slowest clock. The editor
// wants a result within 0.3 s of a change.
#include "analysis/DecayWorker.h"
#include "analysis/engineDecay.h"
#include "plugin/presets.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace cindervault;

void measureValues(benchmark::State& s, const float (&values)[parameterCount], double sampleRate)
{
    const std::function<bool()> keepGoing = []() { return true; };
    double analysed = 0.0;
    for (auto _ : s)
    {
        const analysis::DecaySummary summary =
            analysis::measureEngineDecay(values, sampleRate, analysis::DecayWorker::defaultCapSeconds, keepGoing);
        analysed = summary.analysedSeconds;
        benchmark::DoNotOptimize(summary.rt60Seconds);
    }
    s.counters["analysed_seconds"] = analysed;
}

void measure(benchmark::State& s, const char* presetName, double sampleRate)
{
    const FactoryPreset* preset = findFactoryPreset(presetName);
    if (preset == nullptr)
    {
        s.SkipWithError("no such preset");
        return;
    }
    measureValues(s, preset->values, sampleRate);
}

// Followed for most of the cap (28 s at 48 kHz, 23 s at 96 kHz).
constexpr float nearCap[parameterCount] = {1.0f, 1.0f, 0.5f, 0.5f, 1.0f};
// Longer than the cap: the whole 30 s, and the broadband curve alone.
constexpr float capped[parameterCount] = {1.0f, 1.0f, 0.3f, 0.5f, 1.0f};
// The slowest clock: 2000 frames a tick, so the warm-up alone is 48 million frames.
constexpr float slowestClock[parameterCount] = {0.5f, 0.75f, 0.0f, 0.25f, 1.0f};

void nearCapAt(benchmark::State& s, double sampleRate) { measureValues(s, nearCap, sampleRate); }
void cappedAt(benchmark::State& s, double sampleRate) { measureValues(s, capped, sampleRate); }
void slowestClockAt(benchmark::State& s, double sampleRate) { measureValues(s, slowestClock, sampleRate); }

} // namespace

BENCHMARK_CAPTURE(measure, Default48k, "Default", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Default96k, "Default", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Cathedral48k, "Cathedral", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Cathedral96k, "Cathedral", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, EndlessTail48k, "Endless Tail", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, EndlessTail96k, "Endless Tail", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nearCapAt, NearCap48k, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nearCapAt, NearCap96k, 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cappedAt, Capped48k, 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cappedAt, Capped96k, 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(slowestClockAt, SlowestClock48k, 48000.0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
