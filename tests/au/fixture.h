// Shared pieces of the Audio Unit tests: the loaded module, a unit opened
// through its entry, a deterministic stereo test signal, the engine's own
// output for comparison, and bit-exact comparison of float signals.
#pragma once

#include "auhost.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cindervault::autest
{

// The module's entry (loaded once per process); null if it failed to load.
ComponentRoutine componentEntry();

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
    std::size_t frames() const { return left.size(); }
};

// An impulse, a stretch of noise and then silence, so that the output holds
// the tail as well as the direct sound (and the engine's input guard works on
// the exact zeros).
StereoSignal testSignal(std::size_t frames);

// A signal of `frames` frames, each sample set to `value`.
StereoSignal constantSignal(std::size_t frames, float value);

using Parameters = float[parameterCount];

// What the engine computes in its Audio Unit flavour for `input` in one call,
// starting from `resets` resets after srand(seed).
StereoSignal engineOutput(const StereoSignal& input, double sampleRate, const Parameters& parameters, unsigned seed,
                          int resets = 1);

// Equal bit patterns, sample by sample, in both channels (so -0.0 and NaN
// payloads count); the message names the first difference.
::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual);

// A unit opened through the entry, with the host's input connected.
class AudioUnitTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // Opens a unit and connects the host's input to it, as SetUp does for `unit`.
    static void openConnected(auhost::AudioUnitInstance& target);

    // Initializes with srand(seed) just before, so that the engine's seeds are
    // those engineOutput(..., seed) uses.
    void initializeWithSeed(unsigned seed);

    // Renders `input` in consecutive render calls of `slice` frames (the last
    // one shorter); every call must succeed.
    StereoSignal render(const StereoSignal& input, std::size_t slice);
    StereoSignal render(auhost::AudioUnitInstance& target, const StereoSignal& input, std::size_t slice);

    void setParameters(const Parameters& parameters);

    std::unique_ptr<auhost::AudioUnitInstance> unit;
};

} // namespace cindervault::autest
