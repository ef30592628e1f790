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

// The controls for a rate and values, with the Distance square and fraction of
// the arithmetic flavour (see Arithmetic).
BlockControls deriveBlockControls(double sampleRate, const float (&parameters)[parameterCount], Arithmetic arithmetic);

} // namespace cindervault
