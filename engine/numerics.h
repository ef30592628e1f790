// Arithmetic that must give the same bits on every target and C runtime.
#pragma once

#include <atomic>

namespace cindervault
{

// a * b + c with one rounding, computed exactly in integer arithmetic. This is
// the fallback for processors without a fused multiply-add instruction; it does
// not rely on any C runtime's fma (some are not fused).
double exactFusedMultiplyAdd(double a, double b, double c);

// Whether the processor (and the operating system) offers the fused
// multiply-add instruction. Decided once.
bool processorHasFusedMultiplyAdd();

// The processor's fused instruction, for checking the software operation
// against it; only valid where processorHasFusedMultiplyAdd() is true.
double hardwareFusedMultiplyAdd(double a, double b, double c);

// Test hook: makes processBlock take the software path even where the
// processor has the instruction. Not for use while audio runs.
void forceSoftwareFusedMultiplyAdd(bool force);

// Whether processBlock takes the hardware path: the processor has the
// instruction and the test hook does not force the software one. A relaxed
// atomic, so that a test may flip it while another thread renders; read inline
// once per block, as some hosts call once a frame. (Before the library's
// initialisation it reads false: the software path, with the same bits.)
extern std::atomic<bool> hardwareFusedMultiplyAddInUse;
inline bool usesHardwareFusedMultiplyAdd() { return hardwareFusedMultiplyAddInUse.load(std::memory_order_relaxed); }

// x * x * x correctly rounded to double, for 0 <= x <= 1: the value a correctly
// rounded pow(x, 3.0) gives. Platform power functions differ in the last bit
// for some cubes; this one gives the same bits in every binary.
double correctlyRoundedCube(double x);

} // namespace cindervault
