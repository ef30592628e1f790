// processBlock must never allocate: the counting allocator counts every
// allocation of the program while blocks are processed.
#include "engine/engine.h"
#include "tests/support/countingAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cindervault
{
namespace
{

TEST(ProcessBlock, NeverAllocates)
{
    // The state and all the buffers are allocated before the count is read, so the blocks below
    // have no reason to allocate.
    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    std::vector<float> in(4096, 0.25f), outL(4096), outR(4096);
    std::vector<double> dIn(4096, 0.25), dOutL(4096), dOutR(4096);
    const float settings[][parameterCount] = {{0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, {0.9f, 0.1f, 0.0f, 1.0f, 1.0f}};
    // Other code has allocated by now, so only the growth from here on counts.
    const long before = testsupport::allocationCount();
    for (const auto& parameters : settings)
    {
        // Three paths per setting: float buffers, float buffers with the extended arithmetic, and
        // double buffers, each at another sample rate. The state is not reset in between, so
        // changes of rate and parameters are covered as well.
        processBlock(*state, 48000.0, parameters, in.data(), in.data(), outL.data(), outR.data(), 4096);
        processBlock(*state, 44100.0, parameters, in.data(), in.data(), outL.data(), outR.data(), 4096,
                     Arithmetic::singlePrecisionExtended);
        processBlock(*state, 96000.0, parameters, dIn.data(), dIn.data(), dOutL.data(), dOutR.data(), 4096);
    }
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
}

} // namespace
} // namespace cindervault

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The result has to be returned, since the exit status is how a failure is reported.
    return RUN_ALL_TESTS();
}
