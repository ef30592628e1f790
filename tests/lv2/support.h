// What the LV2 tests share besides the front ends' common helpers: the test
// stream in single precision, and bit-pattern comparison of channels.
#pragma once

#include "engine/engine.h"
#include "tests/support/hostTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cindervault::lv2test
{

using testsupport::floatBits;
using testsupport::referenceEngine;
using testsupport::Seeds;
using testsupport::seedsAfterSrand;

// The stream the tests feed, silent for every third stretch of 1500 frames.
inline float streamSample(std::uint64_t frame, int channel)
{
    return static_cast<float>(testsupport::streamSample(frame, channel, 1500));
}

inline std::vector<float> stream(std::size_t frames, int channel, std::uint64_t offset = 0)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = streamSample(offset + i, channel);
    return samples;
}

// Compares two channels bit for bit and reports the first frame that differs.
inline ::testing::AssertionResult sameBits(const std::vector<float>& expected, const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (floatBits(expected[i]) != floatBits(actual[i]))
            return ::testing::AssertionFailure()
                   << "frame " << i << ": expected " << expected[i] << " (0x" << std::hex << floatBits(expected[i])
                   << "), got " << actual[i] << " (0x" << floatBits(actual[i]) << ")" << std::dec;
    return ::testing::AssertionSuccess();
}

} // namespace cindervault::lv2test
