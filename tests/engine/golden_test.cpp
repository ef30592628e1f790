// Golden streams: one scripted session per flavour (VST single, VST double,
// Audio Unit), rendered through processBlock, with a hash of every block's
// output and of each section's state after it. A change of one bit anywhere
// names the first block where it shows and the sections it reached.
//
// The script is built so that the rare paths decide bits of the output: the
// dither on mixes a few dither steps from a halfway point between two floats,
// inputs on the guard's thresholds, a feedback gain on the ceiling where only
// the correctly rounded cube gives the right side, an early pair's quiet sum
// on its threshold, priming, retuning, rate changes, and an overflow of the
// tank with its recovery.
//
// To regenerate the table after an intended change of the sound (the file is
// written, nothing is checked):
//   CINDERVAULT_PRINT_GOLDEN=golden_streams.inc engine_tests --gtest_filter='*GoldenStreams.Every*'
#include "engine/engine.h"
#include "engine/numerics.h"
#include "engine/tables.h"
#include "engine/tank.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace cindervault
{
namespace
{

enum Section : int
{
    sectionOutput,
    sectionEarly,
    sectionTank,
    sectionFeedback,
    sectionCurve,
    sectionTickCascade,
    sectionOutputCascade,
    sectionModulation,
    sectionNoise,
    sectionCount
};
const char* const sectionNames[sectionCount] = {"output",           "early stage",     "tank",
                                                "feedback filters", "curve and clock", "tick cascade",
                                                "output cascade",   "modulation",      "noise states"};

enum class Form : int
{
    standardSingle,
    standardDouble,
    audioUnit
};
const char* const formNames[] = {"VST single precision", "VST double precision", "Audio Unit"};
constexpr int formCount = 3;

struct Hash
{
    std::uint64_t value = 0xcbf29ce484222325ull;
    template <typename T> void add(const T& x) { addBytes(&x, sizeof x); }
    void addBytes(const void* data, std::size_t bytes)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
};

struct BlockHashes
{
    std::uint64_t section[sectionCount];
};

void hashState(const EngineState& s, BlockHashes& h)
{
    Hash early, tank, feedback, curve, tick, output, modulation, noise;
    early.add(s.earlyLines);
    early.add(s.earlyCursor);
    early.add(s.earlyLength);
    early.add(s.earlyCheckSlot);
    // Each line's memory oldest first, as the sound sees it: the layout of the
    // cells and where the positions stand are the engine's own business.
    for (int chain = 0; chain < 2; ++chain)
        for (int stage = 0; stage < tankStageCount; ++stage)
            for (int slot = 0; slot < tankSlotCount; ++slot)
                for (std::int32_t age = tankLineLength(chain, stage, slot); age >= 1; --age)
                    tank.add(tankLineValue(s, chain, stage, slot, age));
    feedback.add(s.feedback);
    feedback.add(s.shelfState);
    curve.add(s.curveNewest);
    curve.add(s.curveMiddle);
    curve.add(s.curveOldest);
    curve.add(s.inputSum);
    curve.add(s.clockPhase);
    tick.add(s.tickFraction);
    tick.add(s.tickStage);
    output.add(s.outputFraction);
    output.add(s.outputStage);
    output.add(s.primedStages);
    modulation.add(s.injectionDrift);
    modulation.add(s.feedbackGain);
    modulation.add(s.driftCount);
    modulation.add(s.gainCount);
    noise.add(s.noiseStateL);
    noise.add(s.noiseStateR);
    h.section[sectionEarly] = early.value;
    h.section[sectionTank] = tank.value;
    h.section[sectionFeedback] = feedback.value;
    h.section[sectionCurve] = curve.value;
    h.section[sectionTickCascade] = tick.value;
    h.section[sectionOutputCascade] = output.value;
    h.section[sectionModulation] = modulation.value;
    h.section[sectionNoise] = noise.value;
}

// What a block's input is made of.
enum class Input
{
    noise,    // deterministic noise, about -12 dBFS
    loud,     // noise near full scale
    silence,  // zeros (the guard substitutes)
    edges,    // noise with the guard's edge values and non-finite samples mixed in
    huge,     // values near the top of the double range: the tank overflows
    scripted, // given per frame by the block's poke
};

struct Block
{
    const char* what;
    float parameters[parameterCount];
    double rate;
    int frames;
    Input input;
    // Writes into the state before the block and the first frames' inputs
    // (both channels), for the blocks that need an exact situation.
    void (*poke)(EngineState&, std::vector<double>&, std::vector<double>&);
};

// The dither: right after a reset the tank's output is exactly zero for
// dozens of ticks, so with Distance 0 and a fully wet mix the output is stage
// 0 of the output cascade halving itself every frame, from a value placed 2^-28
// float steps above (left) and below (right) a halfway point. Halving keeps
// that offset, so on every frame the size of the dither term decides the
// rounding.
void pokeDither(EngineState& s, std::vector<double>&, std::vector<double>&)
{
    const double step = 0x1p-24; // float step in 0.5 .. 1
    s.outputStage[0][laneL] = 2.0 * (8388608.0 + 12345.0 + 0.5 + 0x1p-28) * step;
    s.outputStage[0][laneR] = 2.0 * (8388608.0 + 54321.0 + 0.5 - 0x1p-28) * step;
}

// The feedback gain exactly on the ceiling that the correctly rounded cube of
// the quietness gives; the plain product x * x * x would put the ceiling one
// step lower and turn the gain's walk the other way. Defaults at 48 kHz, so
// the first frame ticks with the frame's own input as the tick's sum.
void pokeCubeCeiling(EngineState& s, std::vector<double>& left, std::vector<double>& right)
{
    s.gainCount = 4; // this tick draws the gain toward the ceiling
    s.feedbackGain = 0x1.c00a0e7e821adp-8;
    left[0] = 0x1.062736p-10;
    right[0] = 0x1.062736p-11;
}

// An early pair that differs from the Position row, examined on the first
// tick, with what its lines are about to overwrite and the frame's inputs
// chosen so that (|aboutL| + (|inL| + |inR|)) + |aboutR| lies just below the
// quiet threshold, while any other order of the same sum lands on it.
void pokeQuietSum(EngineState& s, std::vector<double>& left, std::vector<double>& right)
{
    const int pair = 4;
    s.earlyCheckSlot = pair;
    s.earlyLength[pair] = earlyMaxLength(pair);
    double* about = &s.earlyLines[earlyOffsets.offset[pair]][0] + s.earlyCursor[pair];
    about[laneL] = 0x1.11cf10624dd2fp-10;
    about[laneR] = -0x1.d9acbbb22d0e4p-6;
    left[0] = -0x1.33ff96p-6;
    right[0] = 0x1.9977b8p-7;
}

// Noise, then from frame 200 values near the top of the double range: the
// tank overflows in the middle of a stretch of frames, after ticks that
// did not.
void pokeOverflowMidway(EngineState&, std::vector<double>& left, std::vector<double>& right)
{
    const double top = std::numeric_limits<double>::max();
    for (std::size_t i = 200; i < left.size(); ++i)
    {
        left[i] = (i % 3 == 0) ? -top : top * 0.9;
        right[i] = (i % 4 == 1) ? 1e308 : -top;
    }
}

// clang-format off
const Block script[] = {
    {"dither near halfway points",     {0.5f, 0.75f, 1.0f, 0.0f, 1.0f},   48000.0, 36,  Input::silence, pokeDither},
    {"first sound",                    {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 512, Input::noise, nullptr},
    {"cube decides the ceiling",       {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 64,  Input::noise, pokeCubeCeiling},
    {"defaults",                       {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 333, Input::noise, nullptr},
    {"quiet sum on its threshold",     {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 64,  Input::scripted, pokeQuietSum},
    {"defaults after the retune",      {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 700, Input::noise, nullptr},
    {"guard edges",                    {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 256, Input::edges, nullptr},
    {"Distance up: priming",           {0.6f, 0.75f, 1.0f, 0.5f, 0.6f},   48000.0, 400, Input::noise, nullptr},
    {"single frames",                  {0.6f, 0.75f, 1.0f, 0.5f, 0.6f},   48000.0, 1,   Input::noise, nullptr},
    {"Distance 1",                     {0.6f, 0.75f, 1.0f, 1.0f, 0.6f},   48000.0, 500, Input::loud, nullptr},
    {"Distance down",                  {0.6f, 0.75f, 1.0f, 0.3f, 0.6f},   48000.0, 300, Input::noise, nullptr},
    {"silence, new Position",          {0.6f, 0.1f, 1.0f, 0.3f, 0.6f},    48000.0, 600, Input::silence, nullptr},
    {"retuned",                        {0.6f, 0.1f, 1.0f, 0.3f, 0.6f},    48000.0, 450, Input::noise, nullptr},
    {"DownRez 0.5 at 44.1 kHz",        {0.7f, 0.1f, 0.5f, 0.6f, 0.8f},    44100.0, 512, Input::noise, nullptr},
    {"odd block",                      {0.7f, 0.1f, 0.5f, 0.6f, 0.8f},    44100.0, 7,   Input::loud, nullptr},
    {"DownRez 0.1 at 96 kHz",          {0.8f, 0.3f, 0.1f, 0.9f, 0.7f},    96000.0, 600, Input::noise, nullptr},
    {"DownRez 0: long cycles",         {0.9f, 0.5f, 0.0f, 0.75f, 1.0f},   48000.0, 1500, Input::loud, nullptr},
    {"three-frame cycles",             {0.3f, 0.0f, 0.5f, 0.0f, 1.0f},    48000.0, 256, Input::edges, nullptr},
    {"full Regen",                     {1.0f, 1.0f, 1.0f, 0.25f, 0.5f},   48000.0, 512, Input::loud, nullptr},
    {"overflow",                       {0.9f, 0.75f, 1.0f, 0.5f, 1.0f},   48000.0, 300, Input::huge, nullptr},
    {"recovery",                       {0.9f, 0.75f, 1.0f, 0.5f, 1.0f},   48000.0, 512, Input::noise, nullptr},
    {"overflow over a long cycle",     {0.9f, 0.75f, 0.0f, 1.0f, 1.0f},   48000.0, 2100, Input::huge, nullptr},
    {"recovery, long cycles",          {0.9f, 0.75f, 0.0f, 1.0f, 1.0f},   48000.0, 2500, Input::noise, nullptr},
    {"defaults again",                 {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 512, Input::noise, nullptr},
    {"fading",                         {0.5f, 0.75f, 1.0f, 0.25f, 0.5f},  48000.0, 512, Input::silence, nullptr},
    {"overflow midway at Distance 1",  {0.9f, 0.75f, 1.0f, 1.0f, 1.0f},   48000.0, 300, Input::noise, pokeOverflowMidway},
    {"recovery at Distance 1",         {0.9f, 0.75f, 1.0f, 1.0f, 0.5f},   48000.0, 512, Input::noise, nullptr},
    {"Distance 0.86: 13 + 6 stages",   {0.6f, 0.75f, 1.0f, 0.86f, 0.6f},  48000.0, 512, Input::noise, nullptr},
};
// clang-format on
constexpr int blockCount = static_cast<int>(sizeof script / sizeof script[0]);

const BlockHashes golden[formCount][blockCount] = {
#include "golden_streams.inc"
};

std::uint32_t nextRandom(std::uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void makeInput(const Block& block, int index, std::vector<double>& left, std::vector<double>& right)
{
    const auto frames = static_cast<std::size_t>(block.frames);
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    std::uint32_t s = 0x1234567u + static_cast<std::uint32_t>(index) * 0x9E3779B9u;
    const double amplitude = block.input == Input::loud ? 1.9 : 0.5;
    for (std::size_t i = 0; i < frames; ++i)
    {
        if (block.input == Input::silence || block.input == Input::scripted) break;
        left[i] = (static_cast<double>(nextRandom(s)) / 4294967296.0 - 0.5) * amplitude;
        right[i] = (static_cast<double>(nextRandom(s)) / 4294967296.0 - 0.5) * amplitude;
    }
    if (block.input == Input::edges)
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double edges[] = {1.18e-23,
                                -1.18e-23,
                                std::nextafter(1.18e-23, 0.0),
                                std::nextafter(-1.18e-23, 0.0),
                                static_cast<double>(1.18e-23f),
                                static_cast<double>(std::nextafter(1.18e-23f, 1.0f)),
                                0.0,
                                -0.0,
                                4.9e-324,
                                static_cast<double>(std::numeric_limits<float>::denorm_min()),
                                -static_cast<double>(std::numeric_limits<float>::min()),
                                std::numeric_limits<double>::quiet_NaN(),
                                inf,
                                -inf};
        const std::size_t count = sizeof edges / sizeof edges[0];
        for (std::size_t i = 0; i < count; ++i)
        {
            left[3 + 11 * i] = edges[i];
            right[8 + 13 * i] = edges[count - 1 - i];
        }
        // A stretch of nothing but edge values, so that the tick sums see them alone.
        for (std::size_t i = 200; i < 240; ++i)
        {
            left[i] = edges[i % count];
            right[i] = edges[(i * 5) % count];
        }
    }
    if (block.input == Input::huge)
    {
        const double top = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < frames; ++i)
        {
            left[i] = (i % 3 == 0) ? -top : top * 0.9;
            right[i] = (i % 4 == 1) ? 1e308 : -top;
        }
    }
}

// Renders the script in one form; calls `check` after every block.
template <typename Check> void renderScript(Form form, Check&& check)
{
    auto state = test::freshState();
    std::vector<double> left, right, outL, outR;
    std::vector<float> fLeft, fRight, fOutL, fOutR;
    for (int b = 0; b < blockCount; ++b)
    {
        const Block& block = script[b];
        makeInput(block, b, left, right);
        if (block.poke) block.poke(*state, left, right);
        const auto frames = static_cast<std::size_t>(block.frames);
        BlockHashes h{};
        Hash output;
        if (form == Form::standardDouble)
        {
            outL.assign(frames, 0.0);
            outR.assign(frames, 0.0);
            processBlock(*state, block.rate, block.parameters, left.data(), right.data(), outL.data(), outR.data(),
                         block.frames);
            output.addBytes(outL.data(), frames * sizeof(double));
            output.addBytes(outR.data(), frames * sizeof(double));
        }
        else
        {
            fLeft.assign(left.begin(), left.end());
            fRight.assign(right.begin(), right.end());
            for (std::size_t i = 0; i < frames; ++i)
            {
                fLeft[i] = static_cast<float>(left[i]);
                fRight[i] = static_cast<float>(right[i]);
            }
            fOutL.assign(frames, 0.0f);
            fOutR.assign(frames, 0.0f);
            processBlock(*state, block.rate, block.parameters, fLeft.data(), fRight.data(), fOutL.data(), fOutR.data(),
                         block.frames,
                         form == Form::audioUnit ? Arithmetic::singlePrecisionExtended : Arithmetic::singlePrecision);
            output.addBytes(fOutL.data(), frames * sizeof(float));
            output.addBytes(fOutR.data(), frames * sizeof(float));
        }
        h.section[sectionOutput] = output.value;
        hashState(*state, h);
        check(b, h, fOutL, fOutR);
    }
}

void printTable(std::FILE* out)
{
    for (int f = 0; f < formCount; ++f)
    {
        std::fprintf(out, "    { // %s\n", formNames[f]);
        renderScript(static_cast<Form>(f),
                     [out](int b, const BlockHashes& h, const std::vector<float>&, const std::vector<float>&)
                     {
                         std::fprintf(out, "        {{");
                         for (int k = 0; k < sectionCount; ++k)
                             std::fprintf(out, "0x%016" PRIx64 "u%s", h.section[k], k + 1 < sectionCount ? ", " : "");
                         std::fprintf(out, "}}, // %d: %s\n", b, script[b].what);
                     });
        std::fprintf(out, "    },\n");
    }
}

// Renders one form and reports the first block that differs from the table,
// with every section that differs there.
void expectGolden(Form form)
{
    std::string firstDifference;
    renderScript(form,
                 [&](int b, const BlockHashes& h, const std::vector<float>&, const std::vector<float>&)
                 {
                     if (!firstDifference.empty()) return;
                     std::string sections;
                     for (int k = 0; k < sectionCount; ++k)
                         if (h.section[k] != golden[static_cast<int>(form)][b].section[k])
                             sections += std::string(sections.empty() ? "" : ", ") + sectionNames[k];
                     if (!sections.empty())
                         firstDifference = std::string(formNames[static_cast<int>(form)]) + ", block " +
                                           std::to_string(b) + " (" + script[b].what + "), changed: " + sections;
                 });
    EXPECT_TRUE(firstDifference.empty()) << firstDifference;
}

class GoldenStreams : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam() && !processorHasFusedMultiplyAdd()) GTEST_SKIP() << "no fused multiply-add instruction";
        forceSoftwareFusedMultiplyAdd(!GetParam());
    }
    void TearDown() override { forceSoftwareFusedMultiplyAdd(false); }
};

TEST_P(GoldenStreams, EveryBlockAndSectionAsRecorded)
{
    if (const char* path = std::getenv("CINDERVAULT_PRINT_GOLDEN"))
    {
        std::FILE* out = std::fopen(path, "w");
        ASSERT_NE(out, nullptr) << path;
        printTable(out);
        std::fclose(out);
        GTEST_SKIP() << "table written to " << path;
    }
    for (int f = 0; f < formCount; ++f) expectGolden(static_cast<Form>(f));
}

// The premise of the first block: its output is the halving stage alone, and
// the dither's size decides the rounding on a good share of its frames.
TEST_P(GoldenStreams, TheDitherDecidesTheFirstBlock)
{
    for (Form form : {Form::standardSingle, Form::audioUnit})
    {
        int decided = 0;
        renderScript(form,
                     [&](int b, const BlockHashes&, const std::vector<float>& outL, const std::vector<float>& outR)
                     {
                         if (b != 0) return;
                         double halving = 1.0;
                         for (std::size_t i = 0; i < outL.size(); ++i)
                         {
                             halving *= 0.5;
                             // The mix of frame i is the poked stage value times 2^-(i+1).
                             const float plainL =
                                 static_cast<float>(2.0 * (8388608.0 + 12345.0 + 0.5 + 0x1p-28) * 0x1p-24 * halving);
                             const float plainR =
                                 static_cast<float>(2.0 * (8388608.0 + 54321.0 + 0.5 - 0x1p-28) * 0x1p-24 * halving);
                             ASSERT_LE(std::fabs(outL[i] - plainL), std::fabs(plainL) * 0x1p-23f) << i;
                             ASSERT_LE(std::fabs(outR[i] - plainR), std::fabs(plainR) * 0x1p-23f) << i;
                             decided += (outL[i] != plainL) + (outR[i] != plainR);
                         }
                     });
        EXPECT_GT(decided, 4) << formNames[static_cast<int>(form)];
    }
}

INSTANTIATE_TEST_SUITE_P(BothFusedMultiplyAddPaths, GoldenStreams, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& path) { return path.param ? "hardware" : "software"; });

} // namespace
} // namespace cindervault
