// Block controls: what the sample rate and the five parameter values mean for
// one processing call, derived once at its start. Nothing inside the block reads
// the raw parameters again, so a change made during a block applies from the
// next one.
#pragma once

#include "BlockControls.h"
#include "engine.h"

#include <cstdint>

namespace cindervault
{

// The arithmetic of the Distance square and of the fraction's complement
// differs between the binaries; everything else is shared.
enum class DistanceArithmetic
{
    standardSingle, // square in single precision; fraction and complement in double
    standardDouble, // square in single precision; fraction and complement held as floats
    audioUnit       // square in double; fraction and complement in double
};

BlockControls deriveBlockControls(double sampleRate, const float (&parameters)[parameterCount],
                                  DistanceArithmetic arithmetic);

} // namespace cindervault
