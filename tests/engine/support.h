// Helpers shared by the engine tests: states on the heap with fixed seeds,
// deterministic signals, and exact comparison of samples.
#pragma once

#include "engine/engine.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace cindervault::test
{

// The two channels get different seeds, while states built with the defaults start from the same
// noise and can be compared with each other.
constexpr std::uint32_t seedL = 0x9E3779B9u, seedR = 0x7F4A7C15u;

// The seeds go in after the reset, so whatever the reset leaves in the noise fields is replaced.
inline std::unique_ptr<EngineState> freshState(std::uint32_t left = seedL, std::uint32_t right = seedR)
{
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    state->noiseStateL = left;
    state->noiseStateR = right;
    return state;
}

// Copies raw bytes, padding included, so that sameState holds between the copy and its source
// until one of them changes.
inline std::unique_ptr<EngineState> copyOf(const EngineState& state)
{
    auto copy = std::make_unique<EngineState>();
    std::memcpy(static_cast<void*>(copy.get()), &state, sizeof state);
    return copy;
}

// Bytewise, so 0.0 and -0.0 differ, and NaNs with the same bits match.
inline bool sameState(const EngineState& a, const EngineState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename T> std::uint64_t bitsOf(T x)
{
    // Starts at zero because a float fills only four of the eight bytes. T must be no larger than
    // eight bytes.
    std::uint64_t u = 0;
    std::memcpy(&u, &x, sizeof x);
    return u;
}

template <typename T> bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    // Empty vectors may hand out null pointers, which memcmp must not be given, so two empty ones
    // match without the call.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Deterministic noise in -amplitude/2 .. amplitude/2.
template <typename T> std::vector<T> noise(std::size_t frames, std::uint32_t seed, double amplitude = 0.5)
{
    std::vector<T> v(frames);
    for (T& x : v)
    {
        // A xorshift step: a zero seed would stay zero and give a constant -amplitude/2.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Computed in double for either T, so the float signal is the double one rounded. With
        // amplitude 0.5, a seed of 2^30 gives (0.25 - 0.5) * 0.5 = -0.125.
        x = static_cast<T>((static_cast<double>(seed) / 4294967296.0 - 0.5) * amplitude);
    }
    return v;
}

constexpr float defaults[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};

struct Stereo
{
    std::vector<float> left, right;
};
struct StereoDouble
{
    std::vector<double> left, right;
};

// Renders the input through the state in blocks of `block` frames.
inline Stereo render(EngineState& state, const std::vector<float>& inL, const std::vector<float>& inR,
                     const float (&parameters)[parameterCount], std::size_t block = 512, double rate = 48000.0,
                     Arithmetic arithmetic = Arithmetic::singlePrecision)
{
    Stereo out{std::vector<float>(inL.size()), std::vector<float>(inR.size())};
    // The left length drives the loop, so inR must be at least as long, and a block of 0 would
    // never advance.
    for (std::size_t start = 0; start < inL.size(); start += block)
    {
        // The last block takes what remains: 12000 frames in blocks of 4096 run as 4096, 4096 and
        // 3808.
        const auto frames = static_cast<std::int32_t>(std::min(block, inL.size() - start));
        processBlock(state, rate, parameters, inL.data() + start, inR.data() + start, out.left.data() + start,
                     out.right.data() + start, frames, arithmetic);
    }
    return out;
}

// The same loop on double buffers, with no arithmetic to choose. The state is the caller's, so a
// second call carries on from the first.
inline StereoDouble render(EngineState& state, const std::vector<double>& inL, const std::vector<double>& inR,
                           const float (&parameters)[parameterCount], std::size_t block = 512, double rate = 48000.0)
{
    StereoDouble out{std::vector<double>(inL.size()), std::vector<double>(inR.size())};
    for (std::size_t start = 0; start < inL.size(); start += block)
    {
        const auto frames = static_cast<std::int32_t>(std::min(block, inL.size() - start));
        processBlock(state, rate, parameters, inL.data() + start, inR.data() + start, out.left.data() + start,
                     out.right.data() + start, frames);
    }
    return out;
}

} // namespace cindervault::test
