// processBlock must never allocate: every allocation function of the program is
// replaced here by one that counts while a block is processed.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load()) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace cindervault
{
namespace
{

TEST(ProcessBlock, NeverAllocates)
{
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    std::vector<float> in(4096, 0.25f), outL(4096), outR(4096);
    std::vector<double> dIn(4096, 0.25), dOutL(4096), dOutR(4096);
    const float settings[][parameterCount] = {{0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, {0.9f, 0.1f, 0.0f, 1.0f, 1.0f}};
    counting = true;
    for (const auto& parameters : settings)
    {
        processBlock(*state, 48000.0, parameters, in.data(), in.data(), outL.data(), outR.data(), 4096);
        processBlock(*state, 44100.0, parameters, in.data(), in.data(), outL.data(), outR.data(), 4096,
                     Flavour::audioUnit);
        processBlock(*state, 96000.0, parameters, dIn.data(), dIn.data(), dOutL.data(), dOutR.data(), 4096);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
} // namespace cindervault

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
