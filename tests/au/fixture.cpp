/*
 * Loads the unit's module, opens units through its entry and computes the engine output they are
 * compared with. SetUp opens and connects a unit but leaves it uninitialized, so a test can still
 * set its rate; initializeWithSeed and render follow in that order. engineOutput takes the same
 * seed and runs the engine directly, and sameBits compares the two signals. The std::srand
 * sequence is shared by the whole process, so the seed has to be set right before the reset or
 * initialization meant to use it.
 */
#include "fixture.h"

#include "tests/support/hostTest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace cindervault::autest
{

ComponentRoutine componentEntry()
{
    // The static makes the first call load the module and later calls reuse it. After a failed
    // load each call records a failure and returns null, which SetUp turns into a fatal one.
    static const auhost::ComponentModule module(CINDERVAULT_AU_MODULE, "CindervaultEntry");
    if (module.entry() == nullptr) ADD_FAILURE() << "cannot load " << CINDERVAULT_AU_MODULE << ": " << module.error();
    return module.entry();
}

StereoSignal testSignal(std::size_t frames)
{
    StereoSignal signal{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    std::uint32_t noise = 0x12345678u;
    const std::size_t noisy = frames / 4;
    for (std::size_t i = 0; i < noisy; ++i)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // A 32-bit signed value reaches about 2.147e9 in size, so the noise stays within about
        // 0.43 on the left and half that, inverted, on the right.
        const float value = static_cast<float>(static_cast<std::int32_t>(noise)) * 2.0e-10f;
        signal.left[i] = value;
        signal.right[i] = -0.5f * value;
    }
    if (frames > 0)
    {
        signal.left[0] = 0.9f;
        signal.right[0] = -0.7f;
    }
    return signal;
}

StereoSignal constantSignal(std::size_t frames, float value)
{
    return StereoSignal{std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

StereoSignal engineOutput(const StereoSignal& input, double sampleRate, const Parameters& parameters, unsigned seed,
                          int resets)
{
    auto state = std::make_unique<EngineState>();
    std::srand(seed);
    // The resets follow srand, so their number decides how far the random sequence has moved on
    // before processing starts.
    for (int i = 0; i < resets; ++i) resetEngineState(*state);
    StereoSignal output = constantSignal(input.frames(), 0.0f);
    processBlock(*state, sampleRate, parameters, input.left.data(), input.right.data(), output.left.data(),
                 output.right.data(), static_cast<std::int32_t>(input.frames()), Arithmetic::singlePrecisionExtended);
    return output;
}

::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual)
{
    if (expected.frames() != actual.frames() || actual.right.size() != actual.left.size())
        return ::testing::AssertionFailure() << "expected " << expected.frames() << " frames, got " << actual.frames();
    const std::vector<float>* channels[2][2] = {{&expected.left, &actual.left}, {&expected.right, &actual.right}};
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& want = *channels[c][0];
        const std::vector<float>& got = *channels[c][1];
        for (std::size_t i = 0; i < want.size(); ++i)
        {
            if (testsupport::floatBits(want[i]) != testsupport::floatBits(got[i]))
            {
                std::ostringstream message;
                // Nine significant digits are enough to tell any two different floats apart in the
                // message.
                message.precision(9);
                message << (c == 0 ? "left" : "right") << " frame " << i << ": expected " << want[i] << " (0x"
                        << std::hex << testsupport::floatBits(want[i]) << "), got " << std::dec << got[i] << " (0x"
                        << std::hex << testsupport::floatBits(got[i]) << ")";
                return ::testing::AssertionFailure() << message.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void AudioUnitTest::SetUp()
{
    const ComponentRoutine entry = componentEntry();
    ASSERT_NE(entry, nullptr);
    // Calling SetUp again replaces the unit, so a test can start each of its cases with fresh
    // state.
    unit = std::make_unique<auhost::AudioUnitInstance>(entry);
    openConnected(*unit);
}

void AudioUnitTest::openConnected(auhost::AudioUnitInstance& target)
{
    // A failed ASSERT returns from this function alone, so callers that must stop wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(target.open(), noErr);
    ASSERT_EQ(target.connectInput(), noErr);
}

void AudioUnitTest::initializeWithSeed(unsigned seed)
{
    std::srand(seed);
    ASSERT_EQ(unit->initialize(), noErr);
}

StereoSignal AudioUnitTest::render(const StereoSignal& input, std::size_t slice) { return render(*unit, input, slice); }

StereoSignal AudioUnitTest::render(auhost::AudioUnitInstance& target, const StereoSignal& input, std::size_t slice)
{
    StereoSignal output = constantSignal(input.frames(), 0.0f);
    for (std::size_t done = 0; done < input.frames();)
    {
        // The slice must be above 0, or done would not advance. With 4096 frames and a slice of
        // 700 there are five full calls and a last one of 596.
        const std::size_t frames = std::min(slice, input.frames() - done);
        const OSStatus result =
            target.renderStereo(input.left.data() + done, input.right.data() + done, output.left.data() + done,
                                output.right.data() + done, static_cast<UInt32>(frames));
        // ASSERT needs a function returning void, so a failed call is recorded here and rendering
        // goes on.
        EXPECT_EQ(result, noErr) << "render of frames " << done << ".." << done + frames;
        done += frames;
    }
    return output;
}

void AudioUnitTest::setParameters(const Parameters& parameters)
{
    for (int id = 0; id < parameterCount; ++id)
        ASSERT_EQ(unit->setParameter(static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0, parameters[id]),
                  noErr);
}

} // namespace cindervault::autest
