/*
 * Clamps a host's double before narrowing it; NaN fails both comparisons and reaches
 * sanitizeParameter.
 */
#include "plugin/parameters.h"

namespace cindervault
{

float parameterFromHost(int index, double value)
{
    double clamped = value;
    if (value < 0.0) clamped = 0.0;
    if (value > 1.0) clamped = 1.0;
    return sanitizeParameter(index, static_cast<float>(clamped));
}

} // namespace cindervault
