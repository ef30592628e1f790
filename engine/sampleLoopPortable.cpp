// Built for every processor: the twelve fused products of each tick come from
// the exact software operation.
#include "sampleLoop.h"
#include "numerics.h"

namespace cindervault
{
namespace
{

struct SoftwareFused
{
    static double apply(double a, double b, double c) { return exactFusedMultiplyAdd(a, b, c); }
};

} // namespace

const FrameKernels portableKernels = kernelsWith<SoftwareFused>();

} // namespace cindervault
