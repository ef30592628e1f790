// What the LV2 tests share: the seeds an instance draws from rand, the engine
// they compare with, a fixed test stream, and bit-pattern comparison.
#pragma once

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace cindervault::lv2test
{

struct Seeds
{
    std::uint32_t left;
    std::uint32_t right;
};

// The engine's draw, repeated: for each channel (left, then right), 2^32 - r
// for the first draw r that gives a seed of at least 16386.
inline std::uint32_t drawSeed()
{
    for (;;)
    {
        const std::uint32_t seed = 0u - static_cast<std::uint32_t>(std::rand());
        if (seed >= 16386u) return seed;
    }
}

// The seeds an instance created right after srand(k) draws.
inline Seeds seedsAfterSrand(unsigned k)
{
    std::srand(k);
    Seeds seeds{};
    seeds.left = drawSeed();
    seeds.right = drawSeed();
    return seeds;
}

inline std::unique_ptr<EngineState> referenceEngine(const Seeds& seeds)
{
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    state->noiseStateL = seeds.left;
    state->noiseStateR = seeds.right;
    return state;
}

// An impulse, then decaying noise, with stretches of silence that bring in
// the input guard.
inline float streamSample(std::uint64_t frame, int channel)
{
    if (frame == 0) return channel == 0 ? 0.9f : -0.7f;
    if ((frame / 1500) % 3 == 2) return 0.0f;
    std::uint64_t x = frame * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(channel) * 0xD1B54A32D192ED03ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    const double unit = static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>((unit * 2.0 - 1.0) * 0.5);
}

inline std::vector<float> stream(std::size_t frames, int channel, std::uint64_t offset = 0)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = streamSample(offset + i, channel);
    return samples;
}

inline std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Compares two channels bit for bit and reports the first frame that differs.
inline ::testing::AssertionResult sameBits(const std::vector<float>& expected, const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (floatBits(expected[i]) != floatBits(actual[i]))
            return ::testing::AssertionFailure()
                   << "frame " << i << ": expected " << expected[i] << " (0x" << std::hex << floatBits(expected[i])
                   << "), got " << actual[i] << " (0x" << floatBits(actual[i]) << ")" << std::dec;
    return ::testing::AssertionSuccess();
}

} // namespace cindervault::lv2test
