// Allocations seen from the host's side, through the counting allocator (the
// plug-in library's allocations resolve to it as well): none in run, and no
// instance when blocks the size of an engine state or larger are refused.
#include "engine/engine.h"
#include "lilvhost.h"
#include "tests/support/countingAllocator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{

using namespace cindervault::lv2test;

TEST(Instantiate, NoMemoryForTheEngineGivesNoInstance)
{
    const World world;
    ASSERT_NE(world.plugin(), nullptr);
    LilvInstance* refused = nullptr;
    {
        const cindervault::testsupport::RefuseAllocationsFrom refusal(sizeof(cindervault::EngineState));
        refused = lilv_plugin_instantiate(world.plugin(), 48000.0, nullptr);
    }
    EXPECT_EQ(refused, nullptr);
    if (refused != nullptr) lilv_instance_free(refused);

    const Instance instance(world, 48000.0);
    EXPECT_TRUE(instance.valid()) << "the next instantiation, with memory, succeeds";
}

TEST(Processing, RunAllocatesNothing)
{
    const World world;
    Instance instance(world, 48000.0);
    ASSERT_TRUE(instance.valid());
    float controls[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (std::uint32_t i = 0; i < 5; ++i) instance.connect(4 + i, &controls[i]);
    std::vector<float> left(512, 0.25f), right(512, -0.25f);
    instance.connectAudio(left.data(), right.data(), left.data(), right.data());
    instance.activate();

    const long before = cindervault::testsupport::allocationCount();
    for (std::uint32_t frames : {512u, 1u, 7u, 0u, 512u})
    {
        controls[0] = frames == 7u ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        instance.run(frames);
    }
    EXPECT_EQ(cindervault::testsupport::allocationCount(), before) << "run allocated";
    instance.deactivate();
}

} // namespace
