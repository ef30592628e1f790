#include "controls.h"

#include "numerics.h"

#include <cmath>

namespace cindervault
{

float sanitizeParameter(int index, float value)
{
    if (index < 0 || index >= parameterCount) return 0.0f;
    if (std::isnan(value)) return parameterDefaults[index];
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

BlockControls deriveBlockControls(double sampleRate, const float (&rawParameters)[parameterCount],
                                  DistanceArithmetic arithmetic)
{
    float parameters[parameterCount];
    for (int i = 0; i < parameterCount; ++i) parameters[i] = sanitizeParameter(i, rawParameters[i]);
    const float regen = parameters[parameterRegen];
    const float position = parameters[parameterPosition];
    const float downRez = parameters[parameterDownRez];
    const float distance = parameters[parameterDistance];
    const float dryWet = parameters[parameterDryWet];

    BlockControls c{};
    c.rateScale = sampleRate * 0.000020833333333333333;

    const double p = 1.0 - static_cast<double>(regen);
    const double cube = correctlyRoundedCube(p);
    c.regenTarget = (1.0 - cube) * 0.0078125;

    c.positionRow = static_cast<std::int32_t>(static_cast<double>(position) * 27.0);

    double clock = c.rateScale / (c.rateScale + 0.99999);
    clock = clock * static_cast<double>(downRez);
    clock = clock / c.rateScale;
    clock = std::fmax(clock, 0.0005);
    clock = std::fmin(clock, 1.0 / c.rateScale);
    // Within 1..2000 already for any real sample rate; the bounds only keep a
    // nonsensical rate (zero, negative, enormous) from overflowing the count.
    const double cycles = std::fmax(std::fmin(1.0 / clock, 2000.0), 1.0);
    c.cycleLength = static_cast<std::int32_t>(cycles);
    c.clockStep = 0.99999999 / static_cast<double>(c.cycleLength);
    const double cycle = static_cast<double>(c.cycleLength);
    c.tickThreshold = 1.0 - (cycle / (1.0 + cycle)) * c.clockStep;

    const float d = distance * 5.0f;
    double square;
    if (arithmetic == DistanceArithmetic::audioUnit)
    {
        square = static_cast<double>(d) * static_cast<double>(d);
    }
    else
    {
        // The square of a float is exact in double; rounding it to float gives
        // what a correctly rounded power function in either precision gives.
        square = static_cast<double>(static_cast<float>(static_cast<double>(d) * static_cast<double>(d)));
    }
    c.distanceStages = static_cast<std::int32_t>(square);
    c.distanceFraction = square - static_cast<double>(c.distanceStages);
    if (arithmetic == DistanceArithmetic::standardDouble)
    {
        const float fraction = static_cast<float>(c.distanceFraction);
        c.distanceFraction = static_cast<double>(fraction);
        c.distanceComplement = static_cast<double>(1.0f - fraction);
    }
    else
    {
        c.distanceComplement = 1.0 - c.distanceFraction;
    }

    c.wetGain = static_cast<double>(dryWet);
    c.dryGain = 1.0 - c.wetGain;
    return c;
}

std::int32_t cycleLengthFor(double sampleRate, float downRez)
{
    float parameters[parameterCount];
    for (int i = 0; i < parameterCount; ++i) parameters[i] = parameterDefaults[i];
    parameters[parameterDownRez] = downRez;
    return deriveBlockControls(sampleRate, parameters, DistanceArithmetic::standardSingle).cycleLength;
}

} // namespace cindervault
