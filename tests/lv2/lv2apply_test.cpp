// Debian's lv2apply (lilv-utils) renders float WAV files through the bundle
// of this build tree, found by its URI through LV2_PATH, with the plug-in's
// noise seeds fixed by preloading the seed shim. lv2apply instantiates the
// plug-in at the input file's rate and calls run once per frame (one frame of
// each channel read from the file, processed, written); the output must equal
// the engine's output for the same seeds run frame by frame, bit for bit.
#include "support.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Each case feeds one input signal through two paths and compares the results. The plug-in path
// writes the samples to a WAV file, spawns lv2apply with the control texts and a prepared
// environment, and reads the rendered file back. The engine path runs in this process on a cleaned
// copy of the samples, with the effective control values. Both start from the case's seed, so
// rendering must succeed before the comparison means anything; a failed ASSERT ends the whole
// test, later cases included.
extern char** environ;

namespace
{

using namespace cindervault::lv2test;
using cindervault::Arithmetic;
using cindervault::processBlock;

struct Control
{
    const char* symbol;
    const char* text; // as given to -c
    // Position in the engine's parameter array, independent of the order in which a case lists its
    // controls.
    int index;
    float effective; // what the engine must get
};

struct Case
{
    const char* name;
    int sampleRate;
    // Seeds both paths and also names the case's WAV files.
    unsigned seed;
    std::vector<Control> controls;
    bool poisonedInput = false; // NaN and infinite samples, which count as 0.0
};

// Per channel, so an interleaved buffer holds 12000 floats.
constexpr std::size_t frames = 6000;
constexpr auto fileFrames = static_cast<sf_count_t>(frames);

std::string workPath(const std::string& name) { return std::string(CINDERVAULT_LV2APPLY_WORKDIR) + "/" + name; }

// The buffer must hold 2 * frames floats, because sf_writef_float counts frames, not samples. A
// short write or a failing close returns false.
bool writeInput(const std::string& path, int sampleRate, const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    // Float samples keep their exact bits in the file, which an integer format would round.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t written = sf_writef_float(file, interleaved.data(), fileFrames);
    return sf_close(file) == 0 && written == fileFrames;
}

// Runs lv2apply with the case's controls; returns its exit status.
int runLv2apply(const Case& c, const std::string& input, const std::string& output)
{
    std::vector<std::string> args = {CINDERVAULT_LV2APPLY, "-i", input, "-o", output};
    for (const Control& control : c.controls)
    {
        args.push_back("-c");
        args.push_back(control.symbol);
        args.push_back(control.text);
    }
    args.push_back("urn:brackenfold:cindervault");
    std::vector<char*> argv;
    // These pointers refer to the strings inside args, so args must not change from here until the
    // spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables = {
        std::string("LV2_PATH=") + CINDERVAULT_LV2_PATH,
        std::string("LD_PRELOAD=") + CINDERVAULT_SEED_SHIM,
        "CINDERVAULT_TEST_SEED=" + std::to_string(c.seed),
    };
    // The inherited LV2_PATH and LD_PRELOAD are left out so that the child sees just the values
    // set above.
    for (char** v = environ; *v != nullptr; ++v)
    {
        const std::string variable = *v;
        if (variable.rfind("LV2_PATH=", 0) != 0 && variable.rfind("LD_PRELOAD=", 0) != 0) variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so the program must be given as a path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // Death by a signal gives -1, which no normal exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Lv2apply, RendersTheEnginesBitsFrameByFrame)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // The out-of-range case expects clamping to 0..1: 1.5 and inf become 1, -2 and -inf become 0.
    // NaN has no nearest bound and is expected to give 0.25, the value parameter 3 starts with
    // below.
    const Case cases[] = {
        {"defaults at 44.1 kHz", 44100, 1, {}},
        {"controls set at 48 kHz",
         48000,
         2,
         {{"regen", "0.9", 0, 0.9f}, {"position", "0.2", 1, 0.2f}, {"drywet", "1", 4, 1.0f}}},
        {"controls set at 96 kHz",
         96000,
         3,
         {{"downrez", "0.35", 2, 0.35f}, {"distance", "0.6", 3, 0.6f}, {"regen", "0.3", 0, 0.3f}}},
        {"controls outside the range, infinite, not a number",
         48000,
         4,
         {{"regen", "1.5", 0, 1.0f},
          {"position", "-2", 1, 0.0f},
          {"downrez", "inf", 2, 1.0f},
          {"distance", "nan", 3, 0.25f},
          {"drywet", "-inf", 4, 0.0f}}},
        {"NaN and infinite input samples", 44100, 5, {{"drywet", "0.8", 4, 0.8f}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> interleaved(2 * frames), engineInput(2 * frames);
        for (std::size_t i = 0; i < frames; ++i)
            for (int channel = 0; channel < 2; ++channel)
            {
                float sample = streamSample(i, channel);
                float asZero = sample;
                // Hits the left channel at frames 0, 97, 194 and the right at 13, 110, 207, so the
                // two are never poisoned in the same frame.
                if (c.poisonedInput && i % 97 == static_cast<std::size_t>(channel) * 13)
                {
                    const float poison[] = {std::nanf(""), infinity, -infinity};
                    // Cycles by stretch of 97 frames: frame 0 gets NaN, 97 infinity, 194 minus
                    // infinity, 291 NaN again.
                    sample = poison[(i / 97) % 3];
                    asZero = 0.0f;
                }
                interleaved[2 * i + static_cast<std::size_t>(channel)] = sample;
                engineInput[2 * i + static_cast<std::size_t>(channel)] = asZero;
            }
        const std::string input = workPath("input-" + std::to_string(c.seed) + ".wav");
        const std::string output = workPath("output-" + std::to_string(c.seed) + ".wav");
        ASSERT_TRUE(writeInput(input, c.sampleRate, interleaved));
        // Removes an earlier run's output, which could otherwise be read as this one's.
        std::remove(output.c_str());
        ASSERT_EQ(runLv2apply(c, input, output), 0) << "lv2apply failed";

        SF_INFO info{};
        SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, c.sampleRate);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Fatal, unlike the checks above, since the sample comparison needs exactly this many
        // frames.
        ASSERT_EQ(info.frames, fileFrames);
        std::vector<float> rendered(2 * frames);
        const sf_count_t read = sf_readf_float(file, rendered.data(), fileFrames);
        sf_close(file);
        ASSERT_EQ(read, fileFrames);

        auto engine = referenceEngine(seedsAfterSrand(c.seed));
        // Values for controls the case does not pass to lv2apply, in index order.
        float parameters[5] = {0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
        for (const Control& control : c.controls) parameters[control.index] = control.effective;
        std::vector<float> expectedL(frames), expectedR(frames), actualL(frames), actualR(frames);
        for (std::size_t i = 0; i < frames; ++i)
        {
            // With a block of one frame, pointers straight into the interleaved input serve as
            // channel buffers. The engine lives across the loop, so its state carries from frame
            // to frame.
            processBlock(*engine, static_cast<double>(c.sampleRate), parameters, &engineInput[2 * i],
                         &engineInput[2 * i + 1], &expectedL[i], &expectedR[i], 1, Arithmetic::singlePrecision);
            actualL[i] = rendered[2 * i];
            actualR[i] = rendered[2 * i + 1];
        }
        EXPECT_TRUE(sameBits(expectedL, actualL)) << "left";
        EXPECT_TRUE(sameBits(expectedR, actualR)) << "right";
    }
}

} // namespace
