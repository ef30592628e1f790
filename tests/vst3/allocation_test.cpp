// The VST 3 bundle's audio path allocates nothing: the bundle of this tree,
// opened and driven as a host does, processes blocks of 32- and 64-bit samples
// in place, with parameter changes inside the blocks and a call of no samples
// that only carries changes, while the counting allocator watches (the
// module's allocations resolve to it as well).
#include "tests/support/countingAllocator.h"
#include "tools/vst3host/Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::testsupport::allocationCount;
using namespace cindervault::vst3host;

template <typename Sample> void expectProcessingAllocatesNothing(vst3::int32 sampleSize)
{
    HostApplication host;
    std::string error;
    const std::unique_ptr<Module> module = Module::open(CINDERVAULT_VST3_BUNDLE, error);
    ASSERT_NE(module, nullptr) << error;
    vst3::PClassInfo info{};
    ASSERT_EQ(module->factory()->getClassInfo(0, &info), vst3::kResultOk);
    const std::unique_ptr<Instance> instance = Instance::create(*module->factory(), info.cid, error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_EQ(instance->component().initialize(&host), vst3::kResultOk);
    ASSERT_EQ(instance->controller().initialize(&host), vst3::kResultOk);
    ASSERT_EQ(activate(*instance, 48000.0, sampleSize, 512), vst3::kResultOk);

    // Made before counting starts: the host's queues allocate as they grow.
    ParameterChanges inside;
    inside.add(0, 0, 0.9);
    inside.add(0, 200, 0.1);
    inside.add(3, 64, 1.0);
    inside.add(1, 511, 0.3);
    ParameterChanges atStart;
    atStart.add(2, 0, 0.0);
    atStart.add(4, 0, 0.75);
    struct Block
    {
        vst3::int32 frames;
        ParameterChanges* changes;
    };
    const Block blocks[] = {{512, &inside}, {512, nullptr}, {0, &atStart}, {1, &atStart}, {512, &inside}};
    std::vector<Sample> left(512, Sample(0.25)), right(512, Sample(-0.25));
    Sample* const channels[2] = {left.data(), right.data()};

    const long before = allocationCount();
    for (const Block& block : blocks)
        ASSERT_EQ(processStereo(instance->processor(), channels, channels, block.frames, block.changes),
                  vst3::kResultOk);
    EXPECT_EQ(allocationCount() - before, 0) << "allocated while processing";

    EXPECT_EQ(deactivate(*instance), vst3::kResultOk);
    instance->controller().terminate();
    instance->component().terminate();
}

TEST(Process, AllocatesNothing32) { expectProcessingAllocatesNothing<float>(vst3::kSample32); }

TEST(Process, AllocatesNothing64) { expectProcessingAllocatesNothing<double>(vst3::kSample64); }

} // namespace
