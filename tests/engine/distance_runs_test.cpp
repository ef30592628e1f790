// A cascade's whole stages over a run of values (the wavefronts, their ramps
// and the short-run fallbacks) against the same stages value by value, for
// every stage count and the run lengths around each threshold: as every
// processor runs them, and with AVX (the 256-bit form), as the fused frame
// loop runs them.
#include "engine/distance.h"
#include "engine/noise.h"

#include "noiseScalar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace cindervault
{
namespace test
{
void wholeStagesRunWide(double (*stages)[2], const BlockControls& c, Pair* values, std::int32_t count);
}
namespace
{

using StagesRun = void (*)(double (*)[2], const BlockControls&, Pair*, std::int32_t);

// In -1 .. 1, from the engine's own generator.
double randomValue(std::uint32_t& s)
{
    s = stepNoise(s);
    return static_cast<double>(s) / 2147483648.0 - 1.0;
}

void expectValueByValue(StagesRun stagesRun)
{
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

            stagesRun(run, c, values.data(), count);
            for (Pair& v : expected) v = wholeStages(v, byValue, stages);

            ASSERT_EQ(std::memcmp(values.data(), expected.data(), values.size() * sizeof(Pair)), 0)
                << stages << " stages, " << count << " values";
            ASSERT_EQ(std::memcmp(run, byValue, sizeof run), 0) << stages << " stages, " << count << " values";
        }
}

TEST(Portable, WholeStagesOverARunAsValueByValue) { expectValueByValue(wholeStagesRun); }

TEST(Wide, WholeStagesOverARunAsValueByValue)
{
#if defined(__x86_64__) || defined(__i386__)
    if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
    expectValueByValue(test::wholeStagesRunWide);
#else
    GTEST_SKIP() << "not an x86 processor";
#endif
}

} // namespace
} // namespace cindervault
