// Checks, without any test framework so that it runs wherever the plug-ins
// run: the exact software fused multiply-add and the processor's instruction on
// hard cases and on a large random set, the correctly rounded cube, and a
// rendered stream whose every output bit is fixed (the same figure on every
// target and C runtime).
#include "engine/engine.h"
#include "engine/numerics.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace cindervault;

namespace
{

int failures = 0;

std::uint64_t bitsOf(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

void expect(bool ok, const char* what, double a = 0, double b = 0, double c = 0)
{
    if (ok) return;
    ++failures;
    std::printf("FAILED: %s (%a, %a, %a)\n", what, a, b, c);
}

struct FmaCase
{
    double a, b, c;
    std::uint64_t expected;
};

// Cases where a * b + c rounded twice differs from the fused result:
// cancellation, overflow of the plain product, subnormal results, signed zeros.
// clang-format off
const FmaCase fmaCases[] = {
    {0x1.0000000000001p+0, 0x1.fffffffffffffp-1, -0x1p+0, 0x3c9ffffffffffffeull},
    {0x1.0000000000001p+0, 0x1.0000000000001p+0, -0x1.0000000000002p+0, 0x3970000000000000ull},
    {0x1p+1023, 0x1p+1, -0x1p+1023, 0x7fe0000000000000ull},
    {0x1.fffffffffffffp+1023, 0x1.0000000000001p+0, -0x1.fffffffffffffp+1023, 0x7cafffffffffffffull},
    {0x0.0000000000001p-1022, 0x1p-1, 0x0.0000000000001p-1022, 0x0000000000000002ull},
    {0x1.8p-1000, 0x1p-60, -0x0.0000000004p-1022, 0x0000000000002000ull},
    {0x1p-537, 0x1p-537, 0x0p+0, 0x0000000000000001ull},
    {0x1p-537, -0x1p-537, 0x0p+0, 0x8000000000000001ull},
    {0x1.0000000000001p-537, 0x1.0000000000001p-537, -0x0.0000000000001p-1022, 0x0000000000000000ull},
    {0x1.8p+1, 0x1.5555555555555p-2, -0x1p+0, 0xbc90000000000000ull},
    {0x1.fffffffffffffp-1, 0x1.fffffffffffffp-1, -0x1.ffffffffffffep-1, 0x3950000000000000ull},
    {0x1.999999999999ap-4, 0x1.4p+3, -0x1p+0, 0x3c90000000000000ull},
    {0x1.0000000000001p+0, 0x1.0000000000001p+0, 0x1p-104, 0x3ff0000000000002ull},
    {-0x0p+0, 0x1p+0, 0x0p+0, 0x0000000000000000ull},
    {0x0p+0, -0x1p+0, -0x0p+0, 0x8000000000000000ull},
    {0x1.7e43c8800759cp+996, 0x1.7e43c8800759cp+996, -HUGE_VAL, 0xfff0000000000000ull},
    {0x1.d6f3454p+26, 0x1.d6f34588p+29, -0x1.b13114fbff538p+56, 0x4014000000000000ull},
    {0x1.23456789abcdep-3, 0x1.fedcba9876543p+5, 0x1.1111111111111p-40, 0x402229fb41b91f4bull},
    {-0x1.23456789abcdep+7, 0x1.fedcba9876543p-9, 0x1.2345p-1, 0x3f54a97c8dc5aef2ull},
    {0x1.ffffffffffffep-1022, 0x1p-1, -0x0.8p-1022, 0x0007ffffffffffffull},
    {0x1p-14, 0x1.cp-8, 0x1p-4, 0x3fb0000700000000ull},
};

// Cubes whose plain product x * x * x is off by one unit; the last two are
// also cases where a common power function is not correctly rounded.
const struct { double x; std::uint64_t expected; } cubeCases[] = {
    {0x1.93bb91e084eebp-1, 0x3fdf6142886f0986ull},
    {0x1.2aaea76af3267p-1, 0x3fc969505e9fccdfull},
    {0x1.239ff2c4a068p-8, 0x3e77a6fd59f44f59ull},
    {0x1.f323b61903366p-1, 0x3feda6125442fe6full},
    {0x1.a5b4fec9b3144p-2, 0x3fb1e1554e838042ull},
    {0x1.2040c6e863469p-1, 0x3fc6d762a903070full},
    {0.5, 0x3fc0000000000000ull},
    {1.0, 0x3ff0000000000000ull},
    {0.0, 0x0000000000000000ull},
};
// clang-format on

std::uint64_t xorshift64(std::uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

double randomDouble(std::uint64_t& s)
{
    // Mantissas and exponents across a wide range, either sign.
    const std::uint64_t r = xorshift64(s);
    const int exponent = static_cast<int>((r >> 52) % 200) - 100;
    const double mantissa = 1.0 + static_cast<double>(r & ((std::uint64_t{1} << 52) - 1)) * 0x1p-52;
    return std::ldexp((r >> 63) ? -mantissa : mantissa, exponent);
}

void checkFusedMultiplyAdd()
{
    const bool hardware = processorHasFusedMultiplyAdd();
    for (const FmaCase& t : fmaCases)
    {
        expect(bitsOf(exactFusedMultiplyAdd(t.a, t.b, t.c)) == t.expected, "software fma, table", t.a, t.b, t.c);
        if (hardware)
            expect(bitsOf(hardwareFusedMultiplyAdd(t.a, t.b, t.c)) == t.expected, "hardware fma, table", t.a, t.b, t.c);
    }
    if (!hardware)
    {
        std::printf("note: no fused multiply-add instruction here; random cases skipped\n");
        return;
    }
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 200000; ++i)
    {
        const double a = randomDouble(s), b = randomDouble(s);
        // Half the addends sit right next to -a*b, where cancellation is deepest.
        const double c = (i & 1) ? randomDouble(s) : -(a * b) * (1.0 + static_cast<double>(i % 7) * 0x1p-52);
        if (bitsOf(exactFusedMultiplyAdd(a, b, c)) != bitsOf(hardwareFusedMultiplyAdd(a, b, c)))
        {
            expect(false, "software fma disagrees with the instruction", a, b, c);
            if (failures > 10) return;
        }
    }
}

void checkCube()
{
    for (const auto& t : cubeCases) expect(bitsOf(correctlyRoundedCube(t.x)) == t.expected, "cube", t.x);
}

// FNV-1a over every output byte of a stream that exercises all three forms,
// parameter changes between blocks, two sample rates and quiet passages (where
// the early stage retunes).
std::uint64_t renderStreamHash()
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mixIn = [&hash](const void* data, std::size_t bytes)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    };
    std::uint32_t rng = 12345;
    auto next = [&rng]()
    {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    auto uniform = [&next]() { return static_cast<double>(next()) / 4294967296.0; };

    auto vst = std::make_unique<EngineState>(), standardDouble = std::make_unique<EngineState>(),
         audioUnit = std::make_unique<EngineState>();
    for (EngineState* state : {vst.get(), standardDouble.get(), audioUnit.get()})
    {
        resetEngineState(*state);
        state->noiseStateL = 0x9E3779B9u;
        state->noiseStateR = 0x7F4A7C15u;
    }
    std::vector<float> inL(600), inR(600), outL(600), outR(600);
    std::vector<double> dInL(600), dInR(600), dOutL(600), dOutR(600);
    float parameters[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (int block = 0; block < 120; ++block)
    {
        const int frames = 1 + static_cast<int>(next() % 600);
        if (block % 7 == 3) parameters[next() % 5] = static_cast<float>(uniform());
        const bool quiet = (block / 20) % 3 == 2;
        for (int i = 0; i < frames; ++i)
        {
            const double x = quiet ? 0.0 : (uniform() - 0.5) * (block % 5 == 0 ? 1.8 : 0.4);
            const double y = quiet ? 0.0 : (uniform() - 0.5) * 0.6;
            inL[static_cast<std::size_t>(i)] = static_cast<float>(x);
            inR[static_cast<std::size_t>(i)] = static_cast<float>(y);
            dInL[static_cast<std::size_t>(i)] = x;
            dInR[static_cast<std::size_t>(i)] = y;
        }
        const double rate = block % 50 < 25 ? 44100.0 : 96000.0;
        processBlock(*vst, rate, parameters, inL.data(), inR.data(), outL.data(), outR.data(), frames);
        mixIn(outL.data(), sizeof(float) * static_cast<std::size_t>(frames));
        mixIn(outR.data(), sizeof(float) * static_cast<std::size_t>(frames));
        processBlock(*standardDouble, rate, parameters, dInL.data(), dInR.data(), dOutL.data(), dOutR.data(), frames);
        mixIn(dOutL.data(), sizeof(double) * static_cast<std::size_t>(frames));
        mixIn(dOutR.data(), sizeof(double) * static_cast<std::size_t>(frames));
        processBlock(*audioUnit, rate, parameters, inL.data(), inR.data(), outL.data(), outR.data(), frames,
                     Arithmetic::singlePrecisionExtended);
        mixIn(outL.data(), sizeof(float) * static_cast<std::size_t>(frames));
        mixIn(outR.data(), sizeof(float) * static_cast<std::size_t>(frames));
    }
    return hash;
}

// The figure every binary must reproduce (the Audio Unit part with an 80-bit
// extended type, as on x86).
constexpr std::uint64_t expectedStreamHash = 0x94bc40caf686d176ull;

void checkRenderedStream(bool print)
{
    forceSoftwareFusedMultiplyAdd(true);
    const std::uint64_t software = renderStreamHash();
    forceSoftwareFusedMultiplyAdd(false);
    const std::uint64_t chosen = renderStreamHash();
    if (print) std::printf("stream hash 0x%016" PRIx64 "\n", software);
    expect(software == chosen, "the two frame loops render different bits");
    expect(software == expectedStreamHash, "rendered stream differs from the expected bits");
}

} // namespace

int main(int argc, char** argv)
{
    checkFusedMultiplyAdd();
    checkCube();
    checkRenderedStream(argc > 1 && std::strcmp(argv[1], "--print") == 0);
    // For the record: whether this C runtime's own fma is fused. The engine
    // never calls it; some runtimes round twice.
    int runtimeDiffers = 0;
    for (const FmaCase& t : fmaCases) runtimeDiffers += bitsOf(std::fma(t.a, t.b, t.c)) != t.expected;
    std::printf("note: the C runtime's fma gives %d of %d hard cases wrong\n", runtimeDiffers,
                static_cast<int>(sizeof fmaCases / sizeof fmaCases[0]));
    std::printf("%s: %d failed (fused multiply-add instruction %s)\n", failures ? "FAILED" : "passed", failures,
                processorHasFusedMultiplyAdd() ? "present" : "absent");
    return failures ? 1 : 0;
}
