// The reverb engine as the front ends see it: one EngineState per plug-in
// instance, reset as each format's host events ask (the core's reset table,
// plugin/Instance.h), and one processBlock call per audio block. The engine never allocates, locks, makes a
// system call or reports an error.
#pragma once

#include "EngineState.h"

#include <cstddef>
#include <cstdint>

namespace cindervault
{

// Parameter set, in index order. Every value is nominally 0..1.
enum ParameterIndex : int
{
    parameterRegen = 0,
    parameterPosition = 1,
    parameterDownRez = 2,
    parameterDistance = 3,
    parameterDryWet = 4,
    parameterCount = 5
};

constexpr float parameterDefaults[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};

// Brings a value a host may send (outside 0..1, infinite, not a number) into the
// range the engine's tables need: clamped to 0..1, and the parameter's default
// for a value that is not a number. Values within 0..1 pass unchanged.
float sanitizeParameter(int index, float value);

// The three arithmetic flavours of a block. They differ in the Distance square,
// the precision of its fraction, and how the output is finished; everything
// else is shared.
enum class Arithmetic
{
    // Single-precision output: the Distance square rounded to float, its
    // fraction in double; the dither term and its sum with the mix in double.
    singlePrecision,
    // Single-precision output through wider intermediates: the Distance square
    // and its fraction in double; the dither term and its sum in 80-bit
    // extended precision (where the target has it).
    singlePrecisionExtended,
    // Double-precision output: the Distance square rounded to float, its
    // fraction and complement held as floats; the mix stored as computed, with
    // no dither term.
    doublePrecision
};

// Frames per tick of the clock at a sample rate and DownRez, 1 .. 2000, as
// processBlock derives it: the reverb's time scale, by which its decay
// stretches as DownRez falls. DownRez is brought into range first.
std::int32_t cycleLengthFor(double sampleRate, float downRez);

// The most of its caller's stack a processBlock call uses, in bytes: the frame
// loop keeps the values of a run of frames there (32.5 KiB), and the calls below
// it add a little. A thread that processes must have this much free beyond its
// own frames: a host's audio thread has far more, a thread made with a small
// stack must allow for it.
constexpr std::size_t processBlockStackBytes = 40960; // 40 KiB

// One block of stereo audio, single-precision I/O, in either single-precision
// flavour (Arithmetic::doublePrecision is taken as singlePrecision): every
// format's single-precision processing uses singlePrecision, the Audio Unit's
// render call singlePrecisionExtended.
// Inputs and outputs may be the same arrays; a frame count of zero or less
// processes nothing and changes nothing.
void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount], const float* inputL,
                  const float* inputR, float* outputL, float* outputR, std::int32_t frames,
                  Arithmetic arithmetic = Arithmetic::singlePrecision);

// Double-precision I/O (every format's 64-bit processing, in
// Arithmetic::doublePrecision): the mix is stored as computed, with no dither
// term, while the noise generators advance exactly as in the single-precision
// form.
void processBlock(EngineState& state, double sampleRate, const float (&parameters)[parameterCount],
                  const double* inputL, const double* inputR, double* outputL, double* outputR, std::int32_t frames);

} // namespace cindervault
