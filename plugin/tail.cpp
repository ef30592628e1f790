#include "plugin/tail.h"

#include "plugin/parameters.h"

namespace cindervault
{
namespace
{

struct TailPoint
{
    double regen;
    double seconds;
};

// T30 of the impulse response, warm (after two seconds of silence), fully
// wet, at 48 kHz: the decay time grows steeply with Regen, the ceiling of the
// feedback gain. Between these points the time is interpolated linearly,
// which errs on the long side where the curve bends upward.
constexpr TailPoint measuredTails[] = {
    {0.0, 0.22}, {0.2, 0.55}, {0.5, 2.03}, {0.75, 6.07}, {1.0, 8.48},
};

} // namespace

double tailSeconds(float regen)
{
    const double r = static_cast<double>(sanitizeParameter(parameterRegen, regen));
    const TailPoint* lower = &measuredTails[0];
    for (const TailPoint& point : measuredTails)
    {
        if (point.regen == r) return point.seconds;
        if (point.regen > r)
            return lower->seconds +
                   (point.seconds - lower->seconds) * (r - lower->regen) / (point.regen - lower->regen);
        lower = &point;
    }
    return lower->seconds;
}

} // namespace cindervault
