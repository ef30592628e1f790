// What the silence flags cost a block: the scan of the two output channels
// the VST 3 and CLAP front ends make after the engine, on a block of exact
// zeros (the whole block read, the most it ever costs) and on a block with
// sound from its first sample (the usual case: stopped at once). Compare the
// time per frame with engine_bench's.
#include "plugin/silence.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr std::uint32_t blockFrames = 512;

template <typename Sample> void scan(benchmark::State& s, Sample first)
{
    std::vector<Sample> left(blockFrames, Sample(0)), right(blockFrames, Sample(0));
    left[0] = right[0] = first;
    for (auto _ : s)
    {
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::DoNotOptimize(cindervault::silentChannels(left.data(), right.data(), blockFrames));
    }
    s.counters["time_per_frame"] =
        benchmark::Counter(blockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SilentBlockFloat(benchmark::State& s) { scan<float>(s, 0.0f); }
void BM_SilentBlockDouble(benchmark::State& s) { scan<double>(s, 0.0); }
void BM_SoundFloat(benchmark::State& s) { scan<float>(s, 1e-9f); }
void BM_SoundDouble(benchmark::State& s) { scan<double>(s, 1e-9); }

} // namespace

BENCHMARK(BM_SilentBlockFloat);
BENCHMARK(BM_SilentBlockDouble);
BENCHMARK(BM_SoundFloat);
BENCHMARK(BM_SoundDouble);
BENCHMARK_MAIN();
