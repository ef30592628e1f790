/*
 * Instantiates the three forms of the frame loop with the software fused multiply-add.
 */
#include "frames.h"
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

// Filled by position: the first two members share one type, so swapping them would still compile.
const FrameKernels portableKernels = {
    processFrames<SoftwareFused, float, Finish::ditherDouble>,
    processFrames<SoftwareFused, float, Finish::ditherExtended>,
    processFrames<SoftwareFused, double, Finish::noDither>,
};

} // namespace cindervault
