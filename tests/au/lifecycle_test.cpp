// Open, initialize, render, reset, bypass, uninitialize and close, all through
// the component entry; what refuses to run and when the engine is reset; how
// exceptions inside the component reach the host.
#include "fixture.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace cindervault::autest
{
namespace
{

// No test below sets a sample rate, so this has to be the rate a freshly opened unit runs at: each
// engineOutput call that predicts a unit's output is given it.
constexpr double defaultRate = 44100.0;
// The tests here leave the parameters alone, so these are the values the engine must be run with
// to predict a unit's output.
const Parameters defaults = {parameterDefaults[0], parameterDefaults[1], parameterDefaults[2], parameterDefaults[3],
                             parameterDefaults[4]};

// The C library generator's first value after srand(seed). A reset draws from
// that generator, so a test can tell whether one ran.
int firstDraw(unsigned seed)
{
    // The draw made here moves the generator on, so a caller has to seed it again before the
    // action it watches. If std::rand() then still gives this value, that action drew nothing.
    std::srand(seed);
    return std::rand();
}

OSStatus setBypass(auhost::AudioUnitInstance& unit, UInt32 on)
{
    return unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, on);
}

using Lifecycle = AudioUnitTest;

TEST_F(Lifecycle, RendersOnlyBetweenInitializeAndUninitialize)
{
    const StereoSignal input = testSignal(256);
    StereoSignal output = constantSignal(256, 0.0f);
    const auto renderOnce = [&]
    { return unit->renderStereo(input.left.data(), input.right.data(), output.left.data(), output.right.data(), 256); };

    EXPECT_EQ(renderOnce(), kAudioUnitErr_Uninitialized) << "before Initialize";
    EXPECT_EQ(unit->inputPulls(), 0) << "a refused render must not pull input";

    initializeWithSeed(11);
    EXPECT_EQ(renderOnce(), noErr);
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 11), output));

    ASSERT_EQ(unit->uninitialize(), noErr);
    EXPECT_EQ(renderOnce(), kAudioUnitErr_Uninitialized) << "after Uninitialize";

    // Initializing again starts the engine afresh.
    initializeWithSeed(12);
    // Seed 12 instead of 11, on top of the state the first render left: an engine kept over would
    // carry the wrong seeds and a tail, and the comparison would fail.
    EXPECT_EQ(renderOnce(), noErr);
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 12), output));

    EXPECT_EQ(unit->close(), noErr);
}

TEST_F(Lifecycle, InitializeTwiceDoesNotResetAgain)
{
    initializeWithSeed(3);
    // Initialize has already drawn from the generator; seeding with 40 makes the expected value
    // independent of how much it drew.
    const int expected = firstDraw(40);
    std::srand(40);
    EXPECT_EQ(unit->initialize(), noErr);
    EXPECT_EQ(std::rand(), expected) << "an initialized unit's Initialize must not reset the engine";
}

TEST_F(Lifecycle, HostResetStartsTheEngineAfresh)
{
    initializeWithSeed(5);
    render(testSignal(1024), 512); // leaves a tail in the engine

    // Seeded directly before the reset because the reset draws the noise seeds at that moment. The
    // srand inside engineOutput comes later and cannot change them.
    std::srand(21);
    ASSERT_EQ(unit->reset(kAudioUnitScope_Global, 0), noErr);
    const StereoSignal input = testSignal(1024);
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 21), render(input, 512)));

    // Any scope and element reset the whole engine.
    render(input, 512);
    std::srand(22);
    // A different seed and another scope: were the output scope ignored, the unit would go on with
    // the seeds from 21 and the tail of the render above.
    ASSERT_EQ(unit->reset(kAudioUnitScope_Output, 0), noErr);
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 22), render(input, 512)));
}

TEST_F(Lifecycle, SecondResetDiffersOnlyInTheNoiseSeeds)
{
    initializeWithSeed(5);
    const StereoSignal input = testSignal(2048);
    render(input, 512);

    std::srand(9);
    // The second reset continues the same random sequence, so it takes the values after those the
    // first one took. That is why engineOutput is asked for two resets after srand(9).
    ASSERT_EQ(unit->reset(), noErr);
    ASSERT_EQ(unit->reset(), noErr);
    const StereoSignal output = render(input, 512);
    // A pristine engine reset twice after srand(9) has the same seeds: equal
    // output means every other part of the state is the reset state.
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 9, 2), output));
    // One reset after srand(9) has other seeds, and the output shows them.
    EXPECT_FALSE(sameBits(engineOutput(input, defaultRate, defaults, 9, 1), output));
}

TEST_F(Lifecycle, BypassCopiesInputAndSwitchingItOffResets)
{
    initializeWithSeed(2);
    const StereoSignal input = testSignal(1024);
    render(input, 256);

    // Switching bypass on freezes the engine and passes the input through.
    const int untouched = firstDraw(31);
    std::srand(31);
    ASSERT_EQ(setBypass(*unit, 1), noErr);
    EXPECT_EQ(std::rand(), untouched) << "switching bypass on must not reset";
    // Starts at 0 so that a getProperty that succeeds without writing anything fails the check for
    // 1.
    UInt32 bypass = 0;
    ASSERT_EQ(unit->getProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(bypass, 1u);
    EXPECT_TRUE(sameBits(input, render(input, 256))) << "in place";
    // With in-place processing off, the bypass has to carry the samples from the host's input
    // arrays to its output arrays, so the copy is checked on both routes.
    ASSERT_EQ(unit->setProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    EXPECT_TRUE(sameBits(input, render(input, 256))) << "separate buffers";

    // Switching it off while initialized resets the engine.
    std::srand(32);
    // The engine still holds the tail from before the bypass, so only a reset here can make the
    // next render equal that of a fresh engine.
    ASSERT_EQ(setBypass(*unit, 0), noErr);
    EXPECT_TRUE(sameBits(engineOutput(input, defaultRate, defaults, 32), render(input, 256)));

    // Off again while already off, or off while uninitialized: no reset.
    const int untouchedWhileOff = firstDraw(33);
    std::srand(33);
    ASSERT_EQ(setBypass(*unit, 0), noErr);
    EXPECT_EQ(std::rand(), untouchedWhileOff) << "bypass was already off";
    // Bypass goes on before Uninitialize so that the later switch is a real change from on to off,
    // and the missing initialization is the one reason left for not resetting.
    ASSERT_EQ(setBypass(*unit, 1), noErr);
    ASSERT_EQ(unit->uninitialize(), noErr);
    const int untouchedUninitialized = firstDraw(34);
    std::srand(34);
    ASSERT_EQ(setBypass(*unit, 0), noErr);
    EXPECT_EQ(std::rand(), untouchedUninitialized) << "the unit was not initialized";
}

struct ChannelCase
{
    UInt32 inputs;
    UInt32 outputs;
};

// Takes its parameter through WithParamInterface because AudioUnitTest already derives from
// ::testing::Test, and TestWithParam would bring in a second copy of that base.
class ChannelRefusal : public AudioUnitTest, public ::testing::WithParamInterface<ChannelCase>
{
};

TEST_P(ChannelRefusal, InitializeFailsWithoutResettingTheEngine)
{
    const ChannelCase channels = GetParam();
    // Setting an unsupported channel count succeeds; the refusal comes from Initialize, which sees
    // both sides together.
    ASSERT_EQ(unit->setChannels(kAudioUnitScope_Input, channels.inputs), noErr);
    ASSERT_EQ(unit->setChannels(kAudioUnitScope_Output, channels.outputs), noErr);

    const int untouched = firstDraw(50);
    std::srand(50);
    EXPECT_EQ(unit->initialize(), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(std::rand(), untouched) << "a failed Initialize must not reset the engine";

    StereoSignal output = constantSignal(16, 0.0f);
    EXPECT_EQ(unit->renderStereo(output.left.data(), output.right.data(), output.left.data(), output.right.data(), 16),
              kAudioUnitErr_Uninitialized);

    // Back to stereo, the same unit initializes.
    ASSERT_EQ(unit->setChannels(kAudioUnitScope_Input, 2), noErr);
    ASSERT_EQ(unit->setChannels(kAudioUnitScope_Output, 2), noErr);
    EXPECT_EQ(unit->initialize(), noErr);
}

// Covers a wrong input alone (1 to 2 and 6 to 2), a wrong output alone (2 to 1), and mono on both
// sides, where the counts agree but still are not stereo.
INSTANTIATE_TEST_SUITE_P(NotStereo, ChannelRefusal,
                         ::testing::Values(ChannelCase{1, 2}, ChannelCase{2, 1}, ChannelCase{1, 1}, ChannelCase{6, 2}),
                         [](const ::testing::TestParamInfo<ChannelCase>& test) {
                             return std::to_string(test.param.inputs) + "in" + std::to_string(test.param.outputs) +
                                    "out";
                         });

TEST_F(Lifecycle, StatusesThrownInsideCallsReachTheHost)
{
    Float32 value = 0.0f;
    EXPECT_EQ(unit->getParameter(0, kAudioUnitScope_Global, 1, &value), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(unit->getParameter(0, 7, 0, &value), kAudioUnitErr_InvalidScope);
    // Ids run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(unit->getParameter(5, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(unit->setParameter(9, kAudioUnitScope_Global, 0, 0.5f), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(unit->getParameter(0, kAudioUnitScope_Global, 0, nullptr), paramErr);
    EXPECT_EQ(unit->canDo(kAudioUnitRenderSelect), 1);
    EXPECT_EQ(unit->canDo(kComponentVersionSelect), 1);
    EXPECT_EQ(unit->canDo(8), 0);
    ComponentCallBlock unknown = unit->block(8);
    EXPECT_EQ(unit->call(unknown), badComponentSelector);
}

TEST(ComponentEntry, OpensOnSeveralThreadsAtOnce)
{
    const ComponentRoutine entry = componentEntry();
    ASSERT_NE(entry, nullptr);
    constexpr int threadCount = 4;
    // Each thread writes only its own row, so no lock is needed, and the main thread reads the
    // rows after the joins.
    OSStatus results[threadCount][3] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [entry, &results, t]
            {
                auhost::AudioUnitInstance unit(entry);
                results[t][0] = unit.open();
                results[t][1] = unit.initialize();
                results[t][2] = unit.close();
            });
    // Must come before results is read and before the vector goes away: destroying a joinable
    // std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t)
        for (const OSStatus result : results[t]) EXPECT_EQ(result, noErr) << "thread " << t;
}

struct FaultCase
{
    const char* name;
    StandInFault fault;
    // What faultStatus is set to. The bad_alloc and throwOther cases put 0 here and expect a
    // status that does not come from it.
    OSStatus thrown;
    OSStatus expected;
};

// -2147450878 is 0x80008002. Narrowed to 16 bits it would become 0x8002, which is -32766, so that
// case fails wherever a status is squeezed through a short on its way out.
const FaultCase faultCases[] = {
    {"allocation failure", StandInFault::throwBadAlloc, 0, memFullErr},
    {"thrown OSStatus", StandInFault::throwStatus, -10875, -10875},
    {"thrown OSStatus beyond 16 bits", StandInFault::throwStatus, -2147450878, -2147450878},
    {"thrown OSErr", StandInFault::throwError, -192, -192},
    {"anything else", StandInFault::throwOther, 0, -1},
};

TEST(ComponentEntry, ExceptionsInsideOpenBecomeStatuses)
{
    const ComponentRoutine entry = componentEntry();
    ASSERT_NE(entry, nullptr);
    for (const FaultCase& c : faultCases)
    {
        SCOPED_TRACE(c.name);
        auhost::AudioUnitInstance unit(entry);
        // Handed to open because the fault has to be in place before the component is constructed;
        // the later open without it runs on the same host object.
        ComponentInstanceRecord faults;
        faults.faultOnConstruction = c.fault;
        faults.faultStatus = c.thrown;
        EXPECT_EQ(unit.open(faults), c.expected);
        EXPECT_FALSE(unit.isOpen()) << "a failed open must leave no storage";
        // The component-open mutex was released: the next open goes through.
        EXPECT_EQ(unit.open(), noErr);
        EXPECT_EQ(unit.close(), noErr);
    }
}

TEST(ComponentEntry, ExceptionsInsideCallsBecomeStatuses)
{
    const ComponentRoutine entry = componentEntry();
    ASSERT_NE(entry, nullptr);
    for (const FaultCase& c : faultCases)
    {
        SCOPED_TRACE(c.name);
        auhost::AudioUnitInstance unit(entry);
        ASSERT_EQ(unit.open(), noErr);
        // Set after a successful open, so that the component exists and the exception comes from a
        // call on it.
        unit.record().faultOnCall = c.fault;
        unit.record().faultStatus = c.thrown;
        Float32 value = 0.0f;
        EXPECT_EQ(unit.getParameter(0, kAudioUnitScope_Global, 0, &value), c.expected);
        EXPECT_EQ(unit.initialize(), c.expected);
        unit.record().faultOnCall = StandInFault::none;
        EXPECT_EQ(unit.initialize(), noErr) << "the unit survives the failed calls";
        EXPECT_EQ(unit.close(), noErr);
    }
}

} // namespace
} // namespace cindervault::autest
