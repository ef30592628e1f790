// Allocations seen from the host's side: this program replaces the global
// operator new (the module's allocations resolve to it as well) with one that
// counts them and, on request, refuses blocks the size of an engine state or
// larger.
#include "auhost.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace
{

std::atomic<std::size_t> refuseFromSize{std::numeric_limits<std::size_t>::max()};
std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= refuseFromSize.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// GCC cannot tell that these deletes pair with the malloc-based new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace
{

TEST(ComponentOpen, AllocationFailureIsMemFullErr)
{
    const cindervault::auhost::ComponentModule module(CINDERVAULT_AU_MODULE, "CindervaultEntry");
    ASSERT_NE(module.entry(), nullptr) << module.error();
    cindervault::auhost::AudioUnitInstance unit(module.entry());

    refuseFromSize = sizeof(cindervault::EngineState);
    const OSStatus refused = unit.open();
    refuseFromSize = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(refused, memFullErr);
    EXPECT_FALSE(unit.isOpen());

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

    const long before = allocations.load();
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ(unit.renderStereo(left.data(), right.data(), left.data(), right.data(), 512), noErr);
    const UInt32 bypass = 1;
    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    ASSERT_EQ(unit.renderStereo(left.data(), right.data(), left.data(), right.data(), 512), noErr);
    EXPECT_EQ(allocations.load() - before, 0) << "operator new called while rendering";
    EXPECT_EQ(unit.close(), noErr);
}

} // namespace
