// How long the reverb rings after its input stops: the time its tail takes to
// decay by 60 dB at a Regen setting, for hosts that stop processing a plug-in
// once its input is silent and its tail is over.
#pragma once

namespace cindervault
{

// Seconds, between 0.22 (Regen 0) and 8.48 (Regen 1); never zero, never
// infinite, for any value a host may hold (it is brought into range first).
double tailSeconds(float regen);

} // namespace cindervault
