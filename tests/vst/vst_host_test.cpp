// The plug-in as a host sees it: the built library is loaded by name
// (CINDERVAULT_VST_PLUGIN, or the plug-in of this build tree), entered through its exported entry and driven only
// through its AEffect record. The same test source runs natively against the
// Linux .so and, cross-built, under wine (or on Windows) against both DLLs.
// Processing is compared bit for bit with this program's own copy of the
// engine, run on the same stream from the seeds the instance drew.
#include "engine/engine.h"
#include "tests/support/hostTest.h"
#include "tools/vsthost/VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using cindervault::EngineState;
using cindervault::parameterCount;
using cindervault::parameterDefaults;
using cindervault::testsupport::doubleBits;
using cindervault::testsupport::floatBits;
using cindervault::testsupport::referenceEngine;
using cindervault::testsupport::Seeds;
using cindervault::vsthost::LoadOptions;
using cindervault::vsthost::Plugin;

#ifndef CINDERVAULT_DEFAULT_PLUGIN
// Defined here only when the build has not set it already, so a path given on the compiler command
// line wins.
#define CINDERVAULT_DEFAULT_PLUGIN ""
#endif

std::string pluginPath()
{
    return cindervault::testsupport::pathFromEnvironment("CINDERVAULT_VST_PLUGIN", CINDERVAULT_DEFAULT_PLUGIN);
}

// Each call gives a separate instance. A failed load is recorded with EXPECT because a fatal gtest
// assertion can only return from a void function, so the null pointer reaches the caller, and
// callers check it with ASSERT_TRUE before using it.
std::unique_ptr<Plugin> loadPlugin(const LoadOptions& options = {})
{
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::load(pluginPath(), error, options);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// ---------------------------------------------------------------------------
// Identity, texts and capabilities

TEST(Identity, RecordAndAnswersAreThoseOfCindervault)
{
    // The expected values are literals, not constants shared with the plug-in, so a change to an
    // identifier, a count or a text shows up here instead of moving both sides together. Hosts
    // recognise a plug-in in saved projects by its uniqueID, which makes that value part of the
    // stored format.
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    const vst2::AEffect* e = plugin->effect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->uniqueID, 0x63766C74);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 5);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->flags, 0x1030);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(floatBits(e->ioRatio), floatBits(1.0f));
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_EQ(plugin->entryName(), "VSTPluginMain");

    EXPECT_EQ(plugin->effectName(), "Cindervault");
    EXPECT_EQ(plugin->vendorString(), "brackenfold");
    EXPECT_EQ(plugin->productString(), "brackenfold Cindervault");
    EXPECT_EQ(plugin->vendorVersion(), 1000);
    EXPECT_EQ(plugin->plugCategory(), 1);
    EXPECT_EQ(plugin->vstVersion(), 2400);
    EXPECT_EQ(plugin->dispatch(vst2::effGetTailSize), 0);
    EXPECT_EQ(plugin->dispatch(vst2::effSetBypass, 0, 1), 0) << "bypass is not supported";
    // Both precision requests answer 0 although both processing entries exist. The entry a host
    // calls decides the precision, and runScenario alternates between the two without sending a
    // request of its own.
    EXPECT_EQ(plugin->dispatch(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision64), 0);
    EXPECT_EQ(plugin->dispatch(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision32), 0);
    EXPECT_EQ(plugin->dispatch(vst2::effGetParameterProperties, 0), 0);
    EXPECT_EQ(plugin->dispatch(vst2::effEditGetRect), 0) << "no editor";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plugin->dispatch(vst2::effCanBeAutomated, i), 1) << i;
    EXPECT_EQ(plugin->dispatch(12345), 0) << "unknown opcodes answer 0";
}

TEST(Parameters, NamesLabelsDefaultsAndDisplays)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // The position in these arrays is the parameter index. The same order is used by setParameter,
    // by the five floats of the chunk and by the array handed to processBlock, so moving a
    // parameter would change the meaning of saved chunks.
    const char* names[5] = {"Regen", "Positin", "DownRez", "Distnce", "Dry/Wet"};
    const char* displays[5] = {"0.500000", "0.750000", "1.000000", "0.250000", "0.500000"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(plugin->parameterName(i), names[i]);
        EXPECT_EQ(plugin->parameterLabel(i), "");
        EXPECT_EQ(floatBits(plugin->getParameter(i)), floatBits(parameterDefaults[i])) << i;
        EXPECT_EQ(plugin->parameterDisplay(i), displays[i]) << i;
    }
}

TEST(Parameters, DisplayTruncatesFractionDigits)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    struct Case
    {
        float value;
        const char* text;
    };
    // The cases are picked so that cutting and rounding disagree. The float nearest to 0.7 is
    // about 0.69999999, which is cut to 0.699999 but would round to 0.700000; 0.999999f is about
    // 0.99999899 and gives 0.999998.
    const Case cases[] = {{0.5f, "0.500000"},         {1.0f, "1.000000"},      {0.0f, "0.000000"},
                          {0.25f, "0.250000"},        {0.75f, "0.750000"},     {0.7f, "0.699999"},
                          {0.123456789f, "0.123456"}, {0.999999f, "0.999998"}, {1e-7f, "0.000000"}};
    for (const Case& c : cases)
    {
        plugin->setParameter(4, c.value);
        EXPECT_EQ(plugin->parameterDisplay(4), c.text) << "value " << c.value;
    }
}

// Every text answer writes its limit + 1 bytes and not one more: the buffer is
// pre-filled with a sentinel and checked byte by byte.
TEST(Texts, NoAnswerWritesBeyondTheInterfaceLimit)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // Forty characters are more than a program name can hold, so the stored name fills its limit
    // of 24 exactly and the terminator has to land on the last byte allowed.
    plugin->setProgramName(std::string(40, 'p'));
    struct Case
    {
        vst2::VstInt32 opcode;
        vst2::VstInt32 index;
        int limit;
        std::string expected;
    };
    const Case cases[] = {
        {vst2::effGetEffectName, 0, vst2::kVstMaxEffectNameLen, "Cindervault"},
        {vst2::effGetVendorString, 0, vst2::kVstMaxVendorStrLen, "brackenfold"},
        {vst2::effGetProductString, 0, vst2::kVstMaxProductStrLen, "brackenfold Cindervault"},
        {vst2::effGetProgramName, 0, vst2::kVstMaxProgNameLen, std::string(24, 'p')},
        {vst2::effGetParamName, 1, vst2::kVstMaxParamStrLen, "Positin"},
        {vst2::effGetParamLabel, 2, vst2::kVstMaxParamStrLen, ""},
        {vst2::effGetParamDisplay, 3, vst2::kVstMaxParamStrLen, "0.250000"},
    };
    // This value is neither zero nor a character of any expected text, so an untouched byte cannot
    // be mistaken for a terminator or for text.
    constexpr unsigned char sentinel = 0xA5;
    for (const Case& c : cases)
    {
        // The buffer must stay larger than the longest limit plus one, or there would be no
        // sentinel bytes left to check behind the answer.
        unsigned char buffer[128];
        std::memset(buffer, sentinel, sizeof buffer);
        plugin->dispatch(c.opcode, c.index, 0, buffer);
        const std::string written(reinterpret_cast<const char*>(buffer), c.expected.size());
        EXPECT_EQ(written, c.expected) << "opcode " << c.opcode;
        // The range includes the limit itself. For the program name that leaves only byte 24; for
        // a shorter text the whole rest up to the limit must be zero, not just one terminator.
        for (int i = static_cast<int>(c.expected.size()); i <= c.limit; ++i)
            EXPECT_EQ(buffer[i], 0) << "opcode " << c.opcode << ": byte " << i << " is zero-filled";
        for (int i = c.limit + 1; i < static_cast<int>(sizeof buffer); ++i)
            ASSERT_EQ(buffer[i], sentinel) << "opcode " << c.opcode << " wrote byte " << i;
    }
}

TEST(Capabilities, CanDoAnswersOneOrMinusOne)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    struct Case
    {
        const char* text;
        vst2::VstIntPtr answer;
    };
    // The match is exact and case-sensitive: one character fewer or more than x2in2out is refused,
    // which rules out a prefix comparison. Unknown texts answer -1, a plain no, where 0 would mean
    // "don't know" in this interface.
    const Case cases[] = {
        {"plugAsChannelInsert", 1}, {"plugAsSend", 1},           {"x2in2out", 1}, {"X2IN2OUT", -1}, {"x2in2ou", -1},
        {"x2in2outs", -1},          {"receiveVstMidiEvent", -1}, {"", -1},        {nullptr, -1}};
    // The null case is replaced by a text in the message because streaming a null character
    // pointer is undefined.
    for (const Case& c : cases) EXPECT_EQ(plugin->canDo(c.text), c.answer) << (c.text != nullptr ? c.text : "(null)");
}

TEST(Programs, NameKeepsTwentyFourCharactersAndProgramChangesAreIgnored)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->programName(), "Default");
    // Thirty characters go in and the first 24, up to x, come back.
    plugin->setProgramName("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(plugin->programName(), "abcdefghijklmnopqrstuvwx");
    // A shorter name after a long one shows that nothing of the old name remains behind the new
    // end.
    plugin->setProgramName("Hall");
    EXPECT_EQ(plugin->programName(), "Hall");

    // The record reports no programs, so no number can be selected, and the current program has to
    // stay 0 even for a negative request.
    for (vst2::VstIntPtr program : {vst2::VstIntPtr{1}, vst2::VstIntPtr{3}, vst2::VstIntPtr{-1}})
    {
        plugin->dispatch(vst2::effSetProgram, 0, program);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 0);
    }
    char buffer[64] = {};
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, 0, 0, buffer), 0);
}

// ---------------------------------------------------------------------------
// Bad input from a host

TEST(BadInput, IndicesOutsideTheParametersChangeAndWriteNothing)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // 5 is the first index past the end and -1 the last before the start. The two extremes catch a
    // check that adds to the index or multiplies it before comparing.
    const vst2::VstInt32 badIndices[] = {
        5, -1, 6, 1000, std::numeric_limits<vst2::VstInt32>::max(), std::numeric_limits<vst2::VstInt32>::min()};
    for (vst2::VstInt32 index : badIndices)
    {
        plugin->setParameter(index, 0.1f);
        // The answer must be positive zero exactly; comparing bits would reject -0.0 as well.
        EXPECT_EQ(floatBits(plugin->getParameter(index)), floatBits(0.0f)) << index;
        for (vst2::VstInt32 opcode : {vst2::effGetParamName, vst2::effGetParamLabel, vst2::effGetParamDisplay})
        {
            char buffer[16];
            std::memset(buffer, 'x', sizeof buffer);
            plugin->dispatch(opcode, index, 0, buffer);
            // The buffer holds no terminator, so it is compared over its full size and not read as
            // a C string. Even a single zero written by a refused request would show.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'x'))
                << "opcode " << opcode << " index " << index << " left the text untouched";
        }
        EXPECT_EQ(plugin->dispatch(vst2::effCanBeAutomated, index), 0) << index;
    }
    // After all the refused writes of 0.1 the five real parameters must still hold their defaults,
    // so no bad index was wrapped or clamped onto a valid one.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(floatBits(plugin->getParameter(i)), floatBits(parameterDefaults[i])) << i;
}

TEST(BadInput, NullPointersAreHarmless)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // Index 0 is valid for the parameter texts, so the null pointer is the only reason for these
    // requests to be refused.
    for (vst2::VstInt32 opcode :
         {vst2::effGetProgramName, vst2::effSetProgramName, vst2::effGetParamLabel, vst2::effGetParamDisplay,
          vst2::effGetParamName, vst2::effGetEffectName, vst2::effGetVendorString, vst2::effGetProductString,
          vst2::effGetChunk, vst2::effString2Parameter, vst2::effGetProgramNameIndexed, vst2::effEditGetRect})
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
    EXPECT_EQ(plugin->dispatch(vst2::effCanDo, 0, 0, nullptr), -1);
    // The size is that of a full chunk, so only a check of the pointer can prevent the read.
    EXPECT_EQ(plugin->dispatch(vst2::effSetChunk, 0, 20, nullptr), 0);
    EXPECT_EQ(plugin->programName(), "Default");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(floatBits(plugin->getParameter(i)), floatBits(parameterDefaults[i])) << i;
}

TEST(BadInput, SetParameterBringsValuesIntoRange)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int index;
        float value;
        float stored;
    };
    // Values below 0 become 0 and values above 1 become 1, infinities included, while NaN selects
    // the default of that parameter. The order matters for index 4: -inf first stores 0, so the
    // NaN after it shows that the default is restored and the previous value is not simply kept.
    const Case cases[] = {
        {0, -0.5f, 0.0f}, {1, 1.5f, 1.0f}, {2, nan, parameterDefaults[2]}, {3, inf, 1.0f}, {4, -inf, 0.0f},
        {0, 0.3f, 0.3f},  {1, 1.0f, 1.0f}, {4, nan, parameterDefaults[4]}};
    for (const Case& c : cases)
    {
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(floatBits(plugin->getParameter(c.index)), floatBits(c.stored))
            << "index " << c.index << " value " << c.value;
    }
}

// ---------------------------------------------------------------------------
// The state chunk

std::vector<std::uint8_t> chunkOf(const float (&values)[5], std::size_t extraBytes = 0)
{
    // Five floats of four bytes make the 20 bytes of a state, copied in the byte order of the
    // machine. Extra bytes get a filler behind the values. Taking the array by reference to
    // exactly five floats turns a wrong length into a compile error.
    std::vector<std::uint8_t> bytes(20 + extraBytes, 0xEE);
    std::memcpy(bytes.data(), values, 20);
    return bytes;
}

// Comparing bits instead of values keeps the check exact: -0.0 does not pass for 0.0, and a NaN
// that was stored unchanged cannot hide behind float comparison rules.
void expectParameters(const Plugin& plugin, const float (&expected)[5], const char* what)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(floatBits(plugin.getParameter(i)), floatBits(expected[i])) << what << ": parameter " << i;
}

TEST(Chunk, DefaultBytesForBankAndProgram)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // The bytes are written out and not built with chunkOf, so this test pins the saved format
    // itself, both the byte order and the order of the values. Index 0 asks for the bank and 1 for
    // the program; both give the same bytes.
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00,
                                                0x80, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F};
    for (vst2::VstInt32 index : {0, 1})
    {
        void* data = nullptr;
        // The return value is the size and the pointer comes back through data. The test copies
        // the bytes and never frees them.
        EXPECT_EQ(plugin->dispatch(vst2::effGetChunk, index, 0, &data), 20);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + 20),
                  expected);
    }
}

TEST(Chunk, ClampsRoundTripsAndIgnoresExtraBytes)
{
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // The first two values lie on either side of the range and the last two sit exactly on its
    // ends, which must pass unchanged.
    const float raw[5] = {-0.25f, 1.5f, 0.3f, 0.0f, 1.0f};
    const float clamped[5] = {0.0f, 1.0f, 0.3f, 0.0f, 1.0f};
    auto bytes = chunkOf(raw);
    // 0 is the answer even when the chunk was taken, so success can be seen only in the
    // parameters.
    EXPECT_EQ(plugin->setChunk(bytes.data(), bytes.size()), 0);
    expectParameters(*plugin, clamped, "clamped");
    // The chunk given back holds the values as stored after clamping, not the bytes that were
    // received.
    EXPECT_EQ(plugin->getChunk(), chunkOf(clamped));

    void* first = nullptr;
    plugin->dispatch(vst2::effGetChunk, 0, 0, &first);
    // The first answer is copied before the second request, because the pointer leads into memory
    // the test does not own and the next request may reuse it.
    const std::vector<std::uint8_t> firstBytes(static_cast<std::uint8_t*>(first),
                                               static_cast<std::uint8_t*>(first) + 20);
    EXPECT_EQ(plugin->getChunk(true), firstBytes) << "two chunks in a row are identical";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN of either sign turns into the default. Parameters 0 and 2 held 0.0 and 0.3 from the
    // previous chunk, both different from their defaults, so a NaN that merely left the old value
    // in place would be noticed.
    const float withNan[5] = {nan, 0.125f, -nan, 0.875f, 0.5f};
    const float restored[5] = {parameterDefaults[0], 0.125f, parameterDefaults[2], 0.875f, 0.5f};
    // The chunk is 32 bytes long; the 12 filler bytes behind the five values must have no effect.
    auto longer = chunkOf(withNan, 12);
    EXPECT_EQ(plugin->setChunk(longer.data(), longer.size(), true), 0);
    expectParameters(*plugin, restored, "NaN in a longer chunk");
}

TEST(Chunk, ShortChunksTakeOnlyTheWholeValuesThatFit)
{
    // The start values differ from the defaults and from the incoming ones in each position, so
    // the result tells whether a value was taken, kept or reset.
    const float start[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
    const float incoming[5] = {0.9f, 0.8f, 0.7f, 0.65f, 0.55f};
    for (std::size_t size :
         {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{7}, std::size_t{15}, std::size_t{19}})
    {
        auto plugin = loadPlugin();
        ASSERT_TRUE(plugin);
        auto startBytes = chunkOf(start);
        plugin->setChunk(startBytes.data(), 20);
        // Exactly `size` bytes on the heap, so a read beyond them is caught
        // by the address sanitizer.
        auto data = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
        // For size 0 nothing is copied, but one byte has been allocated, so the plug-in still gets
        // a valid pointer and it is the size alone that is tested.
        std::memcpy(data.get(), incoming, size);
        EXPECT_EQ(plugin->setChunk(data.get(), size), 0);
        float expected[5];
        // Value i is taken only if all its four bytes fit: 3 bytes give none, 7 bytes give the
        // first value, 15 bytes give three because the fourth would need 16, and 19 bytes give
        // four. A partly delivered value keeps what was there.
        for (std::size_t i = 0; i < 5; ++i) expected[i] = (i + 1) * 4 <= size ? incoming[i] : start[i];
        expectParameters(*plugin, expected, ("chunk of " + std::to_string(size) + " bytes").c_str());
    }
}

// ---------------------------------------------------------------------------
// Processing, compared with the engine in this program

// An instance created right after srand(k), and the seeds it drew.
std::unique_ptr<Plugin> loadSeeded(unsigned k, Seeds& seeds, const LoadOptions& options = {})
{
    return cindervault::testsupport::createSeeded(k, seeds, [&] { return loadPlugin(options); });
}

// The stream the processing tests feed, silent for every third stretch of
// 1500 frames.
double streamSample(std::uint64_t frame, int channel)
{
    return cindervault::testsupport::streamSample(frame, channel, 1500);
}

// Selects the entry as well as the buffer type: single runs processReplacing on floats, dual runs
// processDoubleReplacing on doubles, and the reference engine is called with the same type.
enum class Precision
{
    single,
    dual
};

// One step of a scenario. The lists below fill it by position, so new fields belong at the end;
// {S, 2048, 0.0f, false, false, 2, 0.05f} sets parameter 2 to 0.05 and then runs 2048
// single-precision frames. The changes are applied in the order rate, suspend and resume,
// parameter, and they stay in force for later blocks.
struct Block
{
    Precision precision;
    // May be zero or negative; such a block must write nothing and leave the engine state as it
    // was.
    std::int32_t frames;
    float sampleRate = 0.0f;    // set before the block when non-zero
    bool inPlace = false;       // the plug-in gets its output buffers as input
    bool suspendResume = false; // switched off and on before the block
    int parameter = -1;         // set before the block when >= 0
    float value = 0.0f;
};

// Blocks run one after another on a single instance, so each starts from the state the previous
// ones left. The start values are set before the first block.
struct Scenario
{
    const char* name;
    std::vector<Block> blocks;
    float start[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
};

// Runs the blocks through the plug-in and through the in-process engine and
// compares every output sample bit for bit.
void runScenario(const Scenario& scenario, unsigned seedIndex, const LoadOptions& options = {})
{
    SCOPED_TRACE(scenario.name);
    Seeds seeds{};
    auto plugin = loadSeeded(seedIndex, seeds, options);
    ASSERT_TRUE(plugin);
    // The reference must begin with the seeds the instance drew, or the noise in the two outputs
    // would differ from the first sample on. From here both sides have to see the same blocks in
    // the same order.
    auto reference = referenceEngine(seeds);
    float parameters[5];
    for (int i = 0; i < 5; ++i)
    {
        // The local copy feeds the reference. Scenario values should stay within 0..1, since the
        // plug-in clamps what it stores while this copy keeps the raw number.
        parameters[i] = scenario.start[i];
        plugin->setParameter(i, parameters[i]);
    }
    // 4096 is the longest block any scenario uses; a longer one would exceed what the plug-in has
    // been told to expect.
    plugin->setBlockSize(4096);
    plugin->resume();
    // The plug-in is not told this rate, so scenarios without a rate change also check that it
    // assumes 44100 by itself.
    double sampleRate = 44100.0; // until the host sets one

    std::uint64_t frame = 0;
    int blockNumber = 0;
    for (const Block& block : scenario.blocks)
    {
        SCOPED_TRACE("block " + std::to_string(blockNumber++));
        if (block.sampleRate != 0.0f)
        {
            plugin->setSampleRate(block.sampleRate);
            sampleRate = static_cast<double>(block.sampleRate);
        }
        if (block.suspendResume)
        {
            // The reference gets no counterpart to this. The outputs can match afterwards only if
            // suspend and resume leave the engine state and the noise untouched.
            plugin->suspend();
            plugin->resume();
        }
        if (block.parameter >= 0)
        {
            plugin->setParameter(block.parameter, block.value);
            parameters[block.parameter] = block.value;
        }
        // A negative count becomes 0 for the buffer sizes only; both processing calls still
        // receive the original number.
        const std::size_t n = block.frames > 0 ? static_cast<std::size_t>(block.frames) : 0;
        // Outputs start as a sentinel: a block of no frames must leave them.
        if (block.precision == Precision::single)
        {
            // Outputs have one element more than the block. It catches a write one frame too far,
            // and it gives even an empty block a valid pointer and something to check.
            std::vector<float> inL(n), inR(n), outL(n + 1, -3.0f), outR(n + 1, -3.0f);
            for (std::size_t i = 0; i < n; ++i)
            {
                inL[i] = static_cast<float>(streamSample(frame + i, 0));
                inR[i] = static_cast<float>(streamSample(frame + i, 1));
            }
            std::vector<float> refL(n + 1, -3.0f), refR(n + 1, -3.0f);
            // The reference keeps input and output apart even when the plug-in works in place, so
            // a match shows that the plug-in does not read samples it has already overwritten.
            cindervault::processBlock(*reference, sampleRate, parameters, inL.data(), inR.data(), refL.data(),
                                      refR.data(), block.frames);
            // Only n samples are copied, which leaves the extra element at its sentinel.
            if (block.inPlace)
            {
                std::copy(inL.begin(), inL.end(), outL.begin());
                std::copy(inR.begin(), inR.end(), outR.begin());
            }
            float* inputs[2] = {block.inPlace ? outL.data() : inL.data(), block.inPlace ? outR.data() : inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            plugin->processReplacing(inputs, outputs, block.frames);
            // Running up to and including n compares the extra element too, so it must still be -3
            // on both sides.
            for (std::size_t i = 0; i <= n; ++i)
            {
                ASSERT_EQ(floatBits(outL[i]), floatBits(refL[i])) << "left frame " << frame + i;
                ASSERT_EQ(floatBits(outR[i]), floatBits(refR[i])) << "right frame " << frame + i;
            }
        }
        else
        {
            // Same steps as the float branch, but the stream goes in unrounded, so the input
            // carries more digits than a float can hold.
            std::vector<double> inL(n), inR(n), outL(n + 1, -3.0), outR(n + 1, -3.0);
            for (std::size_t i = 0; i < n; ++i)
            {
                inL[i] = streamSample(frame + i, 0);
                inR[i] = streamSample(frame + i, 1);
            }
            std::vector<double> refL(n + 1, -3.0), refR(n + 1, -3.0);
            cindervault::processBlock(*reference, sampleRate, parameters, inL.data(), inR.data(), refL.data(),
                                      refR.data(), block.frames);
            if (block.inPlace)
            {
                std::copy(inL.begin(), inL.end(), outL.begin());
                std::copy(inR.begin(), inR.end(), outR.begin());
            }
            double* inputs[2] = {block.inPlace ? outL.data() : inL.data(), block.inPlace ? outR.data() : inR.data()};
            double* outputs[2] = {outL.data(), outR.data()};
            plugin->processDoubleReplacing(inputs, outputs, block.frames);
            for (std::size_t i = 0; i <= n; ++i)
            {
                ASSERT_EQ(doubleBits(outL[i]), doubleBits(refL[i])) << "left frame " << frame + i;
                ASSERT_EQ(doubleBits(outR[i]), doubleBits(refR[i])) << "right frame " << frame + i;
            }
        }
        // Advancing by n and not by block.frames keeps the stream in place for empty and negative
        // blocks; the next block continues where the last real one ended.
        frame += n;
    }
}

TEST(Processing, MatchesTheEngineBitForBit)
{
    const Precision S = Precision::single;
    const Precision D = Precision::dual;
    std::vector<Scenario> scenarios;
    scenarios.push_back({"single precision at the default rate", {{S, 4096}, {S, 4096}, {S, 1}, {S, 3000}}});
    scenarios.push_back({"double precision", {{D, 4096}, {D, 4096}, {D, 1}, {D, 3000}}});
    // The zero and negative blocks sit between real ones, so any state they disturbed would show
    // in the 777 frames that follow.
    scenarios.push_back({"alternating precisions, empty blocks change nothing",
                         {{S, 2048}, {D, 1024}, {S, 0}, {D, 0}, {S, -5}, {D, 777}, {S, 1}, {D, 1}, {S, 4096}}});
    scenarios.push_back({"in-place buffers", {{S, 2048, 0.0f, true}, {D, 2048, 0.0f, true}, {S, 3000, 0.0f, true}}});
    scenarios.push_back({"sample-rate changes between blocks",
                         {{S, 2048, 48000.0f}, {D, 2048, 96000.0f}, {S, 2048, 22050.0f}, {S, 2048, 192000.0f}}});
    scenarios.push_back({"the tail continues across suspend and resume",
                         {{S, 3000}, {S, 2048, 0.0f, false, true}, {D, 2048, 0.0f, false, true}}});
    // Each change falls on a block boundary and stays for the blocks after it. Parameter 3 moves
    // three times, to 0.9, 0.37 and 0.13, while the engine still holds sound from the earlier
    // settings.
    Scenario parameterChanges{"parameter changes between blocks",
                              {{S, 2048},
                               {S, 2048, 0.0f, false, false, 2, 0.05f},
                               {D, 2048, 0.0f, false, false, 3, 0.9f},
                               {S, 2048, 0.0f, false, false, 3, 0.37f},
                               {D, 2048, 0.0f, false, false, 3, 0.13f},
                               {S, 2048, 0.0f, false, false, 1, 0.1f},
                               {D, 2048, 0.0f, false, false, 0, 1.0f},
                               {S, 4096, 0.0f, false, false, 4, 1.0f}}};
    scenarios.push_back(parameterChanges);
    Scenario longCycles{"long cycles and a dark tail", {{S, 4096}, {D, 4096}, {S, 4096}}};
    const float dark[5] = {0.95f, 0.2f, 0.0f, 0.71f, 0.8f};
    // Replaces the default start values, so this scenario runs with the dark set from its first
    // block.
    std::copy(dark, dark + 5, longCycles.start);
    scenarios.push_back(longCycles);

    unsigned seedIndex = 11;
    // The eight scenarios use the seeds 11 to 18 in order. Inserting one in the middle shifts the
    // seeds of those behind it.
    for (const Scenario& scenario : scenarios) runScenario(scenario, seedIndex++);
}

// The double entry stores the mix as computed; the single entry adds a dither
// far below a float step and rounds. Both advance the noise states alike, so
// two instances with the same seeds continue identically after one block in
// each precision.
TEST(Processing, SingleAndDoubleDifferOnlyByTheRoundingAndContinueAlike)
{
    constexpr std::int32_t frames = 4096;
    Seeds seedsA{}, seedsB{};
    auto a = loadSeeded(7, seedsA);
    auto b = loadSeeded(7, seedsB);
    ASSERT_TRUE(a && b);
    // Equal seeds are the precondition for everything below; without them the two instances would
    // differ by their noise.
    ASSERT_EQ(seedsA.left, seedsB.left);

    std::vector<float> inLf(frames), inRf(frames), outLf(frames), outRf(frames);
    std::vector<double> inLd(frames), inRd(frames), outLd(frames), outRd(frames);
    for (std::int32_t i = 0; i < frames; ++i)
    {
        inLf[static_cast<std::size_t>(i)] = static_cast<float>(streamSample(static_cast<std::uint64_t>(i), 0));
        inRf[static_cast<std::size_t>(i)] = static_cast<float>(streamSample(static_cast<std::uint64_t>(i), 1));
        // The double input is widened from the float input and not taken from the stream again.
        // Both instances therefore process numerically equal samples, and the outputs can differ
        // only in how they are stored.
        inLd[static_cast<std::size_t>(i)] = static_cast<double>(inLf[static_cast<std::size_t>(i)]);
        inRd[static_cast<std::size_t>(i)] = static_cast<double>(inRf[static_cast<std::size_t>(i)]);
    }
    float* fin[2] = {inLf.data(), inRf.data()};
    float* fout[2] = {outLf.data(), outRf.data()};
    double* din[2] = {inLd.data(), inRd.data()};
    double* dout[2] = {outLd.data(), outRd.data()};
    a->processReplacing(fin, fout, frames);
    b->processDoubleReplacing(din, dout, frames);

    int notFloats = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double mix = ch == 0 ? outLd[i] : outRd[i];
            const float single = ch == 0 ? outLf[i] : outRf[i];
            const float rounded = static_cast<float>(mix);
            // Counts mixes that a float cannot hold, such as 0.1 as a double. Over two channels
            // there are 8192 samples, and more than 4096 of them must be of this kind, which a
            // double entry that rounded through float would fail.
            if (static_cast<double>(rounded) != mix) ++notFloats;
            // The dither may tip the rounding of a near-tie to the other neighbour.
            EXPECT_TRUE(single == rounded || single == std::nextafter(rounded, 1.0f) ||
                        single == std::nextafter(rounded, -1.0f))
                << "frame " << i << " channel " << ch;
        }
    }
    EXPECT_GT(notFloats, frames) << "the double entry stores the unrounded mix";

    // Identical continuation: same network, same noise states.
    a->processDoubleReplacing(din, dout, frames);
    // Both instances write into the same output buffers, so the first result is copied before the
    // second call replaces it.
    std::vector<double> againL(outLd), againR(outRd);
    b->processDoubleReplacing(din, dout, frames);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
    {
        ASSERT_EQ(doubleBits(againL[i]), doubleBits(outLd[i])) << "left frame " << i;
        ASSERT_EQ(doubleBits(againR[i]), doubleBits(outRd[i])) << "right frame " << i;
    }
}

// ---------------------------------------------------------------------------
// The library entry

vst2::VstIntPtr VST_CALL tooOldHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*,
                                    float)
{
    // Only the version is answered with 0 and everything else with 1, so a refusal can come from
    // the version alone.
    return opcode == vst2::audioMasterVersion ? 0 : 1;
}

TEST(Entry, BothNamesGiveTheSameEffect)
{
    LoadOptions viaMain;
    viaMain.entryName = "main";
    auto plugin = loadPlugin(viaMain);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->entryName(), "main");
    EXPECT_EQ(plugin->uniqueID(), 0x63766C74);
    EXPECT_EQ(plugin->flags(), 0x1030);
    EXPECT_EQ(plugin->effectName(), "Cindervault");
    plugin.reset();
    const Precision S = Precision::single;
    const Precision D = Precision::dual;
    // Running both precisions through this entry checks the sound as well as the identity; the
    // options reach the load inside runScenario.
    runScenario({"entered through main", {{S, 2048}, {D, 2048}}}, 5, viaMain);
}

TEST(Entry, AHostAnsweringVersionZeroGetsNoEffect)
{
    LoadOptions ownCallback;
    ownCallback.hostCallback = &tooOldHost;
    LoadOptions versionAnswer;
    versionAnswer.versionAnswer = 0;
    // The version 0 is given in two ways: by a callback that replaces the host's own, and by the
    // host's own callback told to answer 0.
    for (const LoadOptions& options : {ownCallback, versionAnswer})
    {
        std::string error;
        EXPECT_EQ(Plugin::load(pluginPath(), error, options), nullptr);
        // The message is checked too, because a library that could not be found or opened would
        // also give a null pointer.
        EXPECT_NE(error.find("returned no effect"), std::string::npos) << error;
    }
    EXPECT_TRUE(loadPlugin()) << "a later load answers 2400 again";
}

TEST(Entry, InstancesAreIndependent)
{
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_TRUE(first && second);
    first->setParameter(0, 0.9f);
    first->setProgramName("First");
    // Parameters and program name must belong to the instance. State shared through a static
    // variable would show here as 0.9 or as First.
    EXPECT_EQ(floatBits(second->getParameter(0)), floatBits(0.5f));
    EXPECT_EQ(second->programName(), "Default");
}

#if defined(_WIN32) && !defined(_WIN64)
// ---------------------------------------------------------------------------
// A 32-bit Windows host may call with the stack aligned to 4 bytes only. This
// calls a cdecl function of up to six word arguments with the stack pointer
// `misalignment` bytes below a 16-byte boundary at the call.

extern "C" std::uintptr_t cvCallMisaligned(const void* function, std::uintptr_t a1, std::uintptr_t a2,
                                           std::uintptr_t a3, std::uintptr_t a4, std::uintptr_t a5, std::uintptr_t a6,
                                           std::uintptr_t misalignment);
// The stack pointer is rounded down to 16, lowered by 32 bytes for the six words, and lowered
// again by the misalignment; with 4 it ends 12 bytes above a 16-byte boundary. The arguments are
// then copied upwards from it. Restoring it from ebp afterwards undoes any of these offsets, and
// the callee's eax passes through as the result. The leading underscore is how 32-bit Windows
// spells C names.
asm(".text\n"
    ".globl _cvCallMisaligned\n"
    "_cvCallMisaligned:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    andl $-16, %esp\n"
    "    subl $32, %esp\n"
    "    subl 36(%ebp), %esp\n"
    "    movl 12(%ebp), %edx\n"
    "    movl %edx, 0(%esp)\n"
    "    movl 16(%ebp), %edx\n"
    "    movl %edx, 4(%esp)\n"
    "    movl 20(%ebp), %edx\n"
    "    movl %edx, 8(%esp)\n"
    "    movl 24(%ebp), %edx\n"
    "    movl %edx, 12(%esp)\n"
    "    movl 28(%ebp), %edx\n"
    "    movl %edx, 16(%esp)\n"
    "    movl 32(%ebp), %edx\n"
    "    movl %edx, 20(%esp)\n"
    "    movl 8(%ebp), %eax\n"
    "    call *%eax\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");

std::uintptr_t word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A float argument travels on the stack as its four bytes, so its bit pattern is passed. A numeric
// conversion would turn 0.37 into 0.
std::uintptr_t word(float f) { return floatBits(f); }

// Copies the bytes of a function pointer into an object pointer, a conversion standard C++ does
// not guarantee as a cast. It relies on both having the same size, as they do on this platform.
template <typename Function> const void* code(Function f)
{
    const void* p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

TEST(StackAlignment, EntriesCalledWithAFourByteAlignedStackGiveTheSameResults)
{
    constexpr std::int32_t frames = 2048;
    // These are all the offsets from a 16-byte boundary that a stack aligned to 4 bytes can have.
    for (std::uintptr_t misalignment : {4u, 8u, 12u})
    {
        SCOPED_TRACE("stack " + std::to_string(misalignment) + " bytes off");
        Seeds seedsA{}, seedsB{};
        auto aligned = loadSeeded(3, seedsA);
        auto misaligned = loadSeeded(3, seedsB);
        ASSERT_TRUE(aligned && misaligned);
        vst2::AEffect* e = misaligned->effect();

        aligned->setParameter(3, 0.37f);
        // Unused trailing words are passed as 0. In a cdecl call the caller removes the arguments,
        // so a function that takes fewer simply ignores them.
        cvCallMisaligned(code(e->setParameter), word(e), 3, word(0.37f), 0, 0, 0, misalignment);
        aligned->setSampleRate(48000.0f);
        // The dispatcher takes the record, opcode, index, value, pointer and float in that order,
        // so the rate has to be the sixth word.
        cvCallMisaligned(code(e->dispatcher), word(e), vst2::effSetSampleRate, 0, 0, 0, word(48000.0f), misalignment);

        char text[16] = {};
        cvCallMisaligned(code(e->dispatcher), word(e), vst2::effGetParamDisplay, 3, 0, word(text), 0, misalignment);
        EXPECT_EQ(std::string(text), aligned->parameterDisplay(3));

        // Each vector holds the left channel in its first half and the right in its second, so one
        // loop over its size compares both channels.
        std::vector<float> inL(frames), inR(frames), outA(2 * frames), outB(2 * frames);
        std::vector<double> dinL(frames), dinR(frames), doutA(2 * frames), doutB(2 * frames);
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
        {
            dinL[i] = streamSample(i, 0);
            dinR[i] = streamSample(i, 1);
            inL[i] = static_cast<float>(dinL[i]);
            inR[i] = static_cast<float>(dinR[i]);
        }
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputsA[2] = {outA.data(), outA.data() + frames};
        float* outputsB[2] = {outB.data(), outB.data() + frames};
        double* dinputs[2] = {dinL.data(), dinR.data()};
        double* doutputsA[2] = {doutA.data(), doutA.data() + frames};
        double* doutputsB[2] = {doutB.data(), doutB.data() + frames};
        // Both instances get the same calls in the same order. The double block continues from the
        // state the float block left, so skipping or swapping a call on one side would break the
        // comparison.
        aligned->processReplacing(inputs, outputsA, frames);
        cvCallMisaligned(code(e->processReplacing), word(e), word(inputs), word(outputsB), frames, 0, 0, misalignment);
        aligned->processDoubleReplacing(dinputs, doutputsA, frames);
        cvCallMisaligned(code(e->processDoubleReplacing), word(e), word(dinputs), word(doutputsB), frames, 0, 0,
                         misalignment);
        for (std::size_t i = 0; i < outA.size(); ++i)
        {
            ASSERT_EQ(floatBits(outA[i]), floatBits(outB[i])) << "single sample " << i;
            ASSERT_EQ(doubleBits(doutA[i]), doubleBits(doutB[i])) << "double sample " << i;
        }
    }
}
#endif

// ---------------------------------------------------------------------------
// The engine of this build against a golden rendering of the native engine,
// with the seeds written into the record: CINDERVAULT_GOLDEN_WRITE names the
// file the native run writes, CINDERVAULT_GOLDEN_READ the file a cross-built
// run compares with.

std::vector<std::uint64_t> goldenRendering()
{
    constexpr std::int32_t frames = 6000;
    auto state = std::make_unique<EngineState>();
    cindervault::resetEngineState(*state);
    // Written after the reset so that it cannot replace them. Constants are used because rand()
    // gives different sequences in different C libraries, and the rendering has to match across
    // platforms.
    state->noiseStateL = 0xF00DFACEu;
    state->noiseStateR = 0x8BADF00Du;
    std::vector<std::uint64_t> words;
    const float parameterSets[3][5] = {
        {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, {0.97f, 0.31f, 0.43f, 0.66f, 0.9f}, {0.2f, 1.0f, 0.07f, 0.05f, 1.0f}};
    std::uint64_t frame = 0;
    // The state is not reset between the sets, so each one also renders what the earlier sets left
    // in the engine.
    for (const auto& parameters : parameterSets)
    {
        std::vector<float> inLf(frames), inRf(frames), outLf(frames), outRf(frames);
        std::vector<double> inLd(frames), inRd(frames), outLd(frames), outRd(frames);
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
        {
            inLd[i] = streamSample(frame + i, 0);
            inRd[i] = streamSample(frame + i, 1);
            inLf[i] = static_cast<float>(inLd[i]);
            inRf[i] = static_cast<float>(inRd[i]);
        }
        cindervault::processBlock(*state, 48000.0, parameters, inLf.data(), inRf.data(), outLf.data(), outRf.data(),
                                  frames);
        // The second call gets the same stretch of the stream as the first, at another rate and in
        // double precision, and goes on from the state the first call left. The frame position
        // moves on only once per set.
        cindervault::processBlock(*state, 44100.0, parameters, inLd.data(), inRd.data(), outLd.data(), outRd.data(),
                                  frames);
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
        {
            // Four words per frame, with the float bits widened to 64. Three sets of 6000 frames
            // plus the two noise states make 72002 words. Changing this order or any length makes
            // existing golden files useless.
            words.push_back(floatBits(outLf[i]));
            words.push_back(floatBits(outRf[i]));
            words.push_back(doubleBits(outLd[i]));
            words.push_back(doubleBits(outRd[i]));
        }
        frame += static_cast<std::uint64_t>(frames);
    }
    // The final noise states are part of the rendering, so a generator that went out of step shows
    // even if the samples happen to agree.
    words.push_back(state->noiseStateL);
    words.push_back(state->noiseStateR);
    return words;
}

TEST(Golden, EngineMatchesTheNativeRendering)
{
    const char* writePath = std::getenv("CINDERVAULT_GOLDEN_WRITE");
    const char* readPath = std::getenv("CINDERVAULT_GOLDEN_READ");
    if (writePath == nullptr && readPath == nullptr) GTEST_SKIP() << "no golden file named";
    const std::vector<std::uint64_t> words = goldenRendering();
    // Writing takes precedence: with both variables set the file is written and nothing is
    // compared.
    if (writePath != nullptr)
    {
        std::FILE* file = std::fopen(writePath, "wb");
        ASSERT_NE(file, nullptr) << writePath;
        // The words are stored raw in the byte order of the machine, so the run that reads the
        // file must use the same order.
        EXPECT_EQ(std::fwrite(words.data(), sizeof(std::uint64_t), words.size(), file), words.size());
        std::fclose(file);
        return;
    }
    std::FILE* file = std::fopen(readPath, "rb");
    ASSERT_NE(file, nullptr) << readPath;
    // One element more than needed lets a file that is too long be noticed: it yields a count
    // above words.size(), while a buffer of the exact size would hide the surplus.
    std::vector<std::uint64_t> golden(words.size() + 1);
    const std::size_t count = std::fread(golden.data(), sizeof(std::uint64_t), golden.size(), file);
    std::fclose(file);
    ASSERT_EQ(count, words.size()) << "golden file size";
    std::size_t mismatches = 0, first = 0;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] != golden[i] && mismatches++ == 0) first = i;
    EXPECT_EQ(mismatches, 0u) << "first mismatch at word " << first << " of " << words.size();
}

} // namespace
