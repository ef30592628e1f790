// A real allocation failure while a host opens the component: this program
// replaces the global operator new (the module's allocations resolve to it as
// well) with one that refuses blocks the size of an engine state or larger,
// on request.
#include "auhost.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{

std::atomic<std::size_t> refuseFromSize{std::numeric_limits<std::size_t>::max()};

} // namespace

void* operator new(std::size_t size)
{
    if (size >= refuseFromSize.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// GCC cannot tell that these deletes pair with the malloc-based new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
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

} // namespace
