// Renders a fixed number of frames through processBlock at one setting and
// exits: a whole process for instruction counts (valgrind --tool=callgrind)
// and for timing a process against another one.
//
//   engine_frames DISTANCE DOWNREZ BLOCK FRAMES [software|double|au]
#include "engine/engine.h"
#include "engine/numerics.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace cindervault;

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: engine_frames DISTANCE DOWNREZ BLOCK FRAMES [software|double|au]\n");
        return 2;
    }
    const float distance = std::strtof(argv[1], nullptr), downRez = std::strtof(argv[2], nullptr);
    const int block = std::atoi(argv[3]);
    const long frames = std::atol(argv[4]);
    const char* form = argc > 5 ? argv[5] : "";
    if (block < 1 || frames < 0) return 2;
    if (std::strcmp(form, "software") == 0) forceSoftwareFusedMultiplyAdd(true);
    const float parameters[parameterCount] = {0.5f, 0.75f, downRez, distance, 0.5f};

    auto state = std::make_unique<EngineState>();
    resetEngineState(*state);
    state->noiseStateL = 0xDEADBEEFu;
    state->noiseStateR = 0x12345678u;
    const auto n = static_cast<std::size_t>(block);
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    std::vector<double> dInL(n), dInR(n), dOutL(n), dOutR(n);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        inL[i] = static_cast<float>(static_cast<double>(seed) / 4294967296.0 - 0.5) * 0.5f;
        inR[i] = -inL[i] * 0.75f;
        dInL[i] = static_cast<double>(inL[i]);
        dInR[i] = static_cast<double>(inR[i]);
    }
    // The form is read once: at block size 1, string comparisons on every call
    // would be counted as the engine's cost.
    const bool useDouble = std::strcmp(form, "double") == 0;
    const Arithmetic arithmetic =
        std::strcmp(form, "au") == 0 ? Arithmetic::singlePrecisionExtended : Arithmetic::singlePrecision;
    double sum = 0.0;
    for (long done = 0; done < frames; done += block)
    {
        const auto count = static_cast<std::int32_t>(frames - done < block ? frames - done : block);
        if (useDouble)
        {
            processBlock(*state, 48000.0, parameters, dInL.data(), dInR.data(), dOutL.data(), dOutR.data(), count);
            sum += dOutL[0];
        }
        else
        {
            processBlock(*state, 48000.0, parameters, inL.data(), inR.data(), outL.data(), outR.data(), count,
                         arithmetic);
            sum += static_cast<double>(outL[0]);
        }
    }
    std::printf("%.17g\n", sum);
    return 0;
}
