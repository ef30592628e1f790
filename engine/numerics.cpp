#include "numerics.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace cindervault
{
namespace
{

// Unsigned 128-bit integers from two 64-bit halves: the 32-bit targets have no
// native type for them.
struct U128
{
    std::uint64_t hi, lo;
};

U128 multiply64(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    U128 r;
    r.lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return r;
}

int leadingZeros64(std::uint64_t x)
{
    int n = 0;
    if (x == 0) return 64;
    while ((x & (std::uint64_t{1} << 63)) == 0)
    {
        x <<= 1;
        ++n;
    }
    return n;
}

int leadingZeros(U128 x) { return x.hi != 0 ? leadingZeros64(x.hi) : 64 + leadingZeros64(x.lo); }

U128 shiftLeft(U128 x, int n)
{
    if (n == 0) return x;
    if (n >= 128) return {0, 0};
    if (n >= 64) return {x.lo << (n - 64), 0};
    return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
}

U128 shiftRight(U128 x, int n)
{
    if (n == 0) return x;
    if (n >= 128) return {0, 0};
    if (n >= 64) return {0, x.hi >> (n - 64)};
    return {x.hi >> n, (x.lo >> n) | (x.hi << (64 - n))};
}

// Shifts right and folds every bit shifted out into bit 0, so that rounding
// still sees that something non-zero lay below.
U128 shiftRightSticky(U128 x, int n)
{
    if (n == 0) return x;
    const U128 kept = shiftRight(x, n);
    const U128 back = shiftLeft(kept, n);
    const bool lost = n >= 128 ? (x.hi | x.lo) != 0 : (back.hi != x.hi || back.lo != x.lo);
    return {kept.hi, kept.lo | (lost ? 1u : 0u)};
}

U128 add(U128 a, U128 b)
{
    U128 r{a.hi + b.hi, a.lo + b.lo};
    if (r.lo < a.lo) ++r.hi;
    return r;
}

U128 subtract(U128 a, U128 b) // a >= b
{
    U128 r{a.hi - b.hi, a.lo - b.lo};
    if (a.lo < b.lo) --r.hi;
    return r;
}

bool less(U128 a, U128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double doubleFromBits(std::uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A finite non-zero double as mantissa * 2^exponent (mantissa an integer below 2^53).
struct Decomposed
{
    bool negative;
    std::uint64_t mantissa;
    int exponent;
};

Decomposed decompose(double x)
{
    const std::uint64_t bits = bitsOf(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    Decomposed d;
    d.negative = (bits >> 63) != 0;
    if (field == 0)
    {
        d.mantissa = fraction;
        d.exponent = -1074;
    }
    else
    {
        d.mantissa = fraction | (std::uint64_t{1} << 52);
        d.exponent = field - 1075;
    }
    return d;
}

// Rounds value * 2^exponent (value non-zero) to the nearest double, ties to even,
// with the sign given; overflow gives infinity, underflow a subnormal or zero.
double roundToDouble(bool negative, U128 value, int exponent)
{
    const int top = 127 - leadingZeros(value);
    int lsb = top + exponent - 52;
    if (lsb < -1074) lsb = -1074;
    const int shift = lsb - exponent;
    std::uint64_t mantissa;
    if (shift <= 0)
    {
        mantissa = shiftLeft(value, -shift).lo; // exact: fewer than 53 bits
    }
    else
    {
        const U128 kept = shiftRight(value, shift);
        mantissa = shift >= 128 ? 0 : kept.lo;
        const U128 rest = shift >= 128 ? value : subtract(value, shiftLeft(kept, shift));
        const U128 half = shift > 128 ? U128{~std::uint64_t{0}, ~std::uint64_t{0}} : shiftLeft(U128{0, 1}, shift - 1);
        const bool above = less(half, rest);
        const bool tie = rest.hi == half.hi && rest.lo == half.lo && shift <= 128;
        if (above || (tie && (mantissa & 1) != 0)) ++mantissa;
        if (mantissa == (std::uint64_t{1} << 53))
        {
            mantissa >>= 1;
            ++lsb;
        }
    }
    const std::uint64_t sign = negative ? (std::uint64_t{1} << 63) : 0;
    if (mantissa < (std::uint64_t{1} << 52)) return doubleFromBits(sign | mantissa); // subnormal or 0
    const int biased = lsb + 52 + 1023;
    if (biased >= 2047) return doubleFromBits(sign | (std::uint64_t{0x7FF} << 52));
    return doubleFromBits(sign | (static_cast<std::uint64_t>(biased) << 52) |
                          (mantissa & ((std::uint64_t{1} << 52) - 1)));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The fused variant of the frame loop is built for AVX as well; every processor
// with the fused multiply-add instruction has it. (The library checks that the
// operating system saves the AVX registers too.)
bool detectFusedMultiplyAdd()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}
#elif defined(__FP_FAST_FMA)
bool detectFusedMultiplyAdd() { return true; }
#else
bool detectFusedMultiplyAdd() { return false; }
#endif

// Error-free transformations: a + b = s + error, and a * b = p + error
// exactly, in plain double arithmetic (no overflow, no underflow).
struct Exact
{
    double value, error;
};

Exact twoSum(double a, double b)
{
    const double s = a + b;
    const double back = s - a;
    return {s, (a - (s - back)) + (b - back)};
}

Exact twoProduct(double a, double b)
{
    const double p = a * b;
    const double split = 134217729.0; // 2^27 + 1
    const double ta = split * a, tb = split * b;
    const double aHigh = ta - (ta - a), aLow = a - aHigh;
    const double bHigh = tb - (tb - b), bLow = b - bHigh;
    return {p, ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow};
}

bool wellInsideRange(double x)
{
    const double m = std::fabs(x);
    return m > 0x1p-450 && m < 0x1p450;
}

// Half the distance from r (normal, not zero) to its nearer neighbour.
double halfSpacing(double r)
{
    const std::uint64_t bits = bitsOf(r) & ~(std::uint64_t{1} << 63);
    const std::uint64_t field = bits >> 52;
    const bool powerOfTwo = (bits & ((std::uint64_t{1} << 52) - 1)) == 0;
    return doubleFromBits((field - (powerOfTwo ? 54 : 53)) << 52);
}

} // namespace

double exactFusedMultiplyAdd(double a, double b, double c)
{
    if (!std::isfinite(a) || !std::isfinite(b)) return a * b + c; // the product is infinite or NaN
    if (!std::isfinite(c)) return c;
    if (a == 0.0 || b == 0.0) return a * b + c; // an exact zero product: one rounding
    if (c == 0.0) return a * b;                 // keeps the product's sign on underflow

    // Fast path, for magnitudes well inside the double range: the exact value
    // a * b + c = r + q + w is split into doubles, and r is returned when the
    // remainder q + w certainly lies within half a step of it (ties excluded).
    if (wellInsideRange(a) && wellInsideRange(b) && wellInsideRange(c))
    {
        const Exact product = twoProduct(a, b);
        const Exact sum = twoSum(product.value, c);
        const Exact low = twoSum(sum.error, product.error);
        const Exact rounded = twoSum(sum.value, low.value);
        if (rounded.value != 0.0 && std::fabs(rounded.value) > 0x1p-900)
        {
            const double remainder = std::fabs(rounded.error) + std::fabs(low.error);
            if (remainder < halfSpacing(rounded.value) * (1.0 - 0x1p-50)) return rounded.value;
        }
    }

    const Decomposed da = decompose(a), db = decompose(b), dc = decompose(c);
    // The exact product, and c, both normalised to bit 126 of a 128-bit frame.
    U128 product = multiply64(da.mantissa, db.mantissa);
    int productExponent = da.exponent + db.exponent;
    const int productShift = leadingZeros(product) - 1;
    product = shiftLeft(product, productShift);
    productExponent -= productShift;
    const bool productNegative = da.negative != db.negative;

    U128 addend{0, dc.mantissa};
    int addendExponent = dc.exponent;
    const int addendShift = leadingZeros(addend) - 1;
    addend = shiftLeft(addend, addendShift);
    addendExponent -= addendShift;

    // Align the smaller onto the larger. The 106-bit product and the 53-bit
    // addend leave at least 21 zero bits at the bottom of the frame, so nothing
    // is lost unless the two are far apart, and then there is at most one bit
    // of cancellation.
    U128 big = product, small = addend;
    int bigExponent = productExponent, smallExponent = addendExponent;
    bool bigNegative = productNegative, smallNegative = dc.negative;
    if (addendExponent > productExponent || (addendExponent == productExponent && less(product, addend)))
    {
        big = addend;
        small = product;
        bigExponent = addendExponent;
        smallExponent = productExponent;
        bigNegative = dc.negative;
        smallNegative = productNegative;
    }
    const int distance = bigExponent - smallExponent;
    small = distance >= 128 ? U128{0, 1} : shiftRightSticky(small, distance);

    U128 sum;
    if (bigNegative == smallNegative)
    {
        sum = add(big, small);
    }
    else
    {
        if (less(big, small))
        {
            sum = subtract(small, big);
            bigNegative = smallNegative;
        }
        else
        {
            sum = subtract(big, small);
        }
        if (sum.hi == 0 && sum.lo == 0) return 0.0; // exact cancellation: +0 when rounding to nearest
    }
    return roundToDouble(bigNegative, sum, bigExponent);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("fma"))) double hardwareFusedMultiplyAdd(double a, double b, double c)
{
    return __builtin_fma(a, b, c);
}
#else
double hardwareFusedMultiplyAdd(double a, double b, double c) { return std::fma(a, b, c); }
#endif

// Decided when the library is loaded, so that the first processing call
// meets no initialisation guard (which may lock).
const bool fusedMultiplyAddPresent = detectFusedMultiplyAdd();

bool processorHasFusedMultiplyAdd() { return fusedMultiplyAddPresent; }

std::atomic<bool> hardwareFusedMultiplyAddInUse{fusedMultiplyAddPresent};

void forceSoftwareFusedMultiplyAdd(bool force)
{
    hardwareFusedMultiplyAddInUse.store(fusedMultiplyAddPresent && !force, std::memory_order_relaxed);
}

double correctlyRoundedCube(double x)
{
    if (!(x > 0.0)) return x * x * x; // 0, and anything outside the domain
    const Decomposed d = decompose(x);
    // mantissa^3 is up to 159 bits: square (at most 106 bits), then times the mantissa.
    const U128 square = multiply64(d.mantissa, d.mantissa);
    const U128 low = multiply64(square.lo, d.mantissa);
    const U128 high = multiply64(square.hi, d.mantissa);
    // cube = high * 2^64 + low, as three 64-bit words w2:w1:w0.
    const std::uint64_t w0 = low.lo;
    const std::uint64_t w1 = low.hi + high.lo;
    const std::uint64_t w2 = high.hi + (w1 < low.hi ? 1u : 0u);
    // Keep the top 128 bits, folding the rest into a sticky bit; the 53-bit
    // rounding only needs to know whether anything lay below.
    const int w2Bits = 64 - leadingZeros64(w2);
    U128 top;
    int exponent = 3 * d.exponent;
    if (w2Bits == 0)
    {
        top = {w1, w0};
    }
    else
    {
        top = {(w2 << (64 - w2Bits)) | (w1 >> w2Bits), (w1 << (64 - w2Bits)) | (w0 >> w2Bits)};
        if ((w0 << (64 - w2Bits)) != 0) top.lo |= 1;
        exponent += w2Bits;
    }
    return roundToDouble(false, top, exponent);
}

} // namespace cindervault
