// Signals the renderer makes itself: the built-in demo (what a listener can
// judge a reverb on: a few percussive hits, then a sustained chord) and the
// unit impulse for --impulse.
#pragma once

#include <vector>

namespace cindervault::render
{

struct StereoSignal
{
    double sampleRate = 48000.0;
    std::vector<double> left;
    std::vector<double> right;
};

// About four and a half seconds, peaking at -6 dBFS so that dry plus wet
// stays clear of full scale. The same every time.
StereoSignal makeDemoSignal(double sampleRate);

// One frame of 1.0 on both channels; the tail after it is the response.
StereoSignal makeImpulse(double sampleRate);

} // namespace cindervault::render
