// Built with the fused multiply-add instruction enabled (and, on x86, AVX):
// only ever called where the processor has them.
#include "sampleLoop.h"

#include <cmath>

#if defined(__FMA__)
#include <immintrin.h>
#endif

namespace cindervault
{
namespace
{

struct HardwareFused
{
    // Both lanes at once: each lane is one fused operation, one rounding.
    static Pair apply(Pair a, Pair b, Pair c)
    {
#if defined(__FMA__)
        return _mm_fmadd_pd(a, b, c);
#else
        return Pair{__builtin_fma(a[0], b[0], c[0]), __builtin_fma(a[1], b[1], c[1])};
#endif
    }
};

} // namespace

const FrameKernels fusedKernels = kernelsWith<HardwareFused>();

} // namespace cindervault
