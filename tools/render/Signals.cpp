// The demo signal and the impulse; see Signals.h.
#include "tools/render/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cindervault::render
{
namespace
{

// Synthesizes the renderer's own stereo inputs as vectors of doubles. makeDemoSignal lays out
// silent buffers, then the instruments add themselves on top, the hits through addSound and the
// chord in a loop of its own, so overlapping sounds mix by summation. One Noise object passes by
// reference through the snare and the hats, so the order of those calls decides which random
// values each gets. Normalizing comes last, once the whole mix is known.
constexpr double pi = 3.14159265358979323846;

// A fixed-seed generator, so the demo is the same on every machine.
class Noise
{
public:
    double next()
    {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on. The top 24 bits give
        // 0..16777215; divided by 8388608, less 1, that is -1 up to just under +1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

struct Pan
{
    double left;
    double right;
};

Pan panAt(double position) // -1 left .. +1 right, constant power
{
    // Maps -1..+1 to 0..pi/2, so the squares of the two gains add up to 1: position 0 gives about
    // 0.707 on each side.
    const double angle = (position + 1.0) * pi / 4.0;
    return {std::cos(angle), std::sin(angle)};
}

// A sound of `seconds` from `start` on (its value at each time since its
// start from `sound`), placed by `pan`.
template <typename Sound> void addSound(StereoSignal& signal, double start, double seconds, Pan pan, Sound sound)
{
    const double rate = signal.sampleRate;
    const std::size_t first = static_cast<std::size_t>(start * rate);
    const std::size_t length = static_cast<std::size_t>(seconds * rate);
    // Calls `sound` once per frame in rising order, which the stateful kick and hat lambdas depend
    // on. A sound that runs past the buffer is cut there.
    for (std::size_t i = 0; i < length && first + i < signal.left.size(); ++i)
    {
        const double value = sound(static_cast<double>(i) / rate);
        signal.left[first + i] += pan.left * value;
        signal.right[first + i] += pan.right * value;
    }
}

void addKick(StereoSignal& signal, double start)
{
    double phase = 0.0;
    const double rate = signal.sampleRate;
    addSound(signal, start, 0.35, {1.0, 1.0},
             [&phase, rate](double t)
             {
                 const double frequency = 48.0 + 110.0 * std::exp(-t / 0.04);
                 // The pitch glides from 158 Hz towards 48 Hz, so the phase is summed frame by
                 // frame; sin(2 pi f t) with a changing f would bend the sweep.
                 phase += 2.0 * pi * frequency / rate;
                 return 0.9 * std::sin(phase) * std::exp(-t / 0.12);
             });
}

void addSnare(StereoSignal& signal, double start, Noise& noise, double position)
{
    addSound(signal, start, 0.3, panAt(position),
             [&noise](double t)
             {
                 const double body = 0.5 * std::sin(2.0 * pi * 190.0 * t) * std::exp(-t / 0.05);
                 const double rattle = 0.6 * noise.next() * std::exp(-t / 0.07);
                 return body + rattle;
             });
}

void addHat(StereoSignal& signal, double start, Noise& noise, double position)
{
    double previous = 0.0;
    addSound(signal, start, 0.08, panAt(position),
             [&noise, &previous](double t)
             {
                 const double white = noise.next();
                 const double bright = white - previous; // a first difference: mostly highs
                 previous = white;
                 return 0.35 * bright * std::exp(-t / 0.015);
             });
}

// A minor chord of soft saw-like tones, slightly detuned between the sides.
void addChord(StereoSignal& signal, double start, double hold)
{
    const double rate = signal.sampleRate;
    const double notes[] = {220.0, 261.63, 329.63, 440.0};
    const double attack = 0.04;
    const double release = 0.35;
    const std::size_t first = static_cast<std::size_t>(start * rate);
    const std::size_t length = static_cast<std::size_t>((hold + release) * rate);
    for (std::size_t i = 0; i < length && first + i < signal.left.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double envelope = std::min(1.0, t / attack);
        // The release decays with a time constant of 0.0875 s, so after its 0.35 s the level is
        // down to e^-4, about 2 percent, and the cut is hardly heard.
        if (t > hold) envelope *= std::exp(-(t - hold) / (release / 4.0));
        double left = 0.0;
        double right = 0.0;
        for (double note : notes)
        {
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
            {
                const double k = static_cast<double>(harmonic);
                // Harmonics weighted 1/k approximate a saw. The 220 Hz note runs at 219.78 Hz on
                // the left and 220.22 Hz on the right.
                left += std::sin(2.0 * pi * note * 0.999 * k * t) / k;
                right += std::sin(2.0 * pi * note * 1.001 * k * t) / k;
            }
        }
        signal.left[first + i] += 0.12 * envelope * left;
        signal.right[first + i] += 0.12 * envelope * right;
    }
}

} // namespace

StereoSignal makeDemoSignal(double sampleRate)
{
    StereoSignal signal;
    signal.sampleRate = sampleRate;
    const std::size_t frames = static_cast<std::size_t>(4.6 * sampleRate);
    signal.left.assign(frames, 0.0);
    signal.right.assign(frames, 0.0);

    Noise noise;
    addKick(signal, 0.0);
    addHat(signal, 0.25, noise, 0.6);
    addSnare(signal, 0.5, noise, -0.3);
    addHat(signal, 0.75, noise, 0.6);
    addKick(signal, 1.0);
    addHat(signal, 1.125, noise, 0.7);
    addSnare(signal, 1.5, noise, -0.3);
    addChord(signal, 2.2, 1.9);

    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(signal.left[i]), std::fabs(signal.right[i])});
    // One gain for both channels keeps the panning intact.
    const double gain = 0.5 / peak;
    for (std::size_t i = 0; i < frames; ++i)
    {
        signal.left[i] *= gain;
        signal.right[i] *= gain;
    }
    return signal;
}

StereoSignal makeImpulse(double sampleRate)
{
    StereoSignal signal;
    signal.sampleRate = sampleRate;
    signal.left = {1.0};
    signal.right = {1.0};
    return signal;
}

} // namespace cindervault::render
