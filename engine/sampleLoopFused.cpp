// Built with the fused multiply-add instruction enabled (and, on x86, AVX):
// only ever called where the processor has them.
#include "sampleLoop.h"

#include <cmath>

namespace cindervault
{
namespace
{

struct HardwareFused
{
    static double apply(double a, double b, double c) { return __builtin_fma(a, b, c); }
};

} // namespace

const FrameKernels fusedKernels = kernelsWith<HardwareFused>();

} // namespace cindervault
