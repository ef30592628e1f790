// The compiled variants of the frame loop, one set per instruction set; the
// processing call picks one per block.
#pragma once

#include "EngineState.h"
#include "controls.h"

#include <cstdint>

namespace cindervault
{

// One frame loop per arithmetic flavour (see Arithmetic).
struct FrameKernels
{
    void (*singlePrecision)(EngineState&, const BlockControls&, const float*, const float*, float*, float*,
                            std::int32_t);
    void (*singlePrecisionExtended)(EngineState&, const BlockControls&, const float*, const float*, float*, float*,
                                    std::int32_t);
    void (*doublePrecision)(EngineState&, const BlockControls&, const double*, const double*, double*, double*,
                            std::int32_t);
};

extern const FrameKernels portableKernels; // any processor: software fused multiply-add
extern const FrameKernels fusedKernels;    // processors with the fused multiply-add instruction

} // namespace cindervault
