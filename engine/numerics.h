// Arithmetic that must give the same bits on every target and C runtime.
#pragma once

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
bool usesHardwareFusedMultiplyAdd();

// x * x * x correctly rounded to double, for 0 <= x <= 1: the value a correctly
// rounded pow(x, 3.0) gives. Platform power functions differ in the last bit
// for some cubes; this one gives the same bits in every binary.
double correctlyRoundedCube(double x);

} // namespace cindervault
