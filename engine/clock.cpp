#include "clock.h"

#include "controls.h"

namespace cindervault
{

std::int32_t clockCycleLength(double sampleRate, const float (&parameters)[parameterCount])
{
    // The clock does not depend on how Distance is squared: any arithmetic gives the same count.
    return deriveBlockControls(sampleRate, parameters, DistanceArithmetic::vstSingle).cycleLength;
}

} // namespace cindervault
