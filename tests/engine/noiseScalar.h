// The noise generators one state at a time, written as plainly as they read:
// the references the engine's two-lane forms (engine/noise.h) are checked
// against, and a generator for tests that want the engine's own sequence.
#pragma once

#include "engine/noise.h"

#include <cstdint>

namespace cindervault
{

// xorshift32 with the shift triple 13, 17, 5.
inline std::uint32_t stepNoise(std::uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The right state steps once more where the two lie within 2^30 of each
// other on the 32-bit circle.
inline std::uint32_t decorrelate(std::uint32_t left, std::uint32_t right)
{
    const bool near = (left - right < decorrelationWindow) || (right - left < decorrelationWindow);
    return near ? stepNoise(right) : right;
}

// The end-of-sample step of both states.
inline void advanceNoise(std::uint32_t& left, std::uint32_t& right)
{
    left = stepNoise(left);
    right = decorrelate(left, stepNoise(right));
}

// One channel's input guard.
inline double guardInput(double x, std::uint32_t state)
{
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude >= guardThreshold && magnitude <= largestFinite) return x;
    return static_cast<double>(state) * guardScale;
}

// Advances both states and returns the two dithered output samples; the
// exponents are taken from the mix before the dither is added.
inline void ditherToFloat(double mixL, double mixR, std::uint32_t& left, std::uint32_t& right, float& outL, float& outR)
{
    advanceNoise(left, right);
    outL = ditherSample(mixL, left);
    outR = ditherSample(mixR, right);
}

} // namespace cindervault
