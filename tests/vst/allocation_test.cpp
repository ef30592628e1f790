// The VST 2.4 plug-in's audio path allocates nothing: the plug-in library of
// this tree, loaded and driven as a host does, runs processReplacing and
// processDoubleReplacing in place, with parameter changes between the blocks
// (as a host automates while it plays) and a call of no frames, while the
// counting allocator watches (the library's allocations resolve to it as well).
#include "tests/support/countingAllocator.h"
#include "tools/vsthost/VstHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::testsupport::allocationCount;

template <typename Sample> void expectProcessingAllocatesNothing()
{
    std::string error;
    const std::unique_ptr<cindervault::vsthost::Plugin> plugin =
        cindervault::vsthost::Plugin::load(CINDERVAULT_VST_PLUGIN, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(512);
    plugin->resume();

    struct Block
    {
        vst2::VstInt32 frames;
        vst2::VstInt32 parameter; // set before the block, -1: none
        float value;
    };
    const Block blocks[] = {{512, 0, 0.9f}, {512, -1, 0.0f}, {0, 3, 1.0f}, {1, 1, 0.3f}, {512, 2, 0.0f}};
    std::vector<Sample> left(512, Sample(0.25)), right(512, Sample(-0.25));
    Sample* channels[2] = {left.data(), right.data()};

    const long before = allocationCount();
    for (const Block& block : blocks)
    {
        if (block.parameter >= 0) plugin->setParameter(block.parameter, block.value);
        if constexpr (sizeof(Sample) == sizeof(float))
            plugin->processReplacing(channels, channels, block.frames);
        else
            plugin->processDoubleReplacing(channels, channels, block.frames);
    }
    EXPECT_EQ(allocationCount() - before, 0) << "allocated while processing";
}

TEST(Process, ReplacingAllocatesNothing) { expectProcessingAllocatesNothing<float>(); }

TEST(Process, DoubleReplacingAllocatesNothing) { expectProcessingAllocatesNothing<double>(); }

} // namespace
