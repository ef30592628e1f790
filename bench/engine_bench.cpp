// processBlock cost per stereo frame, and the real-time factor at 48 kHz.
#include "engine/engine.h"
#include "engine/numerics.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using namespace cindervault;

constexpr int blockFrames = 512;
constexpr double sampleRate = 48000.0;

// Deterministic noise (a fixed xorshift), a little below full scale.
std::vector<float> makeNoise(std::uint32_t seed)
{
    std::vector<float> v(blockFrames);
    for (float& x : v)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<float>(static_cast<double>(seed) / 4294967296.0 - 0.5) * 0.5f;
    }
    return v;
}

struct Fixture
{
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
    std::vector<float> inL = makeNoise(1), inR = makeNoise(2);
    std::vector<float> outL = std::vector<float>(blockFrames), outR = std::vector<float>(blockFrames);
    Fixture()
    {
        resetEngineState(*state);
        state->noiseStateL = 0xDEADBEEFu;
        state->noiseStateR = 0x12345678u;
    }
};

// Wall time per stereo frame, and seconds of 48 kHz audio rendered per second.
void report(benchmark::State& s)
{
    s.SetItemsProcessed(s.iterations() * blockFrames);
    s.counters["time_per_frame"] =
        benchmark::Counter(blockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    s.counters["realtime_x_48k"] =
        benchmark::Counter(blockFrames / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void runFloat(benchmark::State& s, const float (&parameters)[parameterCount],
              Arithmetic arithmetic = Arithmetic::singlePrecision, double rate = sampleRate)
{
    Fixture f;
    // Warm up: let the feedback gain and the tail settle into steady work.
    for (int i = 0; i < 200; ++i)
        processBlock(*f.state, rate, parameters, f.inL.data(), f.inR.data(), f.outL.data(), f.outR.data(), blockFrames,
                     arithmetic);
    for (auto _ : s)
    {
        processBlock(*f.state, rate, parameters, f.inL.data(), f.inR.data(), f.outL.data(), f.outR.data(), blockFrames,
                     arithmetic);
        benchmark::DoNotOptimize(f.outL.data());
    }
    report(s);
}

void BM_Defaults(benchmark::State& s) { runFloat(s, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}); }
void BM_Defaults44k(benchmark::State& s)
{
    runFloat(s, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, Arithmetic::singlePrecision, 44100.0);
}
void BM_Distance1(benchmark::State& s) { runFloat(s, {0.5f, 0.75f, 1.0f, 1.0f, 0.5f}); }
void BM_DownRez0(benchmark::State& s) { runFloat(s, {0.5f, 0.75f, 0.0f, 0.25f, 0.5f}); }
void BM_AudioUnitDefaults(benchmark::State& s)
{
    runFloat(s, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, Arithmetic::singlePrecisionExtended);
}

// The frame loop for processors without the fused multiply-add instruction,
// with the exact software operation.
void BM_DefaultsSoftwareFma(benchmark::State& s)
{
    forceSoftwareFusedMultiplyAdd(true);
    runFloat(s, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f});
    forceSoftwareFusedMultiplyAdd(false);
}

void BM_DoubleDefaults(benchmark::State& s)
{
    Fixture f;
    const float parameters[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    std::vector<double> inL(f.inL.begin(), f.inL.end()), inR(f.inR.begin(), f.inR.end());
    std::vector<double> outL(blockFrames), outR(blockFrames);
    for (auto _ : s)
    {
        processBlock(*f.state, sampleRate, parameters, inL.data(), inR.data(), outL.data(), outR.data(), blockFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    report(s);
}

// A loud burst, then silence: the decaying tail must cost no more than steady
// noise (no slowdown through subnormal numbers).
void BM_SilenceAfterBurst(benchmark::State& s)
{
    Fixture f;
    const float parameters[parameterCount] = {0.9f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (int i = 0; i < 20; ++i)
        processBlock(*f.state, sampleRate, parameters, f.inL.data(), f.inR.data(), f.outL.data(), f.outR.data(),
                     blockFrames);
    std::vector<float> silence(blockFrames, 0.0f);
    for (int i = 0; i < 2000; ++i) // about 20 s of tail before timing starts
        processBlock(*f.state, sampleRate, parameters, silence.data(), silence.data(), f.outL.data(), f.outR.data(),
                     blockFrames);
    for (auto _ : s)
    {
        processBlock(*f.state, sampleRate, parameters, silence.data(), silence.data(), f.outL.data(), f.outR.data(),
                     blockFrames);
        benchmark::DoNotOptimize(f.outL.data());
    }
    report(s);
}

} // namespace

BENCHMARK(BM_Defaults);
BENCHMARK(BM_Defaults44k);
BENCHMARK(BM_Distance1);
BENCHMARK(BM_DownRez0);
BENCHMARK(BM_DefaultsSoftwareFma);
BENCHMARK(BM_DoubleDefaults);
BENCHMARK(BM_AudioUnitDefaults);
BENCHMARK(BM_SilenceAfterBurst);
BENCHMARK_MAIN();
