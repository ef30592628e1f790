// Left and right travel together through the engine: every section runs the
// same operations on both channels, so they are held as the two lanes of one
// vector and computed side by side. Lane-wise IEEE arithmetic gives exactly the
// bits that two scalar computations give.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cindervault
{

typedef double Pair __attribute__((vector_size(16))); // [left, right]

// The largest finite double: a magnitude at most this is finite (a NaN's is
// not, as it compares false).
constexpr double largestFinite = std::numeric_limits<double>::max();
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::int16_t Short8 __attribute__((vector_size(16)));

static inline Pair loadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static inline void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// One lane to memory, and a pair from two places in memory: single
// instructions on x86, where element access would go through the stack.
static inline void storeLaneL(double* p, Pair v)
{
#if defined(__SSE2__)
    _mm_storel_pd(p, v);
#else
    *p = v[0];
#endif
}

static inline void storeLaneR(double* p, Pair v)
{
#if defined(__SSE2__)
    _mm_storeh_pd(p, v);
#else
    *p = v[1];
#endif
}

static inline Pair loadLanes(const double* pL, const double* pR)
{
#if defined(__SSE4_1__)
    // Where blends exist: a load into the high half is a load and a shuffle,
    // and the shuffles compete with the tank's additions for the same two
    // pipes; a broadcast load and a blend take none of them.
    return _mm_blend_pd(_mm_load_sd(pL), _mm_loaddup_pd(pR), 2);
#elif defined(__SSE2__)
    return _mm_loadh_pd(_mm_load_sd(pL), pR);
#else
    return Pair{*pL, *pR};
#endif
}

// The left lane of one pair with the right lane of another.
static inline Pair joinLanes(Pair fromLeft, Pair fromRight) { return Pair{fromLeft[0], fromRight[1]}; }

typedef std::int64_t Mask __attribute__((vector_size(16))); // per lane: all ones or zero
typedef std::uint64_t Bits __attribute__((vector_size(16)));

static inline Pair swapLanes(Pair v)
{
#if defined(__SSE2__)
    return _mm_shuffle_pd(v, v, 1);
#else
    return Pair{v[1], v[0]};
#endif
}

// A lane of a comparison's mask is all ones or all zeros, so its sign bit tells.
static inline bool bothLanes(Mask m)
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 3;
#else
    return (m[0] & m[1]) != 0;
#endif
}

static inline Bits bitsOf(Pair v)
{
    Bits b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

static inline Pair pairFromBits(Bits b)
{
    Pair v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

static inline Pair magnitude(Pair v) { return pairFromBits(bitsOf(v) & Bits{~(1ull << 63), ~(1ull << 63)}); }

// Finite in both lanes: neither infinite nor NaN.
static inline bool isFinite(Pair v) { return bothLanes(magnitude(v) <= largestFinite); }

} // namespace cindervault
