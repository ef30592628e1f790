// What the editor's decay display costs the worker thread: the whole
// measurement (the engine and its silent twin from the reset through the
// warm-up and the response, then the analysis) for the default setting, the
// Cathedral and the longest-ringing preset, at 48 and 96 kHz, with the
// worker's cap. The editor wants a result within 0.3 s of a change.
#include "analysis/DecayWorker.h"
#include "analysis/engineDecay.h"
#include "plugin/presets.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace cindervault;

void measure(benchmark::State& s, const char* presetName, double sampleRate)
{
    const FactoryPreset* preset = findFactoryPreset(presetName);
    if (preset == nullptr)
    {
        s.SkipWithError("no such preset");
        return;
    }
    const std::function<bool()> keepGoing = []() { return true; };
    double analysed = 0.0;
    for (auto _ : s)
    {
        const analysis::DecaySummary summary = analysis::measureEngineDecay(
            preset->values, sampleRate, analysis::DecayWorker::defaultCapSeconds, keepGoing);
        analysed = summary.analysedSeconds;
        benchmark::DoNotOptimize(summary.rt60Seconds);
    }
    s.counters["analysed_seconds"] = analysed;
}

} // namespace

BENCHMARK_CAPTURE(measure, Default48k, "Default", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Default96k, "Default", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Cathedral48k, "Cathedral", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, Cathedral96k, "Cathedral", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, EndlessTail48k, "Endless Tail", 48000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, EndlessTail96k, "Endless Tail", 96000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
