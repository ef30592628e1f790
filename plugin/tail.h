// How long the reverb rings after its input stops: the time its wet tail takes
// to fall by 60 dB, for hosts that stop processing a plug-in once its input is
// silent and its tail is over. Regen sets the tank's feedback and so the
// decay in ticks of the engine's clock; DownRez and the sample rate set how
// many frames a tick lasts.
#pragma once

namespace cindervault
{

// Seconds, never shorter than the engine's decay at any Position, Distance and
// Dry/Wet; +infinity where it is longer than a host could sensibly wait
// (longestFiniteTailSeconds), and for a sample rate that is not a positive
// finite number. Regen and DownRez are brought into range first, as the engine
// brings them.
double tailSeconds(float regen, float downRez, double sampleRate);

// The same decay, finite wherever the rate is: for a format with no value for
// "infinite". As frames it stays below 2^30 at any rate.
double decaySeconds(float regen, float downRez, double sampleRate);

// Beyond this a tail is reported as infinite. The longest decay at the
// engine's full tick rate is some ten seconds; from here on the engine ticks a
// few hundred times a second or fewer (DownRez near 0.25 and below), the decay runs
// into minutes and, at DownRez 0, hours, and a host that waited for it would
// keep the plug-in running on silence all the same.
constexpr double longestFiniteTailSeconds = 60.0;

} // namespace cindervault
