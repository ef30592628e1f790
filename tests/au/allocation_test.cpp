// Allocations seen from the host's side, through the counting allocator (the
// module's allocations resolve to it as well): none while rendering, and an
// open refused blocks the size of an engine state or larger fails cleanly.
#include "auhost.h"
#include "engine/engine.h"
#include "tests/support/countingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(ComponentOpen, AllocationFailureIsMemFullErr)
{
    const cindervault::auhost::ComponentModule module(CINDERVAULT_AU_MODULE, "CindervaultEntry");
    ASSERT_NE(module.entry(), nullptr) << module.error();
    cindervault::auhost::AudioUnitInstance unit(module.entry());

    OSStatus refused = noErr;
    {
        // The refusal lasts only to the closing brace, so the second open below runs with memory
        // available again.
        const cindervault::testsupport::RefuseAllocationsFrom refusal(sizeof(cindervault::EngineState));
        refused = unit.open();
    }
    EXPECT_EQ(refused, memFullErr);
    EXPECT_FALSE(unit.isOpen());

    // The same instance is opened again, so this also shows that the failed open left nothing
    // behind that blocks a later one.
    EXPECT_EQ(unit.open(), noErr) << "the next open, with memory, succeeds";
    EXPECT_EQ(unit.initialize(), noErr);
    EXPECT_EQ(unit.close(), noErr);
}

TEST(ComponentRender, AllocatesNothing)
{
    const cindervault::auhost::ComponentModule module(CINDERVAULT_AU_MODULE, "CindervaultEntry");
    ASSERT_NE(module.entry(), nullptr) << module.error();
    cindervault::auhost::AudioUnitInstance unit(module.entry());
    ASSERT_EQ(unit.open(), noErr);
    ASSERT_EQ(unit.connectInput(), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    std::vector<float> left(512, 0.25f), right(512, -0.25f);

    // Counted from here because opening, connecting and initializing may allocate; only what
    // follows has to leave the count alone.
    const long before = cindervault::testsupport::allocationCount();
    // Input and output are the same buffers, so these blocks are rendered in place and each one
    // processes the result of the one before.
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ(unit.renderStereo(left.data(), right.data(), left.data(), right.data(), 512), noErr);
    const UInt32 bypass = 1;
    // Bypass is switched on while the unit is initialized, and both the switch and the bypassed
    // render fall inside the counted stretch.
    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    ASSERT_EQ(unit.renderStereo(left.data(), right.data(), left.data(), right.data(), 512), noErr);
    EXPECT_EQ(cindervault::testsupport::allocationCount() - before, 0) << "allocated while rendering";
    EXPECT_EQ(unit.close(), noErr);
}

} // namespace
