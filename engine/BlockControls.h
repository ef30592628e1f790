// What the sample rate and the five parameter values mean for one processing
// call (derived in controls.cpp). A record of its own, as the engine state
// keeps the last one it derived.
#pragma once

#include <cstdint>

namespace cindervault
{

struct BlockControls
{
    double rateScale;            // sample rate relative to 48 kHz
    double regenTarget;          // base of the feedback-gain ceiling, 0 .. 0.0078125
    std::int32_t positionRow;    // where the nine early lengths start in sortedTankLengths, 0..27
    std::int32_t cycleLength;    // samples per tick of the undersampling clock, 1..2000
    double clockStep;            // clock advance and input weight per sample
    double tickThreshold;        // the clock ticks once its phase exceeds this
    std::int32_t distanceStages; // whole smoothing stages engaged, 0..25
    double distanceFraction;     // weight of the partial stage, 0 <= f < 1
    double distanceComplement;   // 1 - distanceFraction, as the cascades use it
    double wetGain;
    double dryGain;
};

} // namespace cindervault
