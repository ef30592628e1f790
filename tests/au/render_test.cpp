// Rendering through the component entry gives exactly the engine's Audio Unit
// output: at several rates and settings, in slices of any length, in place or
// not, and with parameter values a host stored outside 0..1.
#include "fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace cindervault::autest
{
namespace
{

using Render = AudioUnitTest;

// One setting to render. The reference is computed in a single call, so the slice length also
// tests that the unit carries its state from one render call to the next.
struct RenderCase
{
    const char* name;
    double sampleRate;
    float parameters[parameterCount];
    std::size_t slice;
};

// Parameter values stand in id order: Regen, Position, DownRez, Distance, Dry/Wet. Over 4096
// frames, slices of 300 and 700 leave shorter last calls of 196 and 596 frames, and a slice of 1
// makes 4096 calls.
const RenderCase renderCases[] = {
    {"defaults at 44.1 kHz in 512-frame slices", 44100.0, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, 512},
    {"full Regen, Distance and wet at 96 kHz", 96000.0, {1.0f, 1.0f, 0.5f, 1.0f, 1.0f}, 300},
    {"long DownRez cycle at 48 kHz, one slice", 48000.0, {0.2f, 0.3f, 0.0f, 0.6f, 0.8f}, 4096},
    {"Position 0, Distance 0.999 at 44.1 kHz in single frames", 44100.0, {0.9f, 0.0f, 0.25f, 0.999f, 0.7f}, 1},
    {"dry only at 22.05 kHz", 22050.0, {0.3f, 0.5f, 0.75f, 0.5f, 0.0f}, 700},
};

TEST_F(Render, EqualsTheEngineBitForBit)
{
    for (const RenderCase& c : renderCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SetUp()); // a fresh unit per case
        // The rate has to be set before initializeWithSeed, as an initialized unit refuses to
        // change it.
        ASSERT_EQ(unit->setSampleRate(c.sampleRate), noErr);
        setParameters(c.parameters);
        initializeWithSeed(7);
        const StereoSignal input = testSignal(4096);
        // engineOutput calls srand(7) itself, so it does not matter how far initializing the unit
        // has already moved the random sequence.
        EXPECT_TRUE(sameBits(engineOutput(input, c.sampleRate, c.parameters, 7), render(input, c.slice)));
    }
}

TEST_F(Render, EqualsTheVstSinglePrecisionPathAtExactDistances)
{
    // Where 5 x Distance squares exactly, only the extended-precision dither
    // could tell the two flavours apart, and it stays far below one float step.
    for (const float distance : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(distance);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        // 5 x 0.25 is 1.25, whose square 1.5625 is exact in a float. The other distances give 0,
        // 6.25 and 25, exact as well.
        const Parameters parameters = {0.7f, 0.6f, 1.0f, distance, 0.8f};
        setParameters(parameters);
        initializeWithSeed(14);
        const StereoSignal input = testSignal(4096);
        const StereoSignal output = render(input, 512);

        // engineOutput is tied to the extended arithmetic, so the reference is built by hand here.
        // One reset after srand(14) matches what engineOutput does by default.
        auto state = std::make_unique<EngineState>();
        std::srand(14);
        resetEngineState(*state);
        StereoSignal vst = constantSignal(input.frames(), 0.0f);
        processBlock(*state, 44100.0, parameters, input.left.data(), input.right.data(), vst.left.data(),
                     vst.right.data(), static_cast<std::int32_t>(input.frames()), Arithmetic::singlePrecision);
        EXPECT_TRUE(sameBits(vst, output));
    }
}

TEST_F(Render, LeavesTheActionFlagsAlone)
{
    initializeWithSeed(15);
    StereoSignal buffer = testSignal(64);
    // The copy is taken before rendering, because the same arrays serve as input and output and
    // the original samples are overwritten.
    const StereoSignal input = buffer;
    AudioUnitRenderActionFlags flags = 1u << 4; // "output is silence", as a host might leave it
    AudioTimeStamp timeStamp{};
    // AudioBufferList declares an array of one buffer. This struct has the same leading layout
    // with room for two, and is cast to the list type for the call.
    struct
    {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list{2, {{1, 64 * sizeof(float), buffer.left.data()}, {1, 64 * sizeof(float), buffer.right.data()}}};
    unit->setInput(buffer.left.data(), buffer.right.data());
    ASSERT_EQ(unit->render(&flags, &timeStamp, 0, 64, reinterpret_cast<AudioBufferList*>(&list)), noErr);
    EXPECT_EQ(flags, 1u << 4) << "neither read nor changed";
    EXPECT_FALSE(sameBits(input, buffer)) << "the slice was processed";

    // A bus the unit lacks is an error code from the render call itself, and
    // the buffers are left as they were.
    const StereoSignal processed = buffer;
    for (const UInt32 bus : {1u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(unit->render(&flags, &timeStamp, bus, 64, reinterpret_cast<AudioBufferList*>(&list)),
                  kAudioUnitErr_InvalidElement)
            << bus;
    EXPECT_TRUE(sameBits(processed, buffer));
}

TEST_F(Render, InstancesShareNothing)
{
    // Two units rendered in turns give what each gives alone.
    const Parameters other = {0.9f, 0.4f, 0.6f, 0.7f, 0.9f};
    // The second unit differs in parameters, rate and seed, so state leaking from one to the other
    // would change the output.
    auhost::AudioUnitInstance second(componentEntry());
    ASSERT_NO_FATAL_FAILURE(openConnected(second));
    for (int id = 0; id < parameterCount; ++id)
        ASSERT_EQ(second.setParameter(static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0, other[id]),
                  noErr);
    ASSERT_EQ(second.setSampleRate(96000.0), noErr);
    // Each unit is initialized right after its own srand. Seeding both first would start them from
    // the same sequence and neither reference would be sure to match.
    initializeWithSeed(16);
    std::srand(17);
    ASSERT_EQ(second.initialize(), noErr);

    const StereoSignal input = testSignal(2048);
    StereoSignal first = constantSignal(input.frames(), 0.0f);
    StereoSignal next = constantSignal(input.frames(), 0.0f);
    // The two units take turns every 256 frames, eight rounds in all. The step has to divide the
    // signal length, since the slice is not shortened at the end.
    for (std::size_t done = 0; done < input.frames(); done += 256)
    {
        ASSERT_EQ(unit->renderStereo(input.left.data() + done, input.right.data() + done, first.left.data() + done,
                                     first.right.data() + done, 256),
                  noErr);
        ASSERT_EQ(second.renderStereo(input.left.data() + done, input.right.data() + done, next.left.data() + done,
                                      next.right.data() + done, 256),
                  noErr);
    }
    // The first unit was given no parameters or rate, so the reference spells out its defaults and
    // 44100.
    EXPECT_TRUE(sameBits(engineOutput(input, 44100.0, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, 16), first));
    EXPECT_TRUE(sameBits(engineOutput(input, 96000.0, other, 17), next));
}

TEST_F(Render, OneSliceEqualsTwoHalves)
{
    const StereoSignal input = testSignal(512);
    initializeWithSeed(8);
    const StereoSignal whole = render(input, 512);

    auhost::AudioUnitInstance halves(componentEntry());
    ASSERT_NO_FATAL_FAILURE(openConnected(halves));
    // Initializing the first unit used the sequence, so the seed is set again to give this one the
    // same start.
    std::srand(8);
    ASSERT_EQ(halves.initialize(), noErr);
    EXPECT_TRUE(sameBits(whole, render(halves, input, 256)));
}

TEST_F(Render, InPlaceEqualsSeparateBuffers)
{
    const StereoSignal input = testSignal(2048);
    // The unit pulls its input into the host's output buffers.
    initializeWithSeed(4);
    const StereoSignal inPlace = render(input, 512);

    // The unit reads the host's input arrays and writes the output arrays.
    auhost::AudioUnitInstance separate(componentEntry());
    ASSERT_NO_FATAL_FAILURE(openConnected(separate));
    // Turned off before initialize(), so the unit is set up from the start with input and output
    // apart.
    ASSERT_EQ(separate.setProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    std::srand(4);
    ASSERT_EQ(separate.initialize(), noErr);
    EXPECT_TRUE(sameBits(inPlace, render(separate, input, 512)));

    // The host hands the same arrays as input and output.
    auhost::AudioUnitInstance shared(componentEntry());
    ASSERT_NO_FATAL_FAILURE(openConnected(shared));
    std::srand(4);
    ASSERT_EQ(shared.initialize(), noErr);
    // A copy is rendered because each slice overwrites its own input. The four slices do not
    // overlap, so later ones still read unprocessed samples.
    StereoSignal buffer = input;
    for (std::size_t done = 0; done < buffer.frames(); done += 512)
        ASSERT_EQ(shared.renderStereo(buffer.left.data() + done, buffer.right.data() + done, buffer.left.data() + done,
                                      buffer.right.data() + done, 512),
                  noErr);
    EXPECT_TRUE(sameBits(inPlace, buffer));
}

TEST_F(Render, ZeroFramesChangeNothing)
{
    initializeWithSeed(6);
    const StereoSignal input = testSignal(512);
    // The signal is split at frame 256, with the empty render between the halves. If that call
    // moved the engine's state on, the second half would no longer match an uninterrupted run.
    const StereoSignal first = render(
        StereoSignal{{input.left.begin(), input.left.begin() + 256}, {input.right.begin(), input.right.begin() + 256}},
        256);

    // The value 3.0 is a mark: a single sample written by the empty call would break the
    // comparison.
    StereoSignal untouched = constantSignal(4, 3.0f);
    ASSERT_EQ(
        unit->renderStereo(input.left.data(), input.right.data(), untouched.left.data(), untouched.right.data(), 0),
        noErr);
    EXPECT_TRUE(sameBits(constantSignal(4, 3.0f), untouched)) << "no sample written";

    const StereoSignal second = render(
        StereoSignal{{input.left.begin() + 256, input.left.end()}, {input.right.begin() + 256, input.right.end()}},
        256);
    StereoSignal joined = first;
    joined.left.insert(joined.left.end(), second.left.begin(), second.left.end());
    joined.right.insert(joined.right.end(), second.right.begin(), second.right.end());
    // The reference is one call over all 512 frames, which knows nothing of the split or the empty
    // render.
    EXPECT_TRUE(sameBits(engineOutput(input, 44100.0, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, 6), joined));
}

TEST_F(Render, ParametersTakeEffectAtTheNextRender)
{
    initializeWithSeed(10);
    const StereoSignal input = testSignal(1024);
    // These are the unit's defaults, written out for the engine. The unit renders its first half
    // without being given them.
    const Parameters before = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    const Parameters after = {0.95f, 0.1f, 0.4f, 0.8f, 1.0f};
    StereoSignal output = render(
        StereoSignal{{input.left.begin(), input.left.begin() + 512}, {input.right.begin(), input.right.begin() + 512}},
        512);
    // Unlike the formats, parameters may change while the unit is initialized. The change falls
    // between two render calls, exactly at frame 512.
    setParameters(after);
    const StereoSignal rest = render(
        StereoSignal{{input.left.begin() + 512, input.left.end()}, {input.right.begin() + 512, input.right.end()}},
        512);
    output.left.insert(output.left.end(), rest.left.begin(), rest.left.end());
    output.right.insert(output.right.end(), rest.right.begin(), rest.right.end());

    // engineOutput takes one set of parameters for the whole input, so the reference needs two
    // calls by hand. Both use the same state: a reset in between would drop the tail of the first
    // half.
    auto state = std::make_unique<EngineState>();
    std::srand(10);
    resetEngineState(*state);
    StereoSignal expected = constantSignal(1024, 0.0f);
    processBlock(*state, 44100.0, before, input.left.data(), input.right.data(), expected.left.data(),
                 expected.right.data(), 512, Arithmetic::singlePrecisionExtended);
    processBlock(*state, 44100.0, after, input.left.data() + 512, input.right.data() + 512, expected.left.data() + 512,
                 expected.right.data() + 512, 512, Arithmetic::singlePrecisionExtended);
    EXPECT_TRUE(sameBits(expected, output));
}

TEST_F(Render, ValuesOutsideTheRangeAreStoredAsSentAndRenderAsSanitized)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Down the columns, each parameter gets one NaN, one value below 0 and one above 1, with
    // infinities among them.
    const Parameters hostile[] = {
        {-3.0f, 7.0f, nan, 1.0e30f, -infinity},
        {infinity, -0.5f, 2.0f, nan, 1.5f},
        {nan, nan, -infinity, -1.0f, nan},
    };
    for (const Parameters& sent : hostile)
    {
        ASSERT_NO_FATAL_FAILURE(SetUp());
        setParameters(sent);
        for (int id = 0; id < parameterCount; ++id)
        {
            Float32 stored = 0.0f;
            ASSERT_EQ(unit->getParameter(static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0, &stored),
                      noErr);
            // The bytes are compared because NaN is not equal to itself, so an ordinary comparison
            // would fail on a value stored correctly.
            EXPECT_EQ(std::memcmp(&stored, &sent[id], sizeof stored), 0)
                << "parameter " << id << " is stored unclamped";
        }
        initializeWithSeed(13);
        Parameters sanitized;
        // The same function supplies the expected values, so this checks that the unit applies it
        // when rendering, not which values it picks.
        for (int id = 0; id < parameterCount; ++id) sanitized[id] = sanitizeParameter(id, sent[id]);
        const StereoSignal input = testSignal(2048);
        const StereoSignal output = render(input, 512);
        EXPECT_TRUE(sameBits(engineOutput(input, 44100.0, sanitized, 13), output));
        // sameBits is content when both sides hold the same NaN, so finite output needs a check of
        // its own.
        for (std::size_t i = 0; i < output.frames(); ++i)
            ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i])) << "frame " << i;
    }
}

TEST_F(Render, MalformedRenderCallsAreRefused)
{
    // The unit is initialized, so the refusals below are down to the arguments.
    initializeWithSeed(1);
    StereoSignal buffer = constantSignal(64, 0.25f);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timeStamp{};
    struct
    {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list{2, {{1, 64 * sizeof(float), buffer.left.data()}, {1, 64 * sizeof(float), buffer.right.data()}}};
    AudioBufferList* ioData = reinterpret_cast<AudioBufferList*>(&list);

    // 65 frames need 260 bytes per channel, and each buffer declares 256.
    EXPECT_EQ(unit->render(&flags, &timeStamp, 0, 65, ioData), paramErr) << "buffers too short";
    EXPECT_EQ(unit->render(&flags, &timeStamp, 1, 64, ioData), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(unit->render(&flags, nullptr, 0, 64, ioData), paramErr);
    EXPECT_EQ(unit->render(&flags, &timeStamp, 0, 64, nullptr), paramErr);
    list.mNumberBuffers = 1;
    EXPECT_EQ(unit->render(&flags, &timeStamp, 0, 64, ioData), paramErr) << "one buffer for two channels";
    // The count is restored before the data pointer is cleared, so each call has a single fault
    // and its error code can be tied to it.
    list.mNumberBuffers = 2;
    list.mBuffers[1].mData = nullptr;
    EXPECT_EQ(unit->render(&flags, &timeStamp, 0, 64, ioData), paramErr) << "no data for the right channel";
    // No pull means the unit refused these calls before asking the host for input.
    EXPECT_EQ(unit->inputPulls(), 0);
    EXPECT_TRUE(sameBits(constantSignal(64, 0.25f), buffer)) << "nothing written";

    // Without a render callback there is no input.
    auhost::AudioUnitInstance unconnected(componentEntry());
    // This unit is opened without openConnected, which would have connected the input.
    ASSERT_EQ(unconnected.open(), noErr);
    ASSERT_EQ(unconnected.initialize(), noErr);
    // With the pointer restored the buffer list is valid again, and the missing connection is the
    // one reason left for an error.
    list.mBuffers[1].mData = buffer.right.data();
    EXPECT_EQ(unconnected.render(&flags, &timeStamp, 0, 64, ioData), kAudioUnitErr_NoConnection);
}

} // namespace
} // namespace cindervault::autest
