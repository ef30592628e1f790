#include "plugin/tail.h"

#include "plugin/parameters.h"

#include <cmath>
#include <limits>

namespace cindervault
{
namespace
{

struct TailPoint
{
    float regen;
    double ticks;
};

// The impulse response's fall by 60 dB, in ticks of the engine's clock: the
// later of the point where the energy still to come is 60 dB below the whole
// and the decay time of a T30 fit. Measured fully wet, after the renderer's
// warm-up of 24,000 ticks, against a twin with the same seeds that hears only
// silence; the longest over Position and Distance (0, 0.25, 0.5, 0.75, 1),
// three pairs of seeds, and one and two frames a tick; then 10% added. In
// ticks the decay hardly depends on the frames a tick lasts: the early stage,
// the tank and its feedback run once a tick. Longest at Position 1 and Distance 1, where the
// cascades leave the slower low end.
constexpr TailPoint measuredTicks[] = {
    // clang-format off
    {0.0f, 14800}, {0.05f, 20300}, {0.1f, 24700}, {0.15f, 29200},
    {0.2f, 34900}, {0.25f, 42200}, {0.3f, 51900}, {0.35f, 62900},
    {0.4f, 78400}, {0.45f, 97600}, {0.5f, 121900}, {0.55f, 154400},
    {0.6f, 194600}, {0.65f, 244400}, {0.7f, 302900}, {0.75f, 365400},
    {0.8f, 424500}, {0.85f, 470900}, {0.9f, 499200}, {0.95f, 510900},
    {1.0f, 512800},
    // clang-format on
};

} // namespace

double decaySeconds(float regen, float downRez, double sampleRate)
{
    if (!(sampleRate > 0.0 && sampleRate <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::infinity();
    const float r = sanitizeParameter(parameterRegen, regen);
    // The decay grows with Regen: between two measured points, the later one's.
    double ticks = measuredTicks[0].ticks;
    for (const TailPoint& point : measuredTicks)
    {
        ticks = point.ticks;
        if (point.regen >= r) break;
    }
    return ticks * static_cast<double>(cycleLengthFor(sampleRate, downRez)) / sampleRate;
}

double tailSeconds(float regen, float downRez, double sampleRate)
{
    const double seconds = decaySeconds(regen, downRez, sampleRate);
    return seconds > longestFiniteTailSeconds ? std::numeric_limits<double>::infinity() : seconds;
}

} // namespace cindervault
