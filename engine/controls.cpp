#include "controls.h"

#include "numerics.h"
#include "tables.h"

#include <cmath>

namespace cindervault
{

// 1/48000 as written: the rate is multiplied by it, not divided by 48000 (the
// same double either way).
constexpr double perReferenceRate = 0.000020833333333333333;
static_assert(perReferenceRate == 1.0 / 48000.0, "the literal is the nearest double to 1/48000");

// The clock's rate against the sample rate: rateScale / (rateScale + offset),
// slowed by DownRez, no slower than the floor and no faster than every frame.
constexpr double clockRateOffset = 0.99999; // not 1
// The floor: 2000 frames a tick, 24 ticks a second at 48 kHz.
constexpr double slowestClock = 0.0005;
constexpr double mostFramesPerTick = 2000.0;
static_assert(1.0 / slowestClock == mostFramesPerTick, "the floor gives exactly the most frames a tick");
// The clock's step is this over cycleLength: just below 1 / cycleLength.
constexpr double clockStepNumerator = 0.99999999;

float sanitizeParameter(int index, float value)
{
    if (index < 0 || index >= parameterCount) return 0.0f;
    // Must precede the range tests: NaN fails both comparisons and would be returned as it came.
    if (std::isnan(value)) return parameterDefaults[index];
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

BlockControls deriveBlockControls(double sampleRate, const float (&rawParameters)[parameterCount],
                                  Arithmetic arithmetic)
{
    float parameters[parameterCount];
    for (int i = 0; i < parameterCount; ++i) parameters[i] = sanitizeParameter(i, rawParameters[i]);
    const float regen = parameters[parameterRegen];
    const float position = parameters[parameterPosition];
    const float downRez = parameters[parameterDownRez];
    const float distance = parameters[parameterDistance];
    const float dryWet = parameters[parameterDryWet];

    BlockControls c{};
    c.rateScale = sampleRate * perReferenceRate;

    const double p = 1.0 - static_cast<double>(regen);
    const double cube = correctlyRoundedCube(p);
    c.regenTarget = (1.0 - cube) * 0.0078125;

    c.positionRow = static_cast<std::int32_t>(static_cast<double>(position) * static_cast<double>(lastPositionRow));

    double clock = c.rateScale / (c.rateScale + clockRateOffset);
    clock = clock * static_cast<double>(downRez);
    clock = clock / c.rateScale;
    clock = std::fmax(clock, slowestClock);
    clock = std::fmin(clock, 1.0 / c.rateScale);
    // Within 1..2000 already for any real sample rate; the bounds only keep a
    // nonsensical rate (zero, negative, enormous) from overflowing the count.
    const double framesPerTick = std::fmax(std::fmin(1.0 / clock, mostFramesPerTick), 1.0);
    c.cycleLength = static_cast<std::int32_t>(framesPerTick);
    c.clockStep = clockStepNumerator / static_cast<double>(c.cycleLength);
    const double length = static_cast<double>(c.cycleLength);
    c.tickThreshold = 1.0 - (length / (1.0 + length)) * c.clockStep;

    const float d = distance * 5.0f;
    double square;
    if (arithmetic == Arithmetic::singlePrecisionExtended)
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
    if (arithmetic == Arithmetic::doublePrecision)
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
    return deriveBlockControls(sampleRate, parameters, Arithmetic::singlePrecision).cycleLength;
}

} // namespace cindervault
