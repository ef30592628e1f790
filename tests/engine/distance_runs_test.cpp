// A cascade's whole stages over a run of values (the wavefronts, their ramps
// and the short-run fallbacks) against the same stages value by value, for
// every stage count and the run lengths around each threshold. Built twice:
// as every processor runs it, and with AVX (the 256-bit form), as the fused
// frame loop runs it.
#include "engine/distance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#ifndef CASCADE_RUN_FORM
#define CASCADE_RUN_FORM Portable
#endif

namespace cindervault
{
namespace
{

std::uint32_t nextRandom(std::uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

double randomValue(std::uint32_t& s) { return static_cast<double>(nextRandom(s)) / 2147483648.0 - 1.0; }

TEST(CASCADE_RUN_FORM, WholeStagesOverARunAsValueByValue)
{
#if defined(__AVX__) && (defined(__x86_64__) || defined(__i386__))
    if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
#endif
    std::vector<std::int32_t> counts;
    for (std::int32_t n = 1; n <= 40; ++n) counts.push_back(n);
    for (std::int32_t n : {255, 256, 257, 300, 511, 512}) counts.push_back(n);
    std::uint32_t seed = 0x2545F491u;
    for (std::int32_t stages = 0; stages < distanceStageCount; ++stages)
        for (std::int32_t count : counts)
        {
            BlockControls c{};
            c.distanceStages = stages;
            double run[distanceStageCount][2], byValue[distanceStageCount][2];
            for (auto& stage : run)
                for (double& lane : stage) lane = randomValue(seed);
            std::memcpy(byValue, run, sizeof run);
            std::vector<Pair> values(static_cast<std::size_t>(count)), expected;
            for (Pair& v : values) v = Pair{randomValue(seed), randomValue(seed)};
            expected = values;

            wholeStagesRun(run, c, values.data(), count);
            for (Pair& v : expected) v = wholeStages(v, byValue, stages);

            ASSERT_EQ(std::memcmp(values.data(), expected.data(), values.size() * sizeof(Pair)), 0)
                << stages << " stages, " << count << " values";
            ASSERT_EQ(std::memcmp(run, byValue, sizeof run), 0) << stages << " stages, " << count << " values";
        }
}

} // namespace
} // namespace cindervault
