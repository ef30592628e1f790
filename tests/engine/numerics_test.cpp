#include "engine/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace cindervault
{
namespace
{

std::uint64_t bitsOf(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

std::uint64_t xorshift64(std::uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// x scaled to 1 <= |x| < 2 (x itself where it is 0, infinite or NaN).
double mantissaOf(double x)
{
    int exponent = 0;
    return std::frexp(x, &exponent) * 2.0;
}

// Any bit pattern: every exponent, subnormals, infinities and NaNs included.
double anyDouble(std::uint64_t& s)
{
    const std::uint64_t bits = xorshift64(s);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// This C library's fma is exactly rounded; the software operation must agree
// with it everywhere, NaN payloads aside.
TEST(ExactFusedMultiplyAdd, AgreesWithAnExactlyRoundedFma)
{
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    int checked = 0;
    for (int i = 0; i < 3000000; ++i)
    {
        double a = anyDouble(s), b = anyDouble(s), c = anyDouble(s);
        switch (i % 4)
        {
        case 0: // nearby exponents, so that the three interact
            a = std::ldexp(mantissaOf(a), static_cast<int>(i % 40) - 20);
            b = std::ldexp(mantissaOf(b), static_cast<int>(i % 31) - 15);
            c = std::ldexp(mantissaOf(c), static_cast<int>(i % 50) - 25);
            break;
        case 1: // deep cancellation
            c = -(a * b);
            if (i & 8) c = std::nextafter(c, 0.0);
            break;
        case 2: // around the subnormal range
            a = std::ldexp(mantissaOf(a), -540);
            b = std::ldexp(mantissaOf(b), -500);
            c = std::ldexp(mantissaOf(c), -1040);
            break;
        default:
            break;
        }
        const double expected = std::fma(a, b, c);
        const double actual = exactFusedMultiplyAdd(a, b, c);
        if (std::isnan(expected))
        {
            ASSERT_TRUE(std::isnan(actual)) << std::hexfloat << a << " " << b << " " << c;
            continue;
        }
        ASSERT_EQ(bitsOf(actual), bitsOf(expected)) << std::hexfloat << a << " * " << b << " + " << c;
        ++checked;
    }
    EXPECT_GT(checked, 2000000);
}

// Products of odd integers just above 2^53 fall exactly halfway between two
// doubles: ties, where rounding to even decides, next to near-ties.
TEST(ExactFusedMultiplyAdd, TiesAndNearTies)
{
    for (std::int64_t k = 0; k < 2000; ++k)
    {
        const double a = static_cast<double>(3 + 2 * (k % 50));
        const double b = 4503599627370496.0 + static_cast<double>(2 * k + 1); // 2^52 + odd
        for (const double c : {1.0, -1.0, 2.0, 0.5, -0.25, 3.0, 1e-3, -1e-300, 0x1p-60, -0x1p-60})
        {
            const double expected = std::fma(a, b, c);
            ASSERT_EQ(bitsOf(exactFusedMultiplyAdd(a, b, c)), bitsOf(expected))
                << std::hexfloat << a << " * " << b << " + " << c;
            ASSERT_EQ(bitsOf(exactFusedMultiplyAdd(-a, b, -c)), bitsOf(-expected));
        }
    }
}

TEST(ExactFusedMultiplyAdd, AgreesWithTheInstruction)
{
    if (!processorHasFusedMultiplyAdd()) GTEST_SKIP() << "no fused multiply-add instruction";
    std::uint64_t s = 12345;
    for (int i = 0; i < 1000000; ++i)
    {
        const double a = anyDouble(s), b = anyDouble(s);
        const double c = (i & 1) ? anyDouble(s) : -(a * b);
        const double hardware = hardwareFusedMultiplyAdd(a, b, c);
        if (std::isnan(hardware)) continue;
        ASSERT_EQ(bitsOf(exactFusedMultiplyAdd(a, b, c)), bitsOf(hardware));
    }
}

#if defined(__SIZEOF_FLOAT128__) && defined(__x86_64__)
// Against the cube formed in 113-bit arithmetic and rounded once more: that
// double rounding could only err within 2^-113 of a midpoint, which no random
// case comes near.
TEST(CorrectlyRoundedCube, MatchesAWiderComputation)
{
    std::uint64_t s = 88172645463325252ull;
    int plainProductWrong = 0;
    for (int i = 0; i < 1000000; ++i)
    {
        const double x = static_cast<double>(xorshift64(s) >> 11) * 0x1p-53;
        const __float128 wide = static_cast<__float128>(x) * static_cast<__float128>(x) * static_cast<__float128>(x);
        const double expected = static_cast<double>(wide);
        ASSERT_EQ(bitsOf(correctlyRoundedCube(x)), bitsOf(expected)) << std::hexfloat << x;
        plainProductWrong += (x * x) * x != expected;
    }
    EXPECT_GT(plainProductWrong, 1000); // the plain product would not do
}
#endif

TEST(CorrectlyRoundedCube, EdgesOfTheDomain)
{
    EXPECT_EQ(correctlyRoundedCube(0.0), 0.0);
    EXPECT_EQ(correctlyRoundedCube(1.0), 1.0);
    EXPECT_EQ(correctlyRoundedCube(0.5), 0.125);
    EXPECT_EQ(correctlyRoundedCube(0x1p-24), 0x1p-72);
    EXPECT_EQ(correctlyRoundedCube(0x1p-53), 0x1p-159);
}

} // namespace
} // namespace cindervault
