/*
 * Renders noise through processBlock and checks that pairs of runs which ought to be equivalent
 * agree to the last bit: whole against split blocks, separate against shared buffers, kept against
 * rebuilt controls, hostile against clamped parameters, hardware against software arithmetic. Each
 * run owns a state, and render or a direct call to processBlock carries it forward, so a second
 * call continues where the first ended. Such comparisons need both states to start equal, noise
 * states included, because the noise feeds the input guard and the output dither. The remaining
 * tests check properties of one run: what a reset leaves, recovery from overflow and the level of
 * the tail.
 */
#include "engine/engine.h"
#include "engine/numerics.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cindervault
{
namespace
{

using test::defaults;
using test::freshState;
using test::render;
using test::sameBits;

// Neither 7 nor 512 divides this (remainders 5 and 304), while 300 does, which the in-place loops
// below depend on.
constexpr std::size_t length = 30000;

// The tests below show part of the parameter order: index 2 sets the length of a tick's cycle (1
// ticks every frame), 3 is Distance and 4 is Dry/Wet.
struct Forms
{
    const char* name;
    float parameters[parameterCount];
};
const Forms settings[] = {
    {"defaults", {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}},
    {"long cycles, dark", {0.8f, 0.3f, 0.1f, 0.9f, 0.7f}},
    {"three-sample cycles", {0.3f, 0.0f, 0.5f, 0.0f, 1.0f}},
};

// The reference is one block of the full length. Each split run starts from its own fresh state,
// so anything not carried correctly across a block boundary shows up as a difference.
TEST(ProcessBlock, BlockSizesDoNotChangeTheOutput)
{
    const auto inL = test::noise<float>(length, 1), inR = test::noise<float>(length, 2);
    const auto dInL = test::noise<double>(length, 1), dInR = test::noise<double>(length, 2);
    for (const Forms& f : settings)
    {
        for (Arithmetic arithmetic : {Arithmetic::singlePrecision, Arithmetic::singlePrecisionExtended})
        {
            auto whole = freshState();
            const auto reference = render(*whole, inL, inR, f.parameters, length, 44100.0, arithmetic);
            // Blocks of 1 put a boundary after every frame; 7 and 512 place boundaries at
            // different points of the tick cycle.
            for (std::size_t block : {1u, 7u, 512u})
            {
                auto split = freshState();
                const auto out = render(*split, inL, inR, f.parameters, block, 44100.0, arithmetic);
                EXPECT_TRUE(sameBits(out.left, reference.left) && sameBits(out.right, reference.right))
                    << f.name << ", blocks of " << block;
                // Comparing states as well catches a difference that sits in the delay memory and
                // has not reached the output yet.
                EXPECT_TRUE(test::sameState(*split, *whole));
            }
        }
        // The double form gets a single split size, and its outputs alone are compared.
        auto whole = freshState();
        const auto reference = render(*whole, dInL, dInR, f.parameters, length);
        auto split = freshState();
        const auto out = render(*split, dInL, dInR, f.parameters, 7);
        EXPECT_TRUE(sameBits(out.left, reference.left) && sameBits(out.right, reference.right)) << f.name;
    }
}

TEST(ProcessBlock, InPlaceEqualsSeparateBuffers)
{
    // The reference comes from render with its default block size and rate, so the match needs
    // that rate to be the 48000.0 passed below, and also rests on block size not mattering.
    auto separate = freshState(), inPlace = freshState();
    const auto inL = test::noise<float>(length, 3), inR = test::noise<float>(length, 4);
    const auto out = render(*separate, inL, inR, defaults);
    auto bufL = inL, bufR = inR;
    // There is no short last block: 30000 / 300 gives exactly 100 calls. A length that 300 does
    // not divide would make the last call run past the buffers.
    for (std::size_t start = 0; start < length; start += 300)
        processBlock(*inPlace, 48000.0, defaults, bufL.data() + start, bufR.data() + start, bufL.data() + start,
                     bufR.data() + start, 300);
    EXPECT_TRUE(sameBits(bufL, out.left) && sameBits(bufR, out.right));

    // Left input memory as the right output and the reverse is just as safe.
    auto crossed = freshState();
    auto crossL = inL, crossR = inR;
    for (std::size_t start = 0; start < length; start += 300)
        processBlock(*crossed, 48000.0, defaults, crossL.data() + start, crossR.data() + start, crossR.data() + start,
                     crossL.data() + start, 300);
    // The left output was written over the right input, so crossR now holds the left channel and
    // crossL the right.
    EXPECT_TRUE(sameBits(crossR, out.left) && sameBits(crossL, out.right));
}

TEST(ProcessBlock, EmptyBlocksChangeNothing)
{
    auto state = freshState();
    const auto in = test::noise<float>(1000, 5);
    // Warms the state up first, so that the comparison is against memory already in use and not
    // just reset values.
    render(*state, in, in, defaults);
    const auto before = test::copyOf(*state);
    float outL[4] = {1, 2, 3, 4}, outR[4] = {5, 6, 7, 8};
    double dOut[4] = {1, 2, 3, 4};
    const double dIn[4] = {0.1, 0.2, 0.3, 0.4};
    // Differs from the parameters used before, so controls taken over before the frame count is
    // checked would show in the state.
    const float changed[parameterCount] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
    // The frame count is signed; negative counts must behave like 0 and not turn into huge
    // unsigned lengths.
    for (std::int32_t frames : {0, -1, -512})
    {
        processBlock(*state, 48000.0, changed, in.data(), in.data(), outL, outR, frames);
        processBlock(*state, 48000.0, changed, in.data(), in.data(), outL, outR, frames,
                     Arithmetic::singlePrecisionExtended);
        processBlock(*state, 48000.0, changed, dIn, dIn, dOut, dOut, frames);
    }
    EXPECT_TRUE(test::sameState(*state, *before));
    EXPECT_EQ(outL[0], 1.0f);
    EXPECT_EQ(dOut[3], 4.0);
}

// The controls a block keeps for the next are taken again whenever the rate or
// the arithmetic changes, even with the same values: each block here must
// equal the same block rendered with the kept controls thrown away.
TEST(ProcessBlock, KeptControlsFollowEachChangeOfRateOrArithmetic)
{
    enum class Form
    {
        single,
        audioUnit,
        doublePrecision
    };
    // The first step repeats the warm-up's rate; each later one changes either the rate or the
    // arithmetic, not both, so a failure points at one cause.
    const struct
    {
        double rate;
        Form form;
    } steps[] = {
        {44100.0, Form::single},          {96000.0, Form::single}, {44100.0, Form::single},
        {44100.0, Form::audioUnit},       {44100.0, Form::single}, {44100.0, Form::doublePrecision},
        {48000.0, Form::doublePrecision}, {48000.0, Form::single},
    };
    const float parameters[parameterCount] = {0.5f, 0.75f, 0.5f, 0.37f, 0.5f};
    const auto in = test::noise<float>(700, 11);
    const auto dIn = test::noise<double>(700, 12);
    auto state = freshState();
    render(*state, in, in, parameters, 512, steps[0].rate);
    // The state runs on from step to step, so each begins with the controls the step before it
    // left behind.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.rate);
        // The copy is taken before either render, so both start with the same memory and noise;
        // clearing valid then makes the copy work its controls out afresh.
        auto uncached = test::copyOf(*state);
        uncached->controlsCache.valid = 0;
        if (step.form == Form::doublePrecision)
        {
            EXPECT_TRUE(test::sameBits(render(*state, dIn, dIn, parameters, 700, step.rate).left,
                                       render(*uncached, dIn, dIn, parameters, 700, step.rate).left));
        }
        else
        {
            const Arithmetic arithmetic =
                step.form == Form::audioUnit ? Arithmetic::singlePrecisionExtended : Arithmetic::singlePrecision;
            EXPECT_TRUE(test::sameBits(render(*state, in, in, parameters, 700, step.rate, arithmetic).left,
                                       render(*uncached, in, in, parameters, 700, step.rate, arithmetic).left));
        }
        // The outputs are compared on the left only; the state comparison covers what the right
        // channel leaves behind.
        EXPECT_TRUE(test::sameState(*state, *uncached));
    }
}

TEST(ProcessBlock, TwoResetsDifferOnlyInTheNoiseStates)
{
    auto once = std::make_unique<EngineState>(), twice = std::make_unique<EngineState>();
    // Fills the memory with a pattern, so a field the reset forgets keeps 0xAB bytes and differs
    // from the other state.
    std::memset(static_cast<void*>(once.get()), 0xAB, sizeof *once);
    resetEngineState(*once);
    const auto in = test::noise<float>(5000, 6);
    render(*twice, in, in, defaults); // whatever state it had
    resetEngineState(*twice);
    resetEngineState(*twice);
    // Each reset draws new seeds, so the pairs must differ; they are then copied across so that
    // everything else can be compared.
    EXPECT_FALSE(once->noiseStateL == twice->noiseStateL && once->noiseStateR == twice->noiseStateR);
    twice->noiseStateL = once->noiseStateL;
    twice->noiseStateR = once->noiseStateR;
    EXPECT_TRUE(test::sameState(*once, *twice));
    EXPECT_EQ(once->clockPhase, 1.0);
    EXPECT_EQ(once->feedbackGain, 0.0006);
    // A cursor advances by two per position, one double for each channel, so position 1 is stored
    // as 2.
    EXPECT_EQ(once->earlyCursor[0], 2); // position 1
    EXPECT_EQ(once->tankCursor[35], 0); // position 0
}

TEST(ProcessBlock, FirstFrameTicksAndGivesTheDryPartPlusDither)
{
    auto state = freshState();
    const float in = 0.3f;
    float outL = 0, outR = 0;
    processBlock(*state, 48000.0, defaults, &in, &in, &outL, &outR, 1);
    // The reset leaves the phase at 1.0, which makes the very first frame tick and return it to
    // 0.0.
    EXPECT_EQ(state->clockPhase, 0.0);                                  // it ticked
    // Half of a float is here itself a float, so the mix lies midway between rounding boundaries
    // and the dither cannot move it.
    EXPECT_EQ(outL, static_cast<float>(0.5 * static_cast<double>(in))); // far from a rounding boundary
}

// The double form stores the mix exactly; the noise states advance as in the
// single-precision form. With Dry/Wet 0 the mix is the guarded input itself.
TEST(ProcessBlock, DoubleFormStoresTheMixAndAdvancesTheSameNoise)
{
    const float dry[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 0.0f};
    auto single = freshState(), twice = freshState();
    const auto in = test::noise<double>(4000, 7);
    // The noise is narrowed to float and widened again so that both forms receive exactly the same
    // values.
    std::vector<float> inF(in.begin(), in.end());
    std::vector<double> inD(inF.begin(), inF.end());
    inD[100] = 0.0; // the guard's substitute
    inF[100] = 0.0f;
    const auto outD = render(*twice, inD, inD, dry);
    const auto outF = render(*single, inF, inF, dry);
    EXPECT_EQ(single->noiseStateL, twice->noiseStateL);
    EXPECT_EQ(single->noiseStateR, twice->noiseStateR);
    for (std::size_t i = 0; i < inD.size(); ++i)
    {
        if (i == 100) continue;
        ASSERT_EQ(outD.left[i], inD[i]) << i;
    }
    EXPECT_GT(outD.left[100], 0.0);
    // The substitute is the noise state times 1.18e-17, so its largest value is 4294967295 *
    // 1.18e-17, about 5.07e-8.
    EXPECT_LT(outD.left[100], 5.1e-8);
    // The single form rounds the same mix (plus a dither far below a float step).
    for (std::size_t i = 0; i < inD.size(); ++i) ASSERT_EQ(outF.left[i], static_cast<float>(outD.left[i])) << i;
}

TEST(ProcessBlock, AudioUnitMatchesVstSinglePrecisionAt44100)
{
    // Input, rate and block size are shared, so the arithmetic is the one difference between the
    // runs. The equality is asserted at 44100 and says nothing of other rates.
    const auto inL = test::noise<float>(length, 8), inR = test::noise<float>(length, 9);
    for (float distance : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        const float parameters[parameterCount] = {0.5f, 0.75f, 1.0f, distance, 0.5f};
        auto vst = freshState(), au = freshState();
        const auto a = render(*vst, inL, inR, parameters, 512, 44100.0, Arithmetic::singlePrecision);
        const auto b = render(*au, inL, inR, parameters, 512, 44100.0, Arithmetic::singlePrecisionExtended);
        EXPECT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "Distance " << distance;
    }
}

// The guard takes its substitute from the noise state and not from the rejected value, so a NaN or
// infinity gives the same sample as a 0 at the same frame.
TEST(ProcessBlock, NonFiniteInputActsLikeSilence)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    const auto base = test::noise<double>(6000, 10);
    for (const double value : bad)
    {
        auto withZero = base, withBad = base;
        withZero[1234] = 0.0;
        withBad[1234] = value;
        auto a = freshState(), b = freshState();
        const auto outZero = render(*a, withZero, base, defaults);
        const auto outBad = render(*b, withBad, base, defaults);
        EXPECT_TRUE(sameBits(outZero.left, outBad.left) && sameBits(outZero.right, outBad.right)) << value;

        std::vector<float> fZero(withZero.begin(), withZero.end()), fBad(withBad.begin(), withBad.end());
        std::vector<float> fBase(base.begin(), base.end());
        auto c = freshState(), d = freshState();
        // The float runs put the bad sample in the right channel, where the double runs had it in
        // the left.
        const auto outFZero = render(*c, fBase, fZero, defaults, 512, 44100.0, Arithmetic::singlePrecisionExtended);
        const auto outFBad = render(*d, fBase, fBad, defaults, 512, 44100.0, Arithmetic::singlePrecisionExtended);
        EXPECT_TRUE(sameBits(outFZero.left, outFBad.left) && sameBits(outFZero.right, outFBad.right)) << value;
    }
}

bool allFinite(const EngineState& state)
{
    // Walks all rows as one flat run of doubles, the count coming from the size of the whole
    // array.
    const double* cells = &state.earlyLines[0][0];
    for (std::size_t i = 0; i < sizeof state.earlyLines / sizeof(double); ++i)
        if (!std::isfinite(cells[i])) return false;
    cells = &state.tankLines[0][0];
    for (std::size_t i = 0; i < sizeof state.tankLines / sizeof(double); ++i)
        if (!std::isfinite(cells[i])) return false;
    // One test per sum is enough: a NaN or infinity among the terms leaves the sum non-finite,
    // even when opposite infinities meet, since they give NaN.
    for (int k = 0; k < 26; ++k)
        if (!std::isfinite(state.tickStage[k][0] + state.tickStage[k][1] + state.outputStage[k][0] +
                           state.outputStage[k][1]))
            return false;
    return std::isfinite(state.curveNewest[0] + state.curveNewest[1] + state.feedback[0][0] + state.feedback[0][1]);
}

// Input near the top of the double range overflows the tank; it clears its
// memory and the reverb carries on by itself.
TEST(ProcessBlock, TankRecoversFromOverflow)
{
    struct Row
    {
        double huge;
        float downRez; // 1: a tick every frame; 0: sums of 2000 frames
        std::size_t frames;
    };
    // With 2000-frame cycles the sums themselves overflow; the tail takes far
    // longer than this to build up there, so only its finiteness is checked.
    const Row rows[] = {{1e308, 1.0f, 40000}, {-1.7e308, 1.0f, 40000}, {1.7e308, 0.0f, 100000}};
    for (const Row& row : rows)
    {
        auto state = freshState();
        auto in = test::noise<double>(row.frames, 11);
        // With a tick every frame the sign flips at each multiple of 3. With long cycles it stays
        // the same, so that the sum cannot cancel: two frames of 1.7e308 already exceed the double
        // range.
        for (std::size_t i = 5000; i < 9000; ++i) in[i] = (i % 3 || row.downRez == 0.0f) ? row.huge : -row.huge;
        const float wet[parameterCount] = {0.9f, 0.75f, row.downRez, 0.5f, 1.0f};
        const auto out = render(*state, in, in, wet, 512);
        EXPECT_TRUE(allFinite(*state));
        // Checking starts 1000 frames after the burst ends; output during the burst may be
        // non-finite.
        for (std::size_t i = 10000; i < row.frames; ++i) ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        if (row.downRez == 0.0f) continue;
        double energy = 0.0;
        // Dry/Wet is 1, so this energy is the reverb's own, fed by the ordinary noise that follows
        // the burst.
        for (std::size_t i = row.frames - 10000; i < row.frames; ++i) energy += out.left[i] * out.left[i];
        EXPECT_GT(energy, 1e-6) << "the reverb sounds again after " << row.huge;
    }
}

TEST(ProcessBlock, HostileParametersRenderLikeTheirClampedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float hostile[parameterCount];
        float clamped[parameterCount];
    };
    // NaN becomes the parameter's default, while infinities and out-of-range values go to the
    // nearer end of 0 to 1; even -1e-30 must act as 0.
    const Row rows[] = {
        {{nan, nan, nan, nan, nan}, {0.5f, 0.75f, 1.0f, 0.25f, 0.5f}},
        {{inf, inf, inf, inf, inf}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {{-inf, -inf, -inf, -inf, -inf}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {{-3.0f, 40.0f, 1e30f, -1e-30f, 1.5f}, {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {{2.0f, -0.5f, -2.0f, 7.0f, -1.0f}, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f}},
    };
    const auto in = test::noise<float>(8000, 12);
    for (const Row& row : rows)
    {
        auto a = freshState(), b = freshState();
        const auto hostile = render(*a, in, in, row.hostile, 256, 96000.0, Arithmetic::singlePrecisionExtended);
        const auto clamped = render(*b, in, in, row.clamped, 256, 96000.0, Arithmetic::singlePrecisionExtended);
        EXPECT_TRUE(sameBits(hostile.left, clamped.left));
        auto c = freshState(), d = freshState();
        const auto hv = render(*c, in, in, row.hostile, 256, 44100.0);
        const auto cv = render(*d, in, in, row.clamped, 256, 44100.0);
        EXPECT_TRUE(sameBits(hv.right, cv.right));
    }
}

TEST(ProcessBlock, BothFusedMultiplyAddPathsRenderTheSameBits)
{
    if (!processorHasFusedMultiplyAdd()) GTEST_SKIP() << "no fused multiply-add instruction";
    const auto inL = test::noise<float>(length, 13), inR = test::noise<float>(length, 14);
    auto hardware = freshState(), software = freshState();
    const auto a = render(*hardware, inL, inR, defaults);
    // The switch takes no state and outlasts the render, so it is turned back before any check,
    // and the hardware run has to come first.
    forceSoftwareFusedMultiplyAdd(true);
    const auto b = render(*software, inL, inR, defaults);
    forceSoftwareFusedMultiplyAdd(false);
    EXPECT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right));
    EXPECT_TRUE(test::sameState(*hardware, *software));
}

// A tail keeps sounding on silence (the drift is injected at every tick) and
// never turns into subnormal numbers or zeros.
TEST(ProcessBlock, SilenceAfterABurstKeepsAFaintTail)
{
    auto state = freshState();
    const auto burst = test::noise<float>(4800, 15);
    const float wet[parameterCount] = {0.5f, 0.75f, 1.0f, 0.25f, 1.0f};
    render(*state, burst, burst, wet);
    std::vector<float> silence(48000 * 5, 0.0f);
    const auto out = render(*state, silence, silence, wet);
    double energy = 0.0;
    for (std::size_t i = out.left.size() - 48000; i < out.left.size(); ++i)
    {
        // Being normal is not proof of a tail: a mix of 0 still leaves as a dither below 3.6e-16,
        // which is a normal float. The energy bound below rules that case out.
        ASSERT_TRUE(std::isnormal(out.left[i])) << i;
        energy += static_cast<double>(out.left[i]) * static_cast<double>(out.left[i]);
    }
    // A mean square of 1e-12 is an RMS level of 1e-6, measured over the last 48000 of 240000
    // silent frames.
    EXPECT_GT(energy / 48000.0, 1e-12);
}

} // namespace
} // namespace cindervault
