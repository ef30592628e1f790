// processBlock on a thread with a small stack, as hosts give their audio and
// worker threads: every form renders the bits it renders on the main thread,
// and the deepest byte it touches lies within what engine.h says a caller's
// thread must allow.
#include "engine/engine.h"
#include "engine/numerics.h"

#include "support.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace cindervault
{
namespace
{

using test::freshState;
using test::sameBits;

constexpr std::size_t smallStackBytes = 128 * 1024;
constexpr unsigned char untouched = 0xA5;

// Runs `work` on a thread whose stack is a painted block of our own, and
// returns how many bytes from its top the thread touched (its descriptor and
// thread-local storage, which the C library keeps at the top, included).
std::size_t touchedBytesOnSmallStack(std::function<void()> work)
{
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, smallStackBytes) != 0) return smallStackBytes;
    auto* bytes = static_cast<unsigned char*>(memory);
    std::memset(bytes, untouched, smallStackBytes);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, memory, smallStackBytes);
    pthread_t thread;
    const auto run = [](void* argument) -> void*
    {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, run, &work) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);

    std::size_t lowest = 0;
    while (lowest < smallStackBytes && bytes[lowest] == untouched) ++lowest;
    std::free(memory);
    return started ? smallStackBytes - lowest : smallStackBytes;
}

struct Setting
{
    const char* name;
    float parameters[parameterCount];
    double rate;
};

// Each cascade path (none, frame by frame, the run passes with the wide
// wavefront), the tank ticking on every frame and on every fifth, and the
// Distance partial stage.
const Setting settings[] = {
    {"Distance 0", {0.5f, 0.75f, 1.0f, 0.0f, 0.6f}, 48000.0},
    {"Distance 0.5", {0.8f, 0.3f, 1.0f, 0.5f, 0.6f}, 48000.0},
    {"Distance 1", {1.0f, 1.0f, 1.0f, 1.0f, 0.6f}, 44100.0},
    {"Distance 1, five-frame cycles", {0.7f, 0.0f, 0.5f, 1.0f, 1.0f}, 96000.0},
};

enum class Form
{
    single,
    singleSoftwareFused,
    doublePrecision,
    audioUnit
};

struct Output
{
    test::Stereo single;
    test::StereoDouble wide;
};

constexpr std::size_t frames = 12000;
constexpr std::size_t blocks[] = {4096, 1, 8192};

// A fresh state through blocks of every size above; the host's large blocks
// are where the frame loop takes its longest runs.
Output renderForm(Form form, const Setting& s)
{
    const auto inL = test::noise<float>(frames, 3), inR = test::noise<float>(frames, 4);
    const auto dInL = test::noise<double>(frames, 3), dInR = test::noise<double>(frames, 4);
    auto state = freshState();
    Output out;
    if (form == Form::singleSoftwareFused) forceSoftwareFusedMultiplyAdd(true);
    for (std::size_t block : blocks)
    {
        if (form == Form::doublePrecision)
        {
            const auto part = test::render(*state, dInL, dInR, s.parameters, block, s.rate);
            out.wide.left.insert(out.wide.left.end(), part.left.begin(), part.left.end());
            out.wide.right.insert(out.wide.right.end(), part.right.begin(), part.right.end());
        }
        else
        {
            const Arithmetic arithmetic =
                form == Form::audioUnit ? Arithmetic::singlePrecisionExtended : Arithmetic::singlePrecision;
            const auto part = test::render(*state, inL, inR, s.parameters, block, s.rate, arithmetic);
            out.single.left.insert(out.single.left.end(), part.left.begin(), part.left.end());
            out.single.right.insert(out.single.right.end(), part.right.begin(), part.right.end());
        }
    }
    forceSoftwareFusedMultiplyAdd(false);
    return out;
}

TEST(ProcessBlock, SmallThreadStackGivesTheSameBitsWithinTheStatedStack)
{
    std::size_t deepest = 0;
    for (const Setting& s : settings)
    {
        for (Form form : {Form::single, Form::singleSoftwareFused, Form::doublePrecision, Form::audioUnit})
        {
            if (form == Form::singleSoftwareFused && !processorHasFusedMultiplyAdd()) continue;
            const Output onMain = renderForm(form, s);
            Output onThread;
            const std::size_t touched = touchedBytesOnSmallStack([&] { onThread = renderForm(form, s); });
            ASSERT_LT(touched, smallStackBytes) << s.name;
            if (touched > deepest) deepest = touched;
            EXPECT_TRUE(sameBits(onThread.single.left, onMain.single.left) &&
                        sameBits(onThread.single.right, onMain.single.right) &&
                        sameBits(onThread.wide.left, onMain.wide.left) &&
                        sameBits(onThread.wide.right, onMain.wide.right))
                << s.name << ", form " << static_cast<int>(form);
        }
    }
    // Beyond what an idle thread touches: the rendering helpers' few frames
    // and processBlock's. The address sanitizer's own frames make the stack
    // deeper: the figure is for the plain build.
#if !defined(__SANITIZE_ADDRESS__)
    const std::size_t idle = touchedBytesOnSmallStack([] {});
    EXPECT_LE(deepest - idle, processBlockStackBytes) << "touched " << deepest << ", idle " << idle;
#endif
}

} // namespace
} // namespace cindervault
