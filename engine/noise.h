// The two noise generators and what they serve: the input guard, the
// modulation walks (which only read them) and the output dither.
#pragma once

#include "Pair.h"

#include <cstdint>
#include <cstring>

namespace cindervault
{

constexpr double guardThreshold = 1.18e-23;
constexpr double guardScale = 1.18e-17;
constexpr std::uint32_t decorrelationWindow = 0x40000000u;
constexpr double ditherCentre = 2147483647.0;
constexpr double ditherScale = 3.553e-44;
constexpr long double ditherScaleExtended = 3.553e-44L;
constexpr int ditherExponentBias = 62;

// Both states side by side, as the frame loop carries them: 32-bit lanes
// [left, 0, right, 0]. Lane-wise shifts step both generators at once (a zero
// lane stays zero), and each state is also the low half of a 64-bit lane, one
// OR away from a double (toPair).
typedef std::uint32_t NoiseLanes __attribute__((vector_size(16)));

static inline NoiseLanes noiseLanes(std::uint32_t left, std::uint32_t right) { return NoiseLanes{left, 0, right, 0}; }
static inline std::uint32_t noiseLeft(NoiseLanes n) { return n[0]; }
static inline std::uint32_t noiseRight(NoiseLanes n) { return n[2]; }

// xorshift32 with the shift triple 13, 17, 5, on both lanes: a non-zero state
// never becomes 0.
static inline NoiseLanes stepNoise(NoiseLanes s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// [right, 0, left, 0] from [left, 0, right, 0].
static inline NoiseLanes swapNoise(NoiseLanes n)
{
#if defined(__SSE2__)
    return reinterpret_cast<NoiseLanes>(_mm_shuffle_epi32(reinterpret_cast<__m128i>(n), 0x4E));
#else
    return NoiseLanes{n[2], n[3], n[0], n[1]};
#endif
}

// When the two states lie within 2^30 of each other on the 32-bit circle the
// right one steps once more, so the channels' dither and modulation never run
// in step. That happens on about half the frames, at random: the choice is a
// mask rather than a branch the processor would mispredict every other frame.
// The extra step is taken in both lanes and kept in the right one where the
// two lie within the window: a difference below 2^30 on the circle is one with
// its top two bits clear.
static inline NoiseLanes decorrelate(NoiseLanes s)
{
    const NoiseLanes stepped = stepNoise(s);
    const NoiseLanes difference = s - swapNoise(s); // [left - right, 0, right - left, 0]
    static_assert(decorrelationWindow == 1u << 30, "the window test reads the top two bits");
    const NoiseLanes inWindow = reinterpret_cast<NoiseLanes>((difference >> 30) == 0);
    const NoiseLanes near = (inWindow | swapNoise(inWindow)) & NoiseLanes{0, 0, ~0u, 0};
    return s ^ ((stepped ^ s) & near);
}

// The end-of-sample step of both states.
static inline NoiseLanes advanceNoise(NoiseLanes s) { return decorrelate(stepNoise(s)); }

// Both states as doubles, exactly: 2^52 + u has u in its low mantissa bits.
static inline Pair toPair(NoiseLanes n)
{
    return pairFromBits(reinterpret_cast<Bits>(n) | Bits{0x4330000000000000ull, 0x4330000000000000ull}) - 0x1p52;
}

// The binary exponent frexp reports for a float (0 for zero; 0 as well for an
// infinity or NaN, whose output is not finite either way).
static inline int floatExponent(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const int field = static_cast<int>((bits >> 23) & 0xFFu);
    if (field == 0xFF) return 0;
    if (field != 0) return field - 126;
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (fraction == 0) return 0;
    return (31 - __builtin_clz(fraction)) - 148; // subnormal
}

// 2^k, exactly, for the exponents the dither meets (-86 .. 190).
static inline double powerOfTwo(int k)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The dither term for one channel: the centred state, scaled to the output's
// own exponent, some 8.5e7 times below a single-precision step. `state` is the
// channel's state after this frame's advance.
static inline double ditherTerm(float rounded, std::uint32_t state)
{
    return powerOfTwo(floatExponent(rounded) + ditherExponentBias) * (static_cast<double>(state) - ditherCentre) *
           ditherScale;
}

// The mix plus the dither, in double, rounded to float.
static inline float ditherSample(double mix, std::uint32_t state)
{
    return static_cast<float>(mix + ditherTerm(static_cast<float>(mix), state));
}

// The Audio Unit's dither: the term's products and its sum with the mix in
// extended precision, the sum rounded to double and then to float.
static inline float ditherSampleExtended(double mix, std::uint32_t state)
{
    const long double scale =
        static_cast<long double>(powerOfTwo(floatExponent(static_cast<float>(mix)) + ditherExponentBias));
    const long double centred = static_cast<long double>(static_cast<double>(state) - ditherCentre);
    const long double term = scale * centred * ditherScaleExtended;
    const long double sum = static_cast<long double>(mix) + term;
    return static_cast<float>(static_cast<double>(sum));
}

// Both channels' dither side by side, with the states already advanced. The
// exponents come straight from the rounded floats' bits; a zero, subnormal or
// non-finite float (rare) takes the scalar route, which handles every case.
static inline void ditherPair(Pair mix, NoiseLanes noise, float& outL, float& outR)
{
    const float roundedL = static_cast<float>(mix[0]), roundedR = static_cast<float>(mix[1]);
    std::uint32_t bitsL, bitsR;
    std::memcpy(&bitsL, &roundedL, sizeof bitsL);
    std::memcpy(&bitsR, &roundedR, sizeof bitsR);
    const std::uint32_t fieldL = (bitsL >> 23) & 0xFFu, fieldR = (bitsR >> 23) & 0xFFu;
    if (fieldL - 1u >= 0xFEu || fieldR - 1u >= 0xFEu)
    {
        outL = ditherSample(mix[0], noiseLeft(noise));
        outR = ditherSample(mix[1], noiseRight(noise));
        return;
    }
    // 2^(e + 62) with e = field - 126: biased exponent field + 959.
    const Pair scale = pairFromBits(Bits{std::uint64_t{fieldL} + 959u, std::uint64_t{fieldR} + 959u} << 52);
    const Pair sum = mix + (scale * (toPair(noise) - ditherCentre)) * ditherScale;
    outL = static_cast<float>(sum[0]);
    outR = static_cast<float>(sum[1]);
}

// The input guard of both channels: a magnitude below the threshold (zeros and
// denormal-range values) is replaced by a tiny positive value drawn from the
// channel's state; the state is read, not advanced. A sample that is not
// finite counts as 0.0: one bad sample from a host must not stay in the tank
// for the rest of the session.
static inline Pair guardInputs(Pair x, NoiseLanes noise)
{
    const Pair m = magnitude(x);
    const Mask keep = (m >= guardThreshold) & (m <= largestFinite);
    return keep ? x : toPair(noise) * guardScale;
}

} // namespace cindervault
