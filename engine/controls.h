// Block controls: what the sample rate and the five parameter values mean for
// one processing call, derived once at its start. Nothing inside the block reads
// the raw parameters again, so a change made during a block applies from the
// next one.
#pragma once

#include "engine.h"

#include <cstdint>

namespace cindervault
{

struct BlockControls
{
    double rateScale;            // sample rate relative to 48 kHz
    double regenTarget;          // base of the feedback-gain ceiling, 0 .. 0.0078125
    std::int32_t positionRow;    // where the nine early lengths start in `early`, 0..27
    std::int32_t cycleLength;    // samples per tick of the undersampling clock, 1..2000
    double clockStep;            // clock advance and input weight per sample
    double tickThreshold;        // the clock ticks once its phase exceeds this
    std::int32_t distanceStages; // whole smoothing stages engaged, 0..25
    double distanceFraction;     // weight of the partial stage, 0 <= f < 1
    double distanceComplement;   // 1 - distanceFraction, as the cascades use it
    double wetGain;
    double dryGain;
};

// The arithmetic of the Distance square and of the fraction's complement
// differs between the binaries; everything else is shared.
enum class DistanceArithmetic
{
    vstSingle, // square in single precision; fraction and complement in double
    vstDouble, // square in single precision; fraction and complement held as floats
    audioUnit  // square in double; fraction and complement in double
};

BlockControls deriveBlockControls(double sampleRate, const float (&parameters)[parameterCount],
                                  DistanceArithmetic arithmetic);

} // namespace cindervault
