// Cindervault against another reverb, both as VST 2.4 libraries in the same
// host and the same run: the plug-in at a setting against the peer at its own
// defaults, 48 kHz, on the same noise, the peer always in blocks of 512. Rounds alternate between the two (a
// stretch of blocks through one, then through the other), and the ratio
// reported is the median of the rounds' ratios, so it holds while the
// machine's speed drifts. Cycles per frame come from the processor's rate,
// measured in the same run on a chain of dependent integer additions (one
// cycle each on current x86 cores).
//
//   builds/native/bench/plugins_bench [--benchmark_filter=...]
//   CINDERVAULT_PEER=path/to/other-vst.so builds/native/bench/plugins_bench
//
// The peer defaults to Debian's Dragonfly Plate (dragonfly-reverb-vst); the
// benchmarks are skipped when it is not installed.
#include "tools/vsthost/VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::vsthost::Plugin;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int framesPerRound = 48000; // a second of audio through each plug-in per round

std::string peerPath()
{
    const char* path = std::getenv("CINDERVAULT_PEER");
    return path != nullptr ? path : "/usr/lib/lxvst/DragonflyPlateReverb-vst.so";
}

// Processor cycles per nanosecond: a chain of dependent additions, timed.
double cyclesPerNanosecond()
{
    static const double rate = []
    {
        std::vector<double> rates;
        for (int round = 0; round < 7; ++round)
        {
            constexpr std::uint64_t additions = 50'000'000;
            std::uint64_t x = 0;
            const auto before = Clock::now();
            for (std::uint64_t i = 0; i < additions / 8; ++i)
            {
#if defined(__x86_64__) || defined(__i386__)
                __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                                 : "+r"(x));
#else
                x += 8;
                benchmark::DoNotOptimize(x);
#endif
            }
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - before).count();
            benchmark::DoNotOptimize(x);
            rates.push_back(static_cast<double>(additions) / ns);
        }
        std::sort(rates.begin(), rates.end());
        return rates[rates.size() / 2];
    }();
    return rate;
}

struct Instance
{
    std::unique_ptr<Plugin> plugin;
    std::vector<float> inL, inR, outL, outR;
    int block = 512;

    bool open(const std::string& path, int blockFrames, std::string& error)
    {
        plugin = Plugin::load(path, error);
        if (!plugin) return false;
        block = blockFrames;
        plugin->setSampleRate(static_cast<float>(sampleRate));
        plugin->setBlockSize(block);
        plugin->resume();
        inL.resize(framesPerRound);
        inR.resize(framesPerRound);
        outL.resize(framesPerRound);
        outR.resize(framesPerRound);
        std::uint32_t seed = 1;
        for (int i = 0; i < framesPerRound; ++i)
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            inL[i] = static_cast<float>(static_cast<double>(seed) / 4294967296.0 - 0.5) * 0.5f;
            inR[i] = -inL[i] * 0.75f;
        }
        return true;
    }

    // A second of audio in blocks; returns the nanoseconds it took.
    double round()
    {
        const auto before = Clock::now();
        for (int done = 0; done < framesPerRound; done += block)
        {
            const int count = std::min(block, framesPerRound - done);
            float* in[2] = {inL.data() + done, inR.data() + done};
            float* out[2] = {outL.data() + done, outR.data() + done};
            plugin->processReplacing(in, out, count);
        }
        benchmark::DoNotOptimize(outL.data());
        return std::chrono::duration<double, std::nano>(Clock::now() - before).count();
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Args: Distance x 100, DownRez x 100, block size.
void BM_AgainstPeer(benchmark::State& state)
{
    Instance ours, peer;
    std::string error;
    if (!ours.open(CINDERVAULT_VST_PATH, static_cast<int>(state.range(2)), error) ||
        !peer.open(peerPath(), 512, error)) // the peer at its usual block size
    {
        state.SkipWithError(error.c_str());
        return;
    }
    ours.plugin->setParameter(2, static_cast<float>(state.range(1)) / 100.0f); // DownRez
    ours.plugin->setParameter(3, static_cast<float>(state.range(0)) / 100.0f); // Distance
    cyclesPerNanosecond();      // measured first: it also brings the core up to speed
    for (int i = 0; i < 2; ++i) // warm up: caches, the tail and the feedback gain
    {
        ours.round();
        peer.round();
    }
    std::vector<double> oursNs, peerNs, ratios;
    for (auto _ : state)
    {
        const double a = ours.round(), b = peer.round();
        oursNs.push_back(a);
        peerNs.push_back(b);
        ratios.push_back(a / b);
    }
    const double perFrame = median(oursNs) / framesPerRound, peerPerFrame = median(peerNs) / framesPerRound;
    state.counters["ns_per_frame"] = perFrame;
    state.counters["peer_ns_per_frame"] = peerPerFrame;
    state.counters["cycles_per_frame"] = perFrame * cyclesPerNanosecond();
    state.counters["peer_cycles_per_frame"] = peerPerFrame * cyclesPerNanosecond();
    state.counters["ratio_to_peer"] = median(ratios);
}

} // namespace

// The defaults (Distance 0.25, DownRez 1.0), the Distance and DownRez settings,
// and the block sizes.
BENCHMARK(BM_AgainstPeer)
    ->ArgNames({"distance", "downrez", "block"})
    ->Args({25, 100, 512})
    ->Args({0, 100, 512})
    ->Args({50, 100, 512})
    ->Args({100, 100, 512})
    ->Args({25, 50, 512})
    ->Args({25, 0, 512})
    ->Args({25, 100, 64})
    ->Args({25, 100, 1})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
