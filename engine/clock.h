// The undersampling clock, for code outside the engine that needs the network's
// pace (how long it takes to settle, say) without the rest of the block
// controls.
#pragma once

#include "engine.h"

#include <cstdint>

namespace cindervault
{

// Samples per tick of the undersampling clock at this rate and these parameter
// values (DownRez sets it; any value is sanitized first), 1..2000: exactly the
// count processBlock uses.
std::int32_t clockCycleLength(double sampleRate, const float (&parameters)[parameterCount]);

} // namespace cindervault
