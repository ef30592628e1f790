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
    static Pair apply(Pair a, Pair b, Pair c)
    {
        return Pair{exactFusedMultiplyAdd(a[0], b[0], c[0]), exactFusedMultiplyAdd(a[1], b[1], c[1])};
    }
};

} // namespace

const FrameKernels portableKernels = kernelsWith<SoftwareFused>();

} // namespace cindervault
