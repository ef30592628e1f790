// Allocations seen from the host's side: this program replaces the global
// operator new (the plug-in library's allocations resolve to it as well) with
// one that counts them and, on request, refuses blocks the size of an engine
// state or larger; malloc and its relatives are counted on their way to the C
// library's own.
#include "engine/engine.h"
#include "lilvhost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// The C library's own allocator, under the names glibc gives it.
extern "C" void* __libc_malloc(std::size_t);              // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_calloc(std::size_t, std::size_t); // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_realloc(void*, std::size_t);      // NOLINT(bugprone-reserved-identifier)

namespace
{

std::atomic<std::size_t> refuseFromSize{std::numeric_limits<std::size_t>::max()};
std::atomic<long> allocations{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= refuseFromSize.load(std::memory_order_relaxed)) return nullptr;
    if (alignment <= alignof(std::max_align_t)) return __libc_malloc(size == 0 ? 1 : size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size == 0 ? alignment : size) == 0 ? block : nullptr;
}

} // namespace

extern "C" void* malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

void* operator new(std::size_t size)
{
    if (void* block = allocate(size, alignof(std::max_align_t))) return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* block = allocate(size, static_cast<std::size_t>(alignment))) return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

// GCC cannot tell that these deletes pair with the news above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace
{

using namespace cindervault::lv2test;

TEST(Instantiate, NoMemoryForTheEngineGivesNoInstance)
{
    const World world;
    ASSERT_NE(world.plugin(), nullptr);
    refuseFromSize = sizeof(cindervault::EngineState);
    LilvInstance* refused = lilv_plugin_instantiate(world.plugin(), 48000.0, nullptr);
    refuseFromSize = std::numeric_limits<std::size_t>::max();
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

    const long before = allocations.load();
    for (std::uint32_t frames : {512u, 1u, 7u, 0u, 512u})
    {
        controls[0] = frames == 7u ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        instance.run(frames);
    }
    EXPECT_EQ(allocations.load(), before) << "run allocated";
    instance.deactivate();
}

} // namespace
