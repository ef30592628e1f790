// The CLAP plug-in's process path allocates nothing: the plug-in file of this
// tree, loaded and driven as a host does, processes blocks of 32- and 64-bit
// samples in place, with parameter events inside the blocks and a call of no
// frames that only carries events, while the counting allocator watches (the
// plug-in's allocations resolve to it as well).
#include "tests/support/countingAllocator.h"
#include "tools/claphost/ClapHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::testsupport::allocationCount;
using namespace cindervault::claphost;

template <typename Sample> void expectProcessingAllocatesNothing()
{
    std::string error;
    const std::unique_ptr<Module> module = Module::load(CINDERVAULT_CLAP_PLUGIN, error);
    ASSERT_NE(module, nullptr) << error;
    const Host host;
    const std::unique_ptr<Instance> instance = Instance::create(*module, host, "com.brackenfold.cindervault", error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->activate(48000.0, 1, 512));
    ASSERT_TRUE(instance->startProcessing());

    // Made before counting starts: the host's list allocates as it grows.
    EventList inside;
    inside.addValue(0, 0, 0.9);
    inside.addValue(64, 3, 1.0);
    inside.addValue(200, 0, 0.1);
    inside.addValue(511, 1, 0.3);
    EventList atStart;
    atStart.addValue(0, 2, 0.0);
    atStart.addValue(0, 4, 0.75);
    struct Block
    {
        std::uint32_t frames;
        const EventList* events;
    };
    const Block blocks[] = {{512, &inside}, {512, nullptr}, {0, &atStart}, {1, &atStart}, {512, &inside}};
    std::vector<Sample> left(512, Sample(0.25)), right(512, Sample(-0.25));
    const Sample* const inputs[2] = {left.data(), right.data()};
    Sample* const outputs[2] = {left.data(), right.data()};

    const long before = allocationCount();
    for (const Block& block : blocks)
        ASSERT_EQ(instance->process(inputs, outputs, block.frames, block.events), clap::processContinue);
    EXPECT_EQ(allocationCount() - before, 0) << "allocated while processing";
}

TEST(Process, AllocatesNothing32) { expectProcessingAllocatesNothing<float>(); }

TEST(Process, AllocatesNothing64) { expectProcessingAllocatesNothing<double>(); }

} // namespace
