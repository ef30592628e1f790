// What the front ends' host tests share: where the binary under test is, the
// seeds an instance draws from rand, the engine its output is compared with,
// a fixed input stream, and the bit patterns of samples. Header only: the same
// test sources are cross-built for Windows.
#pragma once

#include "engine/engine.h"
#include "plugin/identity.h"
#include "plugin/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace cindervault::testsupport
{

// The path in the environment variable `variable`, or `builtIn` where it is not set.
inline std::string pathFromEnvironment(const char* variable, const char* builtIn)
{
    const char* path = std::getenv(variable);
    return path != nullptr ? path : builtIn;
}

// The version the plug-in under test must show: this tree's, or that of a
// release's files the test is pointed at (CINDERVAULT_EXPECTED_VERSION).
inline std::string expectedVersion()
{
    return pathFromEnvironment("CINDERVAULT_EXPECTED_VERSION", identity::versionString);
}

struct Seeds
{
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// The engine's draw, repeated: 2^32 - r for the first draw r that gives a seed
// of at least 16386.
inline std::uint32_t drawSeed()
{
    for (;;)
    {
        const std::uint32_t seed = 0u - static_cast<std::uint32_t>(std::rand());
        if (seed >= 16386u) return seed;
    }
}

// The seeds (left, then right) an instance created right after srand(k) draws.
inline Seeds seedsAfterSrand(unsigned k)
{
    std::srand(k);
    Seeds seeds;
    seeds.left = drawSeed();
    seeds.right = drawSeed();
    return seeds;
}

// Calls `create` (which makes the instance) right after srand(k), and learns
// the seeds the instance drew by drawing them again.
template <typename Create> auto createSeeded(unsigned k, Seeds& seeds, Create&& create)
{
    std::srand(k);
    auto created = create();
    seeds = seedsAfterSrand(k);
    return created;
}

// The saved state a VST 3 or CLAP host stores for these raw values (any
// float, as a damaged project may hold), followed by `extraBytes` of 0xEE.
inline std::vector<std::uint8_t> savedStateOf(const float (&values)[parameterCount], std::size_t extraBytes = 0)
{
    std::vector<std::uint8_t> bytes(stateTag, stateTag + sizeof stateTag);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(stateVersion >> (8 * b)));
    const std::size_t header = bytes.size();
    bytes.resize(header + sizeof values);
    std::memcpy(bytes.data() + header, values, sizeof values); // our targets are little-endian
    bytes.resize(bytes.size() + extraBytes, 0xEE);
    return bytes;
}

// The engine as an instance with these seeds starts.
inline std::unique_ptr<EngineState> referenceEngine(const Seeds& seeds)
{
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    state->noiseStateL = seeds.left;
    state->noiseStateR = seeds.right;
    return state;
}

// A fixed stream: an impulse, then noise, with every third stretch of
// `stretch` frames silent, which brings in the input guard.
inline double streamSample(std::uint64_t frame, int channel, std::uint64_t stretch)
{
    if (frame == 0) return channel == 0 ? 0.9 : -0.7;
    if ((frame / stretch) % 3 == 2) return 0.0;
    std::uint64_t x = frame * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(channel) * 0xD1B54A32D192ED03ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    const double unit = static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
    return (unit * 2.0 - 1.0) * 0.5;
}

// What a user hears after a host re-activates the plug-in (as hosts do after
// an export or on un-bypass): 100 ms of loud noise, a second of its tail, then
// `reactivate()` and 100 ms of silence, whose RMS in dBFS over both channels
// is returned. `run(inL, inR, outL, outR, frames)` processes one block.
template <typename Run, typename Reactivate>
double levelAfterReactivation(double rate, Run&& run, Reactivate&& reactivate)
{
    const auto tenth = static_cast<std::size_t>(rate / 10.0);
    std::vector<float> inL(tenth), inR(tenth), outL(tenth), outR(tenth);
    for (std::size_t i = 0; i < tenth; ++i)
    {
        inL[i] = static_cast<float>(streamSample(i + 1, 0, tenth * 10));
        inR[i] = static_cast<float>(streamSample(i + 1, 1, tenth * 10));
    }
    run(inL.data(), inR.data(), outL.data(), outR.data(), tenth);
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    for (int i = 0; i < 10; ++i) run(inL.data(), inR.data(), outL.data(), outR.data(), tenth);
    reactivate();
    run(inL.data(), inR.data(), outL.data(), outR.data(), tenth);
    double sum = 0.0;
    for (std::size_t i = 0; i < tenth; ++i)
        sum += static_cast<double>(outL[i]) * static_cast<double>(outL[i]) +
               static_cast<double>(outR[i]) * static_cast<double>(outR[i]);
    return 10.0 * std::log10(sum / static_cast<double>(2 * tenth) + 1e-300);
}

inline std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline std::uint64_t doubleBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// The bit pattern of a sample of either precision, for code written once for both.
inline std::uint64_t sampleBits(float f) { return floatBits(f); }
inline std::uint64_t sampleBits(double d) { return doubleBits(d); }

} // namespace cindervault::testsupport
