/*
 * Computes a chain's six injection values, feedback times gain plus tank input, in a software and
 * a hardware form, and selects between the two by what the processor offers.
 */
#include "injection.h"

#include "numerics.h"

#include <cmath>

namespace cindervault
{
namespace
{

void injectChainSoftware(const double* feedback, double drift, double gain, double tankInput, double* injection)
{
    // The drift enters slot 0 only, and its sum is rounded before the fused step: feedback 2,
    // drift 0.5, gain 0.25 and input 1 give 2.5 * 0.25 + 1 = 1.625.
    injection[0] = exactFusedMultiplyAdd(feedback[0] + drift, gain, tankInput);
    for (int j = 1; j < 6; ++j) injection[j] = exactFusedMultiplyAdd(feedback[j], gain, tankInput);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Compiled for processors with the fused multiply-add instruction; only called
// where processorHasFusedMultiplyAdd() says so.
__attribute__((target("fma"))) void injectChainHardware(const double* feedback, double drift, double gain,
                                                          double tankInput, double* injection)
{
    // The target attribute lets the builtin become the instruction itself rather than a library
    // call.
    injection[0] = __builtin_fma(feedback[0] + drift, gain, tankInput);
    for (int j = 1; j < 6; ++j) injection[j] = __builtin_fma(feedback[j], gain, tankInput);
}
#else
void injectChainHardware(const double* feedback, double drift, double gain, double tankInput, double* injection)
{
    injection[0] = std::fma(feedback[0] + drift, gain, tankInput);
    for (int j = 1; j < 6; ++j) injection[j] = std::fma(feedback[j], gain, tankInput);
}
#endif

} // namespace

InjectChain selectInjection()
{
    return usesHardwareFusedMultiplyAdd() ? injectChainHardware : injectChainSoftware;
}

} // namespace cindervault
