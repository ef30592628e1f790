// cindervault-render as a user runs it: the built executable, the real
// plug-in library loaded through its entry, files on disk. Bit-exactness is
// checked against the engine itself, seeded the way the plug-in seeds it.
#include "engine/engine.h"
#include "plugin/presets.h"
#include "tools/render/Fxp.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A child that exited gives its own status; one killed by a signal gives 128 plus the signal
// number, so a crash with SIGSEGV (11) reads as 139 and fails any test that expects 0.
struct RunResult
{
    // Stays -1, which no exit status can be, until runIn has waited for the child.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode so that WAV, FLAC and preset bytes arrive unchanged. A file that cannot be
// opened gives an empty string rather than an error, so a comparison of two files also needs a
// check that they exist or have some size.
std::string readText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Runs `argv` (the renderer when `shell` is false, else "sh -c SCRIPT" with
// $RENDER naming the renderer) in `directory`, and collects what it printed.
RunResult runIn(const std::vector<std::string>& arguments, const std::string& directory, bool shell)
{
    // The captured output goes beside the test's directory, not into it, so that entries() lists
    // what the renderer made and nothing else. The path is absolute because `directory` is, and so
    // it still holds after the child's chdir.
    const std::string outPath = directory + "/../" + fs::path(directory).filename().string() + ".stdout";
    const std::string errPath = directory + "/../" + fs::path(directory).filename().string() + ".stderr";
    const pid_t child = fork();
    if (child == 0)
    {
        // _exit rather than exit: the forked child holds a copy of the test program, and exit
        // would run its handlers and flush its buffered output a second time. 125 here and 126
        // below lie outside the codes the tests expect, so a failed launch cannot pass for a
        // refusal by the renderer.
        if (chdir(directory.c_str()) != 0) _exit(125);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        std::vector<std::string> copies = arguments;
        // The first word is argv[0], as programs expect. For a script the list becomes sh, -c,
        // SCRIPT; for the renderer it is the path and then the arguments.
        const std::vector<std::string> program =
            shell ? std::vector<std::string>{"sh", "-c"} : std::vector<std::string>{RENDERER_PATH};
        copies.insert(copies.begin(), program.begin(), program.end());
        // The pointers go straight into the strings of `copies`, so they are taken after the
        // insert above. Growing the vector later would move the strings and leave argv pointing at
        // freed memory.
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Set in the child, so the environment of the test program stays as it was. Scripts reach
        // the renderer through this variable, since their working directory is the test's own.
        setenv("RENDER", RENDERER_PATH, 1);
        // execv returns only when it fails, which is why the _exit below needs no condition.
        execv(shell ? "/bin/sh" : RENDERER_PATH, argv.data());
        _exit(126);
    }
    int status = 0;
    // The files are read after the child has ended; reading earlier could see half of its output.
    waitpid(child, &status, 0);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readText(outPath);
    result.err = readText(errPath);
    // TearDown removes the test's directory, and these two lie outside it, so they have to be
    // removed here.
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

// One file read twice through libsndfile, as doubles and as floats. Tests compare whichever
// matches the width the renderer worked in; a 64-bit file would lose bits in `floats`, and a
// 32-bit one widens exactly into `samples`.
struct Audio
{
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
    SF_INFO info = {};
    std::vector<double> samples; // interleaved
    std::vector<float> floats;   // the same, read as floats
};

// A file that cannot be opened gives an Audio without samples. The tests therefore compare the
// frame count, the format or the peak too, or check the exit code of the run that wrote the file.
Audio readAudio(const std::string& path)
{
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (file == nullptr) return audio;
    // libsndfile counts in frames, one sample per channel, while the vector holds single samples:
    // 4800 stereo frames need 9600 elements.
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    sf_readf_double(file, audio.samples.data(), audio.info.frames);
    // The first read left the position at the end of the file; without going back the float read
    // would find no frames and leave zeros.
    sf_seek(file, 0, SEEK_SET);
    audio.floats.resize(audio.samples.size());
    sf_readf_float(file, audio.floats.data(), audio.info.frames);
    sf_close(file);
    return audio;
}

// A short noise burst, then a decaying tone: something with a tail to ring out.
void writeTestSignal(const std::string& path, int format, int channels, int rate, double seconds, double level = 0.5)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // ASSERT_NE returns from this helper and not from the test that called it, which is also why
    // the helper has to return void.
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The product is cut to whole frames: 0.3 s at 48000 Hz makes 14400, a number that several
    // tests below count on.
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    // A fixed start value, so that two calls with the same arguments write the same samples and
    // renders can be compared between runs.
    std::uint32_t noise = 7;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c)
        {
            // Unsigned 32-bit arithmetic wraps by definition, so the sequence is the same on every
            // platform. The generator steps once per channel and frame, which makes the left and
            // right noise differ.
            noise = noise * 1664525u + 1013904223u;
            // The shift keeps 24 bits, 0 to 16777215. Dividing by 8388608 gives 0 to just under 2,
            // and taking off 1 centres the noise on zero: the range is -1 up to, but not
            // including, 1.
            const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
            // The noise fills the first 50 ms, which is 2400 frames at 48 kHz.
            const double burst = t < 0.05 ? white : 0.0;
            // 330 Hz on the first channel and 440 Hz on the second, so that swapped or merged
            // channels change the result. The decay leaves about 9 percent of the level after 0.3
            // s, since exp(-2.4) is 0.09.
            const double tone = std::sin(2.0 * 3.14159265358979 * (330.0 + 110.0 * c) * t) * std::exp(-t * 8.0);
            // Each half is at most 0.5, so the sum stays within `level`: 0.9 cannot clip, and 0.0
            // writes pure silence.
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(level * (0.5 * burst + 0.5 * tone));
        }
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Comparing bits is stricter than comparing values: 0.0 and -0.0 count as different, while a NaN
// equals the same NaN. The copy through memcpy reads the bits without breaking the aliasing rules.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values)
{
    std::vector<std::uint64_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
    return bits;
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

// Counts line ends, not lines: a message without its final newline counts 0. A test that asks for
// exactly 1 therefore also asks that the message be ended properly.
int lineCount(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test a fresh directory under /tmp and runs the renderer with that as its working
// directory. Tests hand the renderer plain names such as in.wav and reach the same files from
// their own process through at().
class RendererTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion here keeps the test body from running, but googletest still
    // calls TearDown, with `directory` left empty.
    void SetUp() override
    {
#ifndef CINDERVAULT_PLUGIN_PATH
        GTEST_SKIP() << "this build has no Cindervault plug-in to render through";
#endif
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/cindervault-render-cli-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
    }
    void TearDown() override
    {
        // Empty when SetUp skipped or failed; there is nothing to remove then.
        if (!directory.empty()) fs::remove_all(directory);
    }

    // Absolute, because the test program itself never changes into the directory.
    std::string at(const std::string& name) const { return directory + "/" + name; }
    RunResult run(const std::vector<std::string>& arguments) const { return runIn(arguments, directory, false); }
    // The whole script is one argument to sh -c, so pipes, redirections and variables in it are
    // the shell's work. The exit code is the shell's, which for a pipeline is that of its last
    // command.
    RunResult shell(const std::string& script) const { return runIn({script}, directory, true); }

    // Lists names at the top level only, temporary files included, so a test can show that nothing
    // was left behind. Sorted because a directory is read in no particular order.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string directory;
};

// ---------------------------------------------------------------------------

TEST_F(RendererTest, NoArgumentsRendersTheDemoAndSaysWhereTheFilesAre)
{
    const RunResult first = run({});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The report gives the full path although the renderer ran inside the directory, so a user can
    // find the files from anywhere.
    EXPECT_TRUE(contains(first.out, "dry: " + at("cindervault-demo-dry.wav"))) << first.out;
    EXPECT_TRUE(contains(first.out, "wet: " + at("cindervault-demo-wet.wav"))) << first.out;
    EXPECT_EQ(first.err, "");

    const Audio dry = readAudio(at("cindervault-demo-dry.wav"));
    const Audio wet = readAudio(at("cindervault-demo-wet.wav"));
    EXPECT_EQ(wet.info.channels, 2);
    EXPECT_EQ(wet.info.samplerate, 48000);
    EXPECT_EQ(wet.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(dry.info.frames, wet.info.frames) << "the dry file is padded to the wet one's length";
    EXPECT_GT(wet.info.frames, 48000 * 5) << "the demo has a tail";
    // Guards against a wet file that is merely the dry one copied; the checks above would all pass
    // for it.
    EXPECT_NE(bitsOf(dry.floats), bitsOf(wet.floats));

    // The same command again replaces the demo's own files, with the same bits.
    const RunResult second = run({});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(bitsOf(readAudio(at("cindervault-demo-wet.wav")).floats), bitsOf(wet.floats));
    // Two files after two runs: the second run added no numbered copy and left no temporary file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"cindervault-demo-dry.wav", "cindervault-demo-wet.wav"}));
}

TEST_F(RendererTest, OutputIsTheEngineThroughThePluginBitForBit)
{
    // A float file, so that the samples the renderer reads and those handed to the engine below
    // are the same bits with no conversion between.
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 0.3);
    const Audio input = readAudio(at("in.wav"));
    // 512 and 100 both leave a short last input block: of 13230 frames, 512 leaves 430 after 25
    // full blocks and 100 leaves 30 after 132. The third case repeats the first through the
    // double-precision path.
    const struct
    {
        int block;
        bool useDouble;
    } cases[] = {{512, false}, {100, false}, {512, true}};
    for (const auto& c : cases)
    {
        // Tail, fade and warm-up are all given, so that the loops below can repeat them exactly
        // and a changed default does not matter here. --force is needed because out.wav is written
        // again in each case.
        std::vector<std::string> arguments = {"in.wav",
                                              "out.wav",
                                              "--force",
                                              "--tail",
                                              "1",
                                              "--fade",
                                              "0",
                                              "--warm-up",
                                              "0.25",
                                              "--block",
                                              std::to_string(c.block),
                                              "-p",
                                              "regen=0.7"};
        if (c.useDouble) arguments.push_back("--double");
        const RunResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Audio output = readAudio(at("out.wav"));
        ASSERT_EQ(output.info.samplerate, 44100) << "the file's own rate";
        // The mask takes the sample type and leaves the container out of the comparison.
        ASSERT_EQ(output.info.format & SF_FORMAT_SUBMASK, c.useDouble ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);

        // The engine, seeded as the plug-in's constructor seeds it (the
        // renderer's default --seed is 1), fed the same blocks.
        std::srand(1);
        // A new state for each case: anything left ringing from the case before would change the
        // bits.
        auto state = std::make_unique<cindervault::EngineState>();
        cindervault::resetEngineState(*state);
        float parameters[cindervault::parameterCount];
        // Start from the engine's defaults and change one value, which is what a single -p does on
        // the renderer's side.
        std::copy(std::begin(cindervault::parameterDefaults), std::end(cindervault::parameterDefaults), parameters);
        parameters[cindervault::parameterRegen] = 0.7f;
        const std::size_t frames = static_cast<std::size_t>(output.info.frames);
        const std::size_t inputFrames = static_cast<std::size_t>(input.info.frames);
        std::vector<double> expected(2 * frames);
        // Sized for one full block. Each call passes its own count, at most c.block, so a short
        // block uses just the front of the buffers.
        std::vector<double> inL(static_cast<std::size_t>(c.block)), inR(inL.size()), outL(inL.size()), outR(inL.size());
        // processBlock takes either float or double pointers, so both sets of buffers exist and
        // the case picks one.
        std::vector<float> inLf(inL.size()), inRf(inL.size()), outLf(inL.size()), outRf(inL.size());
        // A quarter of a second of silence first, in blocks of the same size, not written.
        const std::vector<double> silence(inL.size(), 0.0);
        const std::vector<float> silenceF(inL.size(), 0.0f);
        // 0.25 s at 44100 Hz is 11025 frames: with blocks of 512 that is 21 full ones and a last
        // one of 273. The output is overwritten later; what counts is that the state moves on as
        // it does in the renderer.
        for (std::int32_t warmed = 0; warmed < 11025; warmed += c.block)
        {
            const std::int32_t count = std::min(c.block, 11025 - warmed);
            if (c.useDouble)
                cindervault::processBlock(*state, 44100.0, parameters, silence.data(), silence.data(), outL.data(),
                                          outR.data(), count);
            else
                cindervault::processBlock(*state, 44100.0, parameters, silenceF.data(), silenceF.data(), outLf.data(),
                                          outRf.data(), count);
        }
        // Walks the output block by block, in the same cuts as the renderer: the input with its
        // short last block, then the tail from a fresh block. The output has 57330 frames, 13230
        // of input and 44100 of tail.
        for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(c.block))
        {
            // Input blocks as the file gives them, then tail blocks of silence.
            const std::size_t count =
                start < inputFrames ? std::min<std::size_t>(static_cast<std::size_t>(c.block), inputFrames - start)
                                    : std::min<std::size_t>(static_cast<std::size_t>(c.block), frames - start);
            for (std::size_t i = 0; i < count; ++i)
            {
                const bool inside = start + i < inputFrames;
                inLf[i] = inside ? input.floats[2 * (start + i)] : 0.0f;
                inRf[i] = inside ? input.floats[2 * (start + i) + 1] : 0.0f;
                // The file holds floats, so the double path also starts from float values;
                // widening them is exact.
                inL[i] = static_cast<double>(inLf[i]);
                inR[i] = static_cast<double>(inRf[i]);
            }
            if (c.useDouble)
                cindervault::processBlock(*state, 44100.0, parameters, inL.data(), inR.data(), outL.data(), outR.data(),
                                          static_cast<std::int32_t>(count));
            else
            {
                cindervault::processBlock(*state, 44100.0, parameters, inLf.data(), inRf.data(), outLf.data(),
                                          outRf.data(), static_cast<std::int32_t>(count));
                // Widened so that both paths fill the same `expected`. The output file read as
                // doubles is widened in the same exact way, so the bit comparison holds for float
                // output too.
                for (std::size_t i = 0; i < count; ++i)
                {
                    outL[i] = static_cast<double>(outLf[i]);
                    outR[i] = static_cast<double>(outRf[i]);
                }
            }
            for (std::size_t i = 0; i < count; ++i)
            {
                expected[2 * (start + i)] = outL[i];
                expected[2 * (start + i) + 1] = outR[i];
            }
            // After a short last input block the next start must be the end of the input, not a
            // multiple of the block size. With 512, the block at 12800 has 430 frames and ends at
            // 13230; start becomes 12718 and the loop's step of 512 brings it to 13230.
            if (start < inputFrames && start + count == inputFrames)
                start = inputFrames - static_cast<std::size_t>(c.block); // the tail starts its own blocks
        }
        EXPECT_EQ(bitsOf(output.samples), bitsOf(expected))
            << "block " << c.block << (c.useDouble ? ", double" : ", float");
    }
}

TEST_F(RendererTest, MonoInputFeedsBothChannels)
{
    writeTestSignal(at("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 0.2);
    // The same samples on both channels of a stereo file.
    const Audio mono = readAudio(at("mono.wav"));
    // Copies rate and sample type from the mono file, so that the channel count is the one
    // difference between the two inputs.
    SF_INFO info = mono.info;
    info.channels = 2;
    SNDFILE* file = sf_open(at("stereo.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<double> doubled;
    // Interleaved stereo holds left and right side by side, so writing each sample twice puts the
    // same signal on both.
    for (double sample : mono.samples) doubled.insert(doubled.end(), {sample, sample});
    sf_writef_double(file, doubled.data(), mono.info.frames);
    sf_close(file);

    ASSERT_EQ(run({"mono.wav", "--tail", "1"}).exitCode, 0);
    ASSERT_EQ(run({"stereo.wav", "--tail", "1"}).exitCode, 0);
    const Audio fromMono = readAudio(at("mono-wet.wav"));
    EXPECT_EQ(fromMono.info.channels, 2);
    EXPECT_EQ(bitsOf(fromMono.floats), bitsOf(readAudio(at("stereo-wet.wav")).floats));
}

TEST_F(RendererTest, OutputKeepsTheInputsFormatAndRateUnlessToldOtherwise)
{
    // One row per rule: FLAC, AIFF and Ogg keep their sample type, a 16-bit WAV becomes float,
    // flac asked for by name means 24 bits, and --double gives a 64-bit WAV. The rates vary too,
    // since the output has to follow each one.
    const struct
    {
        const char* input;
        int inputFormat;
        int rate;
        std::vector<std::string> options;
        const char* output;
        int expected;
    } cases[] = {
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, {}, "a-wet.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, {}, "b-wet.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, {}, "c-wet.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, {}, "d-wet.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"e.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         44100,
         {"--format", "flac"},
         "e-wet.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"f.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {"--double"}, "f-wet.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    };
    for (const auto& c : cases)
    {
        writeTestSignal(at(c.input), c.inputFormat, 2, c.rate, 0.2);
        // No output is named, so the renderer builds the name itself: the input's stem, then -wet,
        // then the extension of the format written.
        std::vector<std::string> arguments = {c.input, "--tail", "0.5"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << c.input << ": " << result.err;
        const Audio output = readAudio(at(c.output));
        EXPECT_EQ(output.info.format, c.expected) << c.input;
        EXPECT_EQ(output.info.samplerate, c.rate) << c.input;
        EXPECT_EQ(output.info.channels, 2) << c.input;
    }
}

// ---------------------------------------------------------------------------

TEST_F(RendererTest, BadInputGetsOneLineNamingTheProblemAndLeavesNothingBehind)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    writeTestSignal(at("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000, 0.1);
    // Creates a file of no bytes, which is reported differently from one with unknown content.
    std::ofstream(at("empty.wav")).close();
    {
        // The inner scope closes the streams at its end. That flushes them to disk before the
        // renderer, a separate process, reads the files.
        std::ofstream corrupt(at("corrupt.wav"), std::ios::binary);
        // A fixed pattern instead of random bytes, so the case is the same on each run.
        for (int i = 0; i < 4096; ++i) corrupt.put(static_cast<char>((i * 7919) >> 3));
        std::ofstream truncated(at("truncated.wav"), std::ios::binary);
        // 30 bytes end inside the format chunk of a WAV file, which runs from byte 12 to byte 36:
        // the file looks like a WAV but cannot be read as one.
        truncated << readText(at("in.wav")).substr(0, 30);
        std::ofstream(at("junk.so")) << "not a library\n";
        std::ofstream(at("taken.wav")) << "someone's file\n";
    }
    // Presets: a good one from the renderer itself, then damaged copies.
    ASSERT_EQ(run({"--save-preset", "good.fxp"}).exitCode, 0);
    const std::string good = readText(at("good.fxp"));
    // 60 bytes of header and 20 of chunk, five floats of 4 bytes. The damage below relies on this
    // layout: byte 0 begins the magic, byte 16 the plug-in's ID, and 70 bytes end halfway through
    // the chunk.
    ASSERT_EQ(good.size(), 80u);
    std::string otherID = good, truncated = good.substr(0, 70), badMagic = good;
    otherID[16] = 'x';
    badMagic[0] = 'X';
    std::ofstream(at("other.fxp"), std::ios::binary) << otherID;
    std::ofstream(at("short.fxp"), std::ios::binary) << truncated;
    std::ofstream(at("magic.fxp"), std::ios::binary) << badMagic;
    // Taken once all fixtures are there, so that any later difference comes from the renderer.
    const std::vector<std::string> before = entries();

    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        // The code tells where the trouble lies: in this table 2 goes with the command line, 3
        // with the input, 4 with the plug-in, 5 with the preset and 6 with the output.
        int exitCode;
        // A part of the message that names the problem; the wording around it is free to change.
        const char* message;
    } cases[] = {
        {"missing input", {"nothing.wav", "out.wav"}, 3, "'nothing.wav' does not exist"},
        {"empty input", {"empty.wav", "out.wav"}, 3, "'empty.wav' is empty"},
        {"corrupt input", {"corrupt.wav", "out.wav"}, 3, "is not an audio file"},
        {"truncated input", {"truncated.wav", "out.wav"}, 3, "truncated.wav"},
        {"directory as input", {".", "out.wav"}, 3, "is a directory"},
        {"six channels", {"six.wav", "out.wav"}, 3, "has 6 channels"},
        {"plug-in missing", {"in.wav", "out.wav", "--plugin", "none.so"}, 4, "does not exist"},
        {"plug-in not a library", {"in.wav", "out.wav", "--plugin", "junk.so"}, 4, "cannot load"},
        {"plug-in without entry", {"in.wav", "out.wav", "--plugin", NO_ENTRY_PLUGIN_PATH}, 4, "has no VST entry"},
        {"entry returns null", {"in.wav", "out.wav", "--plugin", NULL_ENTRY_PLUGIN_PATH}, 4, "returned no effect"},
        {"unknown parameter", {"in.wav", "out.wav", "-p", "Reverb=0.5"}, 2, "unknown parameter 'Reverb'"},
        {"value not a number", {"in.wav", "out.wav", "-p", "Regen=lots"}, 2, "'lots' is not a number"},
        {"value out of range", {"in.wav", "out.wav", "-p", "Regen=2"}, 2, "outside 0..1"},
        {"output directory missing", {"in.wav", "no/such/dir/out.wav"}, 6, "does not exist"},
        {"output is the input", {"in.wav", "in.wav"}, 6, "is the input file"},
        {"output is the input, forced", {"in.wav", "./in.wav", "--force"}, 6, "is the input file"},
        {"output exists", {"in.wav", "taken.wav"}, 6, "already exists (use --force"},
        {"preset for another plug-in", {"in.wav", "out.wav", "--preset", "other.fxp"}, 5, "ID 'xvlt'"},
        {"truncated preset", {"in.wav", "out.wav", "--preset", "short.fxp"}, 5, "truncated"},
        {"preset with a wrong magic", {"in.wav", "out.wav", "--preset", "magic.fxp"}, 5, "'CcnK'"},
        {"preset missing", {"in.wav", "out.wav", "--preset", "none.fxp"}, 5, "does not exist"},
        {"unsupported output format", {"in.wav", "out.wav", "--format", "mp3:pcm8"}, 2, "--format"},
        {"two outputs in one file", {"in.wav", "out.wav", "--save-preset", "./out.wav"}, 2, "the same file"},
        {"unknown option", {"in.wav", "out.wav", "--reverb"}, 2, "--reverb"},
        {"plot without impulse", {"in.wav", "out.wav", "--plot", "p.png"}, 2, "--impulse"},
        {"block size zero", {"in.wav", "out.wav", "--block", "0"}, 2, "--block"},
        {"tail not a number", {"in.wav", "out.wav", "--tail", "nan"}, 2, "--tail: 'nan' is not a number"},
        {"rate not a number", {"--rate", "nan"}, 2, "--rate: 'nan' is not a number"},
        {"warm-up not a number", {"in.wav", "out.wav", "--warm-up", "nan"}, 2, "--warm-up: 'nan'"},
        {"gain infinite", {"in.wav", "out.wav", "--gain", "inf"}, 2, "--gain"},
        {"negative index", {"in.wav", "out.wav", "-p", "-3=0.1"}, 2, "unknown parameter '-3'"},
        {"value too small to tell from 0", {"in.wav", "out.wav", "-p", "Regen=1e-400"}, 2, "too small"},
        {"extension of no format", {"in.wav", "out.mp3"}, 2, ".mp3 is not a format"},
        {"extension of another format", {"in.wav", "o.wav", "--format", "aiff"}, 2, "name the file .aiff"},
        {"gain and normalize", {"in.wav", "out.wav", "--gain", "-3", "--normalize", "-1"}, 2, "not both"},
        {"json and audio on stdout", {"in.wav", "-", "--json"}, 2, "--json"},
        {"three positionals", {"in.wav", "in.wav", "out.wav"}, 2, "--out-dir"},
        {"batch into a directory with no parent", {"in.wav", "--out-dir", "no/such"}, 6, "'no/such' cannot be made"},
    };
    // Each case must fail with its code, exactly one line on stderr and nothing on stdout, so that
    // a script reading stdout never takes an error for data.
    for (const auto& c : cases)
    {
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << c.what << ": " << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(entries(), before) << c.what << ": no output or temporary file is left";
        // The listing above compares names, so a file overwritten in place would pass it. This
        // looks at the content.
        EXPECT_EQ(readText(at("taken.wav")), "someone's file\n") << c.what;
    }
}

TEST_F(RendererTest, UnreadableInputIsNamed)
{
    // For root the permission bits do not prevent reading, so the render would succeed and the
    // test could not show anything.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeTestSignal(at("locked.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    // TearDown can still delete the file: removing it needs write permission on the directory, not
    // on the file.
    fs::permissions(at("locked.wav"), fs::perms::none);
    const RunResult result = run({"locked.wav", "out.wav"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(contains(result.err, "cannot read input file 'locked.wav'")) << result.err;
}

TEST_F(RendererTest, AnInterruptedRenderLeavesNoPartialFile)
{
    // Half an hour at 8 kHz: long enough to be caught in the middle, even on a busy machine.
    writeTestSignal(at("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1800.0);
    // runIn waits for the child to end, so it cannot be used here: the test needs the process ID
    // while the render is still going.
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(directory.c_str()) != 0) _exit(125);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // Started directly and not through a shell, so that the signal sent to `child` reaches the
        // renderer itself. The cast is needed because a bare null in a variable argument list may
        // not be passed as a pointer.
        execl(RENDERER_PATH, RENDERER_PATH, "long.wav", "out.wav", static_cast<char*>(nullptr));
        _exit(126);
    }
    // Wait for the temporary output to appear, then interrupt as Ctrl-C does.
    bool started = false;
    // Looks up to 2000 times with 2 ms between, so about 4 s at least, and stops as soon as a name
    // shows the temporary file. A fixed delay could fall before the start or after the end of the
    // render.
    for (int i = 0; i < 2000 && !started; ++i)
    {
        for (const std::string& name : entries()) started = started || contains(name, ".partial-");
        if (!started) usleep(2000);
    }
    // Sent even when no temporary file was seen, and waited for before the assertion below, so
    // that a failing test leaves no render running.
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(started) << "the render never started";
    // The process has to die of SIGINT itself. Catching it, cleaning up and exiting with 130 would
    // look much the same in a terminal but fail here, because WIFSIGNALED would be false.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "ends by the signal, as shells expect";
    EXPECT_EQ(entries(), (std::vector<std::string>{"long.wav"}));
}

TEST_F(RendererTest, ExistingOutputIsReplacedOnlyWithForce)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    ASSERT_EQ(run({"in.wav", "--tail", "0"}).exitCode, 0);
    const std::string first = readText(at("in-wet.wav"));
    // mix=1 makes this render differ from the first. With equal settings an overwritten file would
    // hold the same bytes, and the next check could not notice it.
    EXPECT_EQ(run({"in.wav", "--tail", "0", "-p", "mix=1"}).exitCode, 6);
    EXPECT_EQ(readText(at("in-wet.wav")), first);
    EXPECT_EQ(run({"in.wav", "--tail", "0", "-p", "mix=1", "--force"}).exitCode, 0);
    EXPECT_NE(readText(at("in-wet.wav")), first);
}

// ---------------------------------------------------------------------------

TEST_F(RendererTest, PresetsRoundTripThroughProgramFiles)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.2);
    const RunResult saved =
        run({"in.wav", "direct.wav", "--tail", "1", "-p", "Regen=0.8", "-p", "mix=0.3", "--save-preset", "p.fxp"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    const std::string bytes = readText(at("p.fxp"));
    // Parsed by the renderer's own reader, which takes the name for use in its messages.
    const cindervault::render::ProgramFile program =
        cindervault::render::parseProgramFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "p.fxp");
    EXPECT_TRUE(program.opaqueChunk);
    EXPECT_EQ(program.pluginID, 0x63766C74);
    EXPECT_EQ(program.parameterCount, 5);
    // Five parameters of 4 bytes each. Checked as a fatal assertion because the memcpy below
    // copies that many bytes.
    ASSERT_EQ(program.chunk.size(), 20u);
    float values[5];
    // The chunk is plain bytes without a float's alignment, so it is copied rather than cast.
    std::memcpy(values, program.chunk.data(), sizeof values);
    // 0 is Regen and 4 is the dry/wet mix, as --list-params numbers them. Index 1 was not given,
    // so it shows that the preset stores untouched parameters at their defaults as well.
    EXPECT_EQ(values[0], 0.8f);
    EXPECT_EQ(values[4], 0.3f);
    EXPECT_EQ(values[1], 0.75f);

    const RunResult loaded = run({"in.wav", "from-preset.wav", "--tail", "1", "--preset", "p.fxp"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    // The preset has to carry the values exactly: a float that lost its last bit on the way
    // through the file would show up here.
    EXPECT_EQ(bitsOf(readAudio(at("from-preset.wav")).floats), bitsOf(readAudio(at("direct.wav")).floats));

    // A --param after the preset wins over it.
    const RunResult listed = run({"--preset", "p.fxp", "-p", "mix=1", "--list-params"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "Regen      0.800000")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "Dry/Wet    1.000000")) << listed.out;
}

TEST_F(RendererTest, EachFactoryPresetRendersAsItsFiveValuesDo)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.1);
    // In the order of the preset's values, since the loop pairs them by index. Two are written in
    // full although the plug-in's own list shows Positin and Distnce; the renderer accepts these
    // spellings.
    const char* const names[] = {"Regen", "Position", "DownRez", "Distance", "Dry/Wet"};
    for (const cindervault::FactoryPreset& preset : cindervault::factoryPresets)
    {
        std::vector<std::string> direct = {"in.wav", "direct.wav", "-f", "--tail", "0.5"};
        // std::to_string writes six decimals, so 0.0625 becomes 0.062500 and reads back exactly. A
        // preset value that needs more decimals would be rounded here, and the two files would
        // then differ.
        for (int i = 0; i < 5; ++i)
            direct.insert(direct.end(), {"-p", std::string(names[i]) + "=" + std::to_string(preset.values[i])});
        ASSERT_EQ(run(direct).exitCode, 0) << preset.name;
        const RunResult named = run({"in.wav", "named.wav", "-f", "--tail", "0.5", "--preset", preset.name, "--json"});
        ASSERT_EQ(named.exitCode, 0) << preset.name << ": " << named.err;
        // Whole files are compared, header included, which works because a render's bytes do not
        // depend on its name or time.
        EXPECT_EQ(readText(at("named.wav")), readText(at("direct.wav"))) << preset.name;
        EXPECT_TRUE(contains(named.out, "\"preset\": \"" + std::string(preset.name) + "\"")) << named.out;
    }
}

TEST_F(RendererTest, APresetNameIsAFactoryPresetAFileOrRefused)
{
    ASSERT_EQ(run({"--save-preset", "saved.fxp", "-p", "Regen=0.8"}).exitCode, 0);
    // A file with exactly the name of a factory preset, which makes a plain Hall ambiguous. It
    // holds Regen 0.8, so the listing tells which of the two was loaded.
    fs::copy_file(at("saved.fxp"), at("Hall"));
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* said; // on stdout, or on stderr when refused
    } cases[] = {
        {{"--preset", "cathedral", "--list-params"}, 0, "Regen      0.687500"},
        {{"--preset", "LO-FI SPACE", "--list-params", "--json"}, 0, "\"value\": 0.1875"},
        {{"--preset", "./Hall", "--list-params"}, 0, "Regen      0.800000"},
        {{"--preset", "Large Hall", "-p", "Regen=0.25", "--list-params"}, 0, "Regen      0.250000"},
        {{"--preset", "Hall", "--list-params"}, 2, "both a factory preset and a file; write ./Hall for the file"},
        {{"--preset", "Arena", "--list-params"}, 2, "(Default, Small Room, Medium Room, Chamber, Hall, Large Hall,"},
        {{"--preset", "Arena.fxp", "--list-params"}, 5, "preset file 'Arena.fxp' does not exist"},
        {{"--preset", "Chamber", "--list-params", "--plugin", OTHER_EFFECT_PLUGIN_PATH},
         5,
         "'Chamber' is Cindervault's"},
    };
    for (const auto& c : cases)
    {
        const RunResult result = run(c.arguments);
        // arguments[1] is the preset's name in each row, so it serves as the label.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1] << ": " << result.err;
        EXPECT_TRUE(contains(c.exitCode == 0 ? result.out : result.err, c.said))
            << c.arguments[1] << ": " << result.out << result.err;
    }
    // The saved program keeps the factory preset's name.
    ASSERT_EQ(run({"--preset", "Chamber", "--save-preset", "chamber.fxp"}).exitCode, 0);
    EXPECT_TRUE(contains(readText(at("chamber.fxp")), "Chamber"));
}

TEST_F(RendererTest, ListPresetsPrintsEveryFactoryPresetWithItsValuesAndPurpose)
{
    // Points to a plug-in that does not exist: the command succeeds only if the listing comes from
    // the renderer's own table.
    const RunResult text = run({"--list-presets", "--plugin", "none.so"});
    ASSERT_EQ(text.exitCode, 0) << "listing needs no plug-in: " << text.err;
    // One heading line, then one line for each preset.
    EXPECT_EQ(lineCount(text.out), 1 + static_cast<int>(cindervault::factoryPresetCount)) << text.out;
    EXPECT_TRUE(contains(text.out, "Lo-Fi Space      0.0625  0.5000  0.1875  0.0000  0.4375  the network")) << text.out;
    // Python parses the JSON, so a misplaced comma or quote fails the test. It prints one value
    // with %g, the same format as the snprintf below, so both sides write a number in the same
    // way.
    const RunResult json = shell("\"$RENDER\" --list-presets --json | python3 -c 'import json, sys\n"
                                 "for p in json.load(sys.stdin)[\"presets\"]:\n"
                                 "    print(p[\"name\"], \"%g\" % p[\"values\"][\"Positin\"], p[\"purpose\"])'");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const cindervault::FactoryPreset& preset : cindervault::factoryPresets)
    {
        char line[160];
        // The value is widened because %g takes a double. values[1] belongs to the parameter shown
        // as Positin, the key the script reads.
        std::snprintf(line, sizeof line, "%s %g %s\n", preset.name, static_cast<double>(preset.values[1]),
                      preset.purpose);
        EXPECT_TRUE(contains(json.out, line)) << json.out;
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(RendererTest, ListParamsPrintsNamesAndDisplayTexts)
{
    const RunResult result = run({"--list-params"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Index, name as the plug-in reports it, and value, with the spacing of the columns. These are
    // also the plug-in's defaults, so a changed default shows here.
    for (const char* line : {"0     Regen      0.500000", "1     Positin    0.750000", "2     DownRez    1.000000",
                             "3     Distnce    0.250000", "4     Dry/Wet    0.500000"})
        EXPECT_TRUE(contains(result.out, line)) << line << "\n" << result.out;
    EXPECT_TRUE(contains(result.out, "position")) << "short forms are shown";
    EXPECT_TRUE(entries().empty()) << "listing renders nothing";
}

// ---------------------------------------------------------------------------

double tailSeconds(const RunResult& result)
{
    // Reads the tail's length from the report's sentence: the text searched for has 11 characters,
    // and the number follows it. Without that text the result is -1, which fails every lower bound
    // and near-match it is used in.
    const std::size_t at = result.out.find(" of input, ");
    if (at == std::string::npos) return -1.0;
    return std::atof(result.out.c_str() + at + 11);
}

TEST_F(RendererTest, TailRingsOutLongerWithMoreRegenAndTheCapIsReported)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.3);
    // A --param before the file names takes one setting and leaves them be.
    const RunResult shortRegen = run({"-p", "Regen=0", "in.wav", "short.wav"});
    const RunResult longRegen = run({"in.wav", "long.wav", "-p", "Regen=1"});
    ASSERT_EQ(shortRegen.exitCode, 0) << shortRegen.err;
    ASSERT_EQ(longRegen.exitCode, 0) << longRegen.err;
    EXPECT_EQ(shortRegen.err, "") << "a tail that died away is not reported as cut";
    EXPECT_EQ(longRegen.err, "");
    // The bounds are wide on purpose: they show that more feedback rings longer and that both
    // tails end by themselves, without fixing an exact length.
    const double shortTail = tailSeconds(shortRegen);
    const double longTail = tailSeconds(longRegen);
    EXPECT_GT(shortTail, 0.1);
    EXPECT_LT(shortTail, 2.5) << shortRegen.out;
    EXPECT_GT(longTail, 5.0) << longRegen.out;
    EXPECT_LT(longTail, 30.0) << "the long tail dies away before the cap, floor or not";

    const RunResult capped = run({"in.wav", "capped.wav", "-p", "Regen=1", "--tail", "2"});
    ASSERT_EQ(capped.exitCode, 0) << capped.err;
    EXPECT_NEAR(tailSeconds(capped), 2.0, 0.01);
    EXPECT_TRUE(contains(capped.err, "cap cut it")) << capped.err;
    // The cap counts from the end of the input: 14400 frames and then 2 s at 48 kHz, 96000, make
    // 110400.
    EXPECT_EQ(readAudio(at("capped.wav")).info.frames, 14400 + 96000) << "0.3 s of input and the 2 s cap";
}

TEST_F(RendererTest, ImpulseReportsItsDecayAndDrawsIt)
{
    const RunResult dull = run({"--impulse", "-o", "short.wav", "-p", "Regen=0.25"});
    const RunResult plotted = run({"--impulse", "-p", "Regen=1", "--plot", "ir.png"});
    ASSERT_EQ(dull.exitCode, 0) << dull.err;
    ASSERT_EQ(plotted.exitCode, 0) << plotted.err;
    // The number starts after the six characters of the label; atof stops at the first character
    // that does not belong to it.
    const auto rt60 = [](const std::string& out)
    {
        const std::size_t at = out.find("RT60: ");
        return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 6);
    };
    EXPECT_GT(rt60(dull.out), 0.2) << dull.out;
    // Four times the Regen setting must at least double the decay time, a loose check that the
    // measurement follows the sound.
    EXPECT_GT(rt60(plotted.out), 2.0 * rt60(dull.out)) << plotted.out;
    EXPECT_TRUE(contains(plotted.out, "initial time gap: ")) << plotted.out;
    EXPECT_TRUE(contains(plotted.out, "Dry/Wet 1.000000")) << "an impulse response is fully wet";

    const std::string png = readText(at("ir.png"));
    ASSERT_GT(png.size(), 1000u);
    // The eight signature bytes of a PNG. The length is given so that the string is built from
    // exactly those bytes.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const Audio response = readAudio(at("cindervault-impulse.wav"));
    EXPECT_EQ(response.info.samplerate, 48000);
    EXPECT_EQ(entries(), (std::vector<std::string>{"cindervault-impulse.wav", "ir.png", "short.wav"}))
        << "the plot's scratch files are gone";
}

// ---------------------------------------------------------------------------
// The same command, the same bytes; every WAV flavour written as float

TEST_F(RendererTest, TheSameCommandGivesTheSameBytesInEveryFormat)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2);
    // The value for --format and the file extension that goes with it; the renderer refuses a name
    // whose extension belongs to another format.
    const std::vector<std::pair<std::string, std::string>> formats = {
        {"wav", "wav"},   {"wav:pcm24", "wav"}, {"wav:double", "wav"}, {"aiff", "aiff"}, {"aiff:float", "aiff"},
        {"flac", "flac"}, {"ogg", "ogg"},       {"rf64", "rf64"},      {"caf", "caf"},   {"w64", "w64"}};
    // An assertion that fails in here leaves the lambda and not the test, so the comparison below
    // would still run and report the files that are missing.
    const auto renderAll = [&](const std::string& prefix)
    {
        for (std::size_t i = 0; i < formats.size(); ++i)
        {
            const std::string name = prefix + std::to_string(i) + "." + formats[i].second;
            const RunResult result = run({"in.wav", name, "--format", formats[i].first, "--tail", "0.5"});
            ASSERT_EQ(result.exitCode, 0) << formats[i].first << ": " << result.err;
        }
    };
    renderAll("first");
    // Time stamps in a file have a resolution of a second.
    sleep(1);
    // A little more than a second in total, so that the two sets are sure to fall in different
    // seconds and a time stamp in a header would show.
    usleep(100000);
    renderAll("second");
    for (std::size_t i = 0; i < formats.size(); ++i)
    {
        const std::string first = readText(at("first" + std::to_string(i) + "." + formats[i].second));
        // A missing file reads as an empty string, and two of those are equal; the size check
        // keeps that from passing.
        EXPECT_GT(first.size(), 1000u);
        // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both binary files
        // when they differ.
        EXPECT_TRUE(first == readText(at("second" + std::to_string(i) + "." + formats[i].second)))
            << formats[i].first << ": the two files differ";
    }
    // Index 6 is the Ogg entry of the table. 0.2 s of input and 0.5 s of tail are 33600 frames at
    // 48 kHz. Equal bytes alone would not show that the file can still be decoded.
    EXPECT_EQ(readAudio(at("first6.ogg")).info.frames, 48000 * 7 / 10) << "the Ogg file still reads";
}

TEST_F(RendererTest, ExtensibleAndRf64WavAreWrittenAsFloatWithoutClipping)
{
    // sox writes 24-bit WAV as WAVE_FORMAT_EXTENSIBLE; a hot sweep drives the reverb's output past full scale.
    const RunResult made = shell("sox -n -r 48000 -c 2 -b 24 hot.wav synth 1 sine 20-20000 gain -0.5");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Checks the fixture before using it: if sox wrote a plain WAV here, the test would pass
    // without touching the extensible case.
    ASSERT_EQ(readAudio(at("hot.wav")).info.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    const RunResult result = run({"hot.wav", "-p", "mix=0.7", "--tail", "1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(contains(result.err, "clipped")) << result.err;
    const Audio output = readAudio(at("hot-wet.wav"));
    // The output is a plain float WAV, not the extensible kind of the input.
    EXPECT_EQ(output.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    double peak = 0.0;
    for (double sample : output.samples) peak = std::max(peak, std::fabs(sample));
    // An integer format would stop at full scale. A peak above 1.0 shows that the float file holds
    // the overshoot, which is also why no clipping is reported.
    EXPECT_GT(peak, 1.0) << "what lies beyond full scale is kept";

    // ffmpeg's RF64, named .wav: a plain float WAV under the name as written.
    const RunResult rf64 = shell("ffmpeg -v error -f lavfi -i sine=f=440:d=0.2 -ac 2 -c:a pcm_s24le -rf64 always "
                                 "big.wav && \"$RENDER\" big.wav --tail 0 -q");
    ASSERT_EQ(rf64.exitCode, 0) << rf64.err;
    // Again a check on the fixture, this time on the file from ffmpeg: its name says .wav, but its
    // content is RF64.
    ASSERT_EQ(readAudio(at("big.wav")).info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    EXPECT_EQ(readAudio(at("big-wet.wav")).info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// ---------------------------------------------------------------------------
// The warm reverb

double reportedRt60(const std::string& out)
{
    // -1 when the line is missing. When the report says the figure is not measurable, atof finds
    // no digits and gives 0, so that case fails the comparisons below as well.
    const std::size_t at = out.find("RT60: ");
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 6);
}

TEST_F(RendererTest, ImpulseMeetsTheWarmReverbAsASteadyMeasurementDoes)
{
    for (const char* regen : {"0.2", "0.5", "1"})
    {
        const std::string setting = std::string("Regen=") + regen;
        // Steady: the impulse long after the feedback gain reached its ceiling.
        const RunResult steady = run({"--impulse", "-o", "steady.wav", "-f", "-p", setting, "--warm-up", "3"});
        // No --warm-up, so this takes the renderer's default. It must agree within 5 percent with
        // the 3 s warm-up above, taken as the steady state.
        const RunResult warm = run({"--impulse", "-o", "warm.wav", "-f", "-p", setting});
        const RunResult cold = run({"--impulse", "-o", "cold.wav", "-f", "-p", setting, "--warm-up", "0"});
        ASSERT_EQ(steady.exitCode, 0) << steady.err;
        ASSERT_EQ(warm.exitCode, 0) << warm.err;
        ASSERT_EQ(cold.exitCode, 0) << cold.err;
        const double steadyRt60 = reportedRt60(steady.out);
        EXPECT_NEAR(reportedRt60(warm.out), steadyRt60, 0.05 * steadyRt60) << regen << "\n" << warm.out;
        EXPECT_TRUE(contains(warm.out, "warmed up for 0.50 s")) << warm.out;
        // The cold start is compared at 0.5 and 1, where it has to come out at least 15 percent
        // short. This proves that the warm-up matters and that the agreement above is not there by
        // chance.
        if (std::string(regen) != "0.2")
        {
            EXPECT_LT(reportedRt60(cold.out), 0.85 * steadyRt60) << "a cold start is audibly shorter: " << regen;
        }
    }
}

TEST_F(RendererTest, WarmUpLastsAsLongAsTheClockNeedsAndIsLeftOutOfTheOutput)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    // DownRez 0 ticks 24 times a second: the gain's walk takes minutes of silence.
    const RunResult slow = run({"in.wav", "slow.wav", "--json", "-p", "rez=0", "--tail", "0"});
    const RunResult fast = run({"in.wav", "fast.wav", "--json", "--tail", "0"});
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    ASSERT_EQ(fast.exitCode, 0) << fast.err;
    // The comma after the number belongs to the search: it rules out longer figures such as 1000.5
    // or 0.52.
    EXPECT_TRUE(contains(slow.out, "\"warm_up_seconds\": 1000,")) << slow.out;
    EXPECT_TRUE(contains(fast.out, "\"warm_up_seconds\": 0.5,")) << fast.out;
    EXPECT_EQ(readAudio(at("fast.wav")).info.frames, 4800) << "the input's length: the warm-up is not written";
}

// ---------------------------------------------------------------------------
// Where the tail ends

TEST_F(RendererTest, TheTailEndsWhereverTheBlocksFall)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.3);
    std::vector<std::vector<float>> outputs;
    // 65536 is longer than the 14400 frames of input, so the whole input fits in one block; 64 is
    // the other extreme. An end of tail rounded to whole blocks would give three different
    // lengths.
    for (const char* block : {"64", "512", "65536"})
    {
        const std::string name = std::string("b") + block + ".wav";
        const RunResult result = run({"in.wav", name, "--block", block, "-p", "Regen=0.8"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        outputs.push_back(readAudio(at(name)).floats);
    }
    EXPECT_EQ(outputs[0].size(), outputs[1].size());
    EXPECT_EQ(outputs[0].size(), outputs[2].size());
    // The smallest and the largest block are compared bit by bit, the middle one by its length
    // above.
    EXPECT_EQ(bitsOf(outputs[0]), bitsOf(outputs[2]));
}

TEST_F(RendererTest, ADryOnlyMixHasNoTail)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.3);
    const RunResult result = run({"in.wav", "dry.wav", "-p", "mix=0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With nothing of the reverb in the mix the output falls silent with the input, so there is no
    // reason to render the 30 s that a long Regen might need.
    EXPECT_LE(tailSeconds(result), 0.1) << result.out;
}

TEST_F(RendererTest, ACapThatCutsASoundingTailFadesItOut)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.3);
    const RunResult faded = run({"in.wav", "faded.wav", "-p", "Regen=1", "--tail", "2"});
    const RunResult cut = run({"in.wav", "cut.wav", "-p", "Regen=1", "--tail", "2", "--fade", "0"});
    ASSERT_EQ(faded.exitCode, 0) << faded.err;
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_TRUE(contains(faded.err, "with a fade")) << faded.err;
    EXPECT_FALSE(contains(cut.err, "with a fade")) << cut.err;
    const Audio withFade = readAudio(at("faded.wav"));
    const Audio without = readAudio(at("cut.wav"));
    ASSERT_EQ(withFade.info.frames, 14400 + 96000);
    ASSERT_EQ(without.info.frames, withFade.info.frames);
    // 50 ms at 48 kHz are 2400 frames, and the factor 2 turns frames into interleaved samples: 2 x
    // (110400 - 2400) = 216000 samples must be untouched.
    const std::size_t fadeStart = 2 * static_cast<std::size_t>(withFade.info.frames - 2400);
    EXPECT_TRUE(std::equal(withFade.floats.begin(), withFade.floats.begin() + static_cast<std::ptrdiff_t>(fadeStart),
                           without.floats.begin()))
        << "the fade touches the last 50 ms only";
    // The fade has to reach exactly zero on the last sample. The check after it shows that the
    // tail was still sounding there, so the zero comes from the fade.
    EXPECT_EQ(withFade.floats.back(), 0.0f);
    EXPECT_NE(without.floats.back(), 0.0f);
}

// ---------------------------------------------------------------------------
// Names and presets

TEST_F(RendererTest, TheDefaultOutputKeepsTheExtensionAsWritten)
{
    writeTestSignal(at("take.WAV"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    writeTestSignal(at("loop.Aif"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    ASSERT_EQ(run({"take.WAV", "--tail", "0"}).exitCode, 0);
    ASSERT_EQ(run({"loop.Aif", "--tail", "0"}).exitCode, 0);
    ASSERT_EQ(run({"loop.Aif", "--tail", "0", "--format", "flac"}).exitCode, 0);
    // Sorted by byte value: the hyphen comes before the dot, so loop-wet.Aif precedes loop.Aif.
    // The flac render shows that asking for another format replaces the extension instead of
    // keeping it.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"loop-wet.Aif", "loop-wet.flac", "loop.Aif", "take-wet.WAV", "take.WAV"}));
}

TEST_F(RendererTest, APresetChunkShorterThanThePluginsIsLoadedWithAWarning)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    ASSERT_EQ(run({"--save-preset", "full.fxp", "-p", "Regen=0.9", "-p", "Positin=0.1"}).exitCode, 0);
    // Keep 8 of the 20 bytes: Regen and Position.
    std::string bytes = readText(at("full.fxp")).substr(0, 68);
    // Both sizes are stored with the high byte first, so changing the last byte is enough: 68 - 8
    // = 60 here and 8 for the chunk. The full file's 72 and 20 fit into that one byte too, so the
    // bytes before it are already zero.
    bytes[7] = 60; // the byte count after the first eight
    bytes[59] = 8; // the chunk's size
    std::ofstream(at("short.fxp"), std::ios::binary) << bytes;
    const RunResult result = run({"--preset", "short.fxp", "--list-params"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "warning: preset 'short.fxp' holds 8 bytes")) << result.err;
    // One warning and no error: a short chunk is accepted, and the exit code stays 0.
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_TRUE(contains(result.out, "Positin    0.100000")) << "what the chunk holds is loaded: " << result.out;
}

// ---------------------------------------------------------------------------
// Pipes

TEST_F(RendererTest, PipesCarryTheSameBytesAsFiles)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.3);
    ASSERT_EQ(run({"in.wav", "direct.wav", "--tail", "1"}).exitCode, 0);
    // Three routes joined by &&: WAV in and out through pipes, FLAC in and out through pipes, and
    // a file rendered to a redirected standard output. A pipeline reports its last command's
    // status, so the comparisons below are what show that the middle step worked.
    const RunResult piped =
        shell("sox in.wav -t wav - | \"$RENDER\" - - --tail 1 | sox -t wav - piped.wav && "
              "sox in.wav -t flac - | \"$RENDER\" - --tail 1 --format flac | ffmpeg -v error -f flac -i - -f wav "
              "-c:a pcm_f32le viaffmpeg.wav && \"$RENDER\" in.wav - --tail 1 > stdout.wav");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(contains(piped.err, "wet: standard output")) << "the report goes to stderr: " << piped.err;
    EXPECT_EQ(readText(at("stdout.wav")), readText(at("direct.wav"))) << "standard output gets the file's bytes";
    const Audio direct = readAudio(at("direct.wav"));
    // sox carries samples as 32-bit integers, and the FLAC keeps the input's 16 bits.
    const auto largestDifference = [&direct](const Audio& other)
    {
        // A different length starts at 1.0, far above either limit, so it fails even if the
        // samples that both files hold agree.
        double largest = other.info.frames == direct.info.frames ? 0.0 : 1.0;
        for (std::size_t i = 0; i < direct.samples.size() && i < other.samples.size(); ++i)
            largest = std::max(largest, std::fabs(other.samples[i] - direct.samples[i]));
        return largest;
    };
    // 32-bit integers are accurate to about 5e-10, well under this limit; the FLAC route gets one
    // 16-bit step, 1/32768.
    EXPECT_LT(largestDifference(readAudio(at("piped.wav"))), 1e-6);
    EXPECT_LT(largestDifference(readAudio(at("viaffmpeg.wav"))), 1.0 / 32768.0);
}

// ---------------------------------------------------------------------------
// Many files in one call

TEST_F(RendererTest, ABatchFinishesTheGoodFilesAndReportsTheBadOne)
{
    fs::create_directory(at("wet"));
    writeTestSignal(at("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2);
    // Mono at 44.1 kHz next to stereo at 48 and 96 kHz, so that a rate or channel count carried
    // over from one file to the next would change the bytes compared below.
    writeTestSignal(at("b.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.3);
    writeTestSignal(at("c.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 96000, 0.1);
    std::ofstream(at("bad.wav")) << "not audio\n";
    const RunResult batch = run({"--out-dir", "wet", "-j", "3", "a.wav", "bad.wav", "b.flac", "c.wav", "--tail", "1"});
    // The batch ends with the failed file's code although the other three were written.
    EXPECT_EQ(batch.exitCode, 3) << batch.err;
    EXPECT_TRUE(contains(batch.err, "error: input file 'bad.wav' is not an audio file")) << batch.err;
    EXPECT_TRUE(contains(batch.err, "1 of 4 files failed")) << batch.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(at("wet"))) written.push_back(entry.path().filename());
    std::sort(written.begin(), written.end());
    // The failed file leaves neither an output nor a temporary file in the directory.
    EXPECT_EQ(written, (std::vector<std::string>{"a-wet.wav", "b-wet.flac", "c-wet.wav"}));

    // Each is what rendering it alone gives.
    for (const char* input : {"a.wav", "b.flac", "c.wav"})
    {
        const std::string alone = std::string("alone-") + input;
        ASSERT_EQ(run({input, alone, "--tail", "1"}).exitCode, 0);
        // The name the batch is expected to give: b.flac becomes b-wet.flac.
        const std::string name = fs::path(input).stem().string() + "-wet" + fs::path(input).extension().string();
        EXPECT_EQ(readText(at("wet/" + name)), readText(at(alone))) << input;
    }

    // Two inputs with one output name: refused before anything is rendered.
    fs::create_directory(at("x"));
    fs::create_directory(at("other"));
    // Same file name in another folder: both inputs would be written to other/a-wet.wav, and one
    // would replace the other.
    fs::copy_file(at("a.wav"), at("x/a.wav"));
    const RunResult clash = run({"--out-dir", "other", "a.wav", "x/a.wav"});
    EXPECT_EQ(clash.exitCode, 2) << clash.err;
    EXPECT_TRUE(contains(clash.err, "would be the same file")) << clash.err;
    EXPECT_TRUE(fs::is_empty(at("other")));
}

// ---------------------------------------------------------------------------
// Level

TEST_F(RendererTest, GainAndNormalizeSetTheLevelAndIntegerClippingIsCounted)
{
    // 0.9 instead of the usual 0.5, so that 12 dB of gain further down is sure to go past full
    // scale.
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.3, 0.9);
    ASSERT_EQ(run({"in.wav", "plain.wav", "--tail", "1"}).exitCode, 0);
    ASSERT_EQ(run({"in.wav", "down.wav", "--tail", "1", "--gain", "-6"}).exitCode, 0);
    ASSERT_EQ(run({"in.wav", "norm.wav", "--tail", "1", "--normalize", "-1"}).exitCode, 0);
    const Audio plain = readAudio(at("plain.wav"));
    const Audio down = readAudio(at("down.wav"));
    const Audio normalised = readAudio(at("norm.wav"));
    ASSERT_EQ(down.floats.size(), plain.floats.size());
    // -6 dB is a factor of 0.501. It is rounded to float before multiplying, because the
    // comparison below is exact and the order of rounding decides the last bit.
    const float factor = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    // Takes every 997th sample, which keeps the output short if it fails. The step is odd, so it
    // alternates between the left and right channel.
    for (std::size_t i = 0; i < plain.floats.size(); i += 997) EXPECT_EQ(down.floats[i], plain.floats[i] * factor);
    double peak = 0.0;
    for (float sample : normalised.floats) peak = std::max(peak, static_cast<double>(std::fabs(sample)));
    // -1 dBFS is 0.891. The peak may not exceed it, and the next line lets it fall short by at
    // most 0.01 percent.
    EXPECT_LE(peak, std::pow(10.0, -1.0 / 20.0));
    EXPECT_GT(peak, std::pow(10.0, -1.0 / 20.0) * 0.9999);

    // 16-bit output of a hot render clips; the warning counts the samples. Normalised, nothing clips.
    const RunResult hot = run({"in.wav", "hot.wav", "--tail", "1", "--gain", "12", "--format", "wav:pcm16"});
    ASSERT_EQ(hot.exitCode, 0) << hot.err;
    // Repeats the count from the plain render: 12 dB is a factor of 10 to the 0.6, or 3.98, and
    // each sample beyond 1.0 after that counts as one. The warning has to give the same number.
    std::size_t beyond = 0;
    for (float sample : plain.floats) beyond += std::fabs(sample * static_cast<float>(std::pow(10.0, 0.6))) > 1.0f;
    // Without any clipping the test would prove nothing about the warning.
    EXPECT_GT(beyond, 0u);
    EXPECT_TRUE(contains(hot.err, "warning: " + std::to_string(beyond) + " samples beyond full scale")) << hot.err;
    const RunResult safe = run({"in.wav", "safe.wav", "--tail", "1", "--normalize", "0", "--format", "wav:pcm16"});
    ASSERT_EQ(safe.exitCode, 0) << safe.err;
    EXPECT_FALSE(contains(safe.err, "clipped")) << safe.err;
}

// ---------------------------------------------------------------------------
// The report for scripts

TEST_F(RendererTest, JsonReportsParseAndCarryTheFigures)
{
    fs::create_directory(at("wet"));
    writeTestSignal(at("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2);
    writeTestSignal(at("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3);
    // A JSON parser reads every line and prints the fields scripts use.
    const std::string parse =
        " | python3 -c 'import json, sys\n"
        "for line in sys.stdin:\n"
        "    r = json.loads(line)\n"
        "    print(r[\"output\"], r[\"rate\"], r[\"frames\"], r[\"input_seconds\"], r[\"tail_seconds\"], "
        "r[\"tail_cut_by_cap\"], r[\"peak_dbfs\"], r[\"clipped_samples\"], r.get(\"rt60_seconds\"), "
        "len(r.get(\"rt60_bands\", {})), r.get(\"initial_time_gap_seconds\"))'";
    const RunResult batch = shell("\"$RENDER\" --out-dir wet a.wav b.wav --tail 1 --json" + parse);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    // One JSON object per file, each on its own line; the script parses line by line and would
    // stop at an object spread over several.
    EXPECT_EQ(lineCount(batch.out), 2) << batch.out;
    // 57600 frames are 0.2 s and 1 s at 48 kHz. The second file has 1.3 s at 44.1 kHz, which is
    // 57330. True means that the cap ended the tail.
    EXPECT_TRUE(contains(batch.out, "wet/a-wet.wav 48000 57600 0.2 1 True ")) << batch.out;
    EXPECT_TRUE(contains(batch.out, "wet/b-wet.wav 44100 57330 0.3 1 True ")) << batch.out;
    // The last four fields in order: no clipped samples, no RT60, no bands, no time gap. Fields
    // that are absent print as None or 0 because the script reads them with get().
    EXPECT_TRUE(contains(batch.out, " 0 None 0 None\n")) << "no clipping, no impulse figures: " << batch.out;

    const RunResult impulse = shell("\"$RENDER\" --impulse --json" + parse);
    ASSERT_EQ(impulse.exitCode, 0) << impulse.err;
    EXPECT_TRUE(contains(impulse.out, "cindervault-impulse.wav 48000 ")) << impulse.out;
    EXPECT_TRUE(contains(impulse.out, " False ")) << "the tail died away: " << impulse.out;
    EXPECT_TRUE(contains(impulse.out, " 7 0.005")) << "seven octave bands and a gap of about 5 ms: " << impulse.out;
}

TEST_F(RendererTest, HelpAndTheReadmeAgreeOnTheOptionsAndTheExitCodes)
{
    const RunResult help = run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::string readme = readText(README_PATH);
    // The options are looked for between these two headings, so other tables in the README do not
    // count.
    const std::size_t usage = readme.find("### Usage");
    const std::size_t section = readme.find("### Exit codes");
    ASSERT_NE(usage, std::string::npos);
    ASSERT_NE(section, std::string::npos);

    // The long options: those --help lists, and those the README's table names in its first column.
    const auto longOptions = [](const std::string& text, bool helpText)
    {
        // A set, so that the order of the options and a second mention make no difference to the
        // comparison.
        std::set<std::string> names;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            std::string head = line;
            if (helpText)
            {
                if (line.rfind("  -", 0) != 0) continue;
                // Keeps the indentation and the first word and drops the rest, so that an option
                // merely mentioned in another one's description is not counted.
                head = line.substr(0, line.find(' ', line.find("-")));
            }
            else
            {
                if (line.rfind("| ", 0) != 0) continue;
                // The first column of the table: from the start of the row up to the next bar.
                head = line.substr(0, line.find(" |", 2));
            }
            // Collects every option in the piece. A name runs over small letters and hyphens, so
            // --warm-up followed by a space or a backtick ends there; at the end of the text
            // substr takes what is left.
            for (std::size_t at = head.find("--"); at != std::string::npos; at = head.find("--", at + 2))
                names.insert(head.substr(at, head.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2) - at));
        }
        return names;
    };
    EXPECT_EQ(longOptions(help.out, true), longOptions(readme.substr(usage, section - usage), false));

    std::istringstream rows(readme.substr(section));
    std::string row;
    int codes = 0;
    while (std::getline(rows, row))
    {
        // Keeps rows such as "| 3 | ...", where the third character is a digit, and skips the
        // heading, the dashes and ordinary text. The length is tested first so that row[2] exists.
        if (row.size() < 5 || row[0] != '|' || !std::isdigit(static_cast<unsigned char>(row[2]))) continue;
        const std::string code = row.substr(2, row.find(' ', 2) - 2);
        // Skips the bar and the space after it. For "| 3 | text |" the bar is at 4 and the text
        // starts at 6; the next line cuts the closing bar off.
        std::string meaning = row.substr(row.find('|', 2) + 2);
        meaning = meaning.substr(0, meaning.rfind(" |"));
        // The README marks code with backticks and the help text is plain, so they are removed
        // before comparing.
        for (std::size_t at = meaning.find('`'); at != std::string::npos; at = meaning.find('`')) meaning.erase(at, 1);
        EXPECT_TRUE(contains(help.out, "  " + code + "  " + meaning + "\n")) << row;
        ++codes;
    }
    // Fixes the number of rows: if the table moved or changed its layout, the loop would find none
    // and pass without checking anything.
    EXPECT_EQ(codes, 8);
}

// ---------------------------------------------------------------------------
// No file damaged, no wrong figure reported as right

double peakOf(const Audio& audio)
{
    // The largest distance from zero on any channel; a file without samples gives 0.
    double peak = 0.0;
    for (double value : audio.samples) peak = std::max(peak, std::fabs(value));
    return peak;
}

TEST_F(RendererTest, NormalizeBringsProgrammeToLevelButNeverASilentInputsFloor)
{
    writeTestSignal(at("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 1.0, 0.0);
    // 2e-5 is about -94 dBFS: not digital silence, but quiet enough to count as silent. The next
    // file, at 0.01 or -40 dBFS, is quiet programme and must be raised.
    writeTestSignal(at("dither.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 1.0, 2e-5);
    writeTestSignal(at("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 1.0, 0.01);
    const struct
    {
        const char* input;
        bool scaled;
    } cases[] = {{"silence.wav", false}, {"dither.wav", false}, {"quiet.wav", true}};
    for (const auto& c : cases)
    {
        const RunResult result = run({c.input, "out.wav", "-f", "--normalize", "-1", "--tail", "1"});
        ASSERT_EQ(result.exitCode, 0) << c.input << ": " << result.err;
        const double peak = peakOf(readAudio(at("out.wav")));
        // Compares two truth values, so it fails both when the warning is missing and when it
        // appears for the file that was scaled.
        EXPECT_EQ(contains(result.err, "warning: the input is silent"), !c.scaled) << c.input << ": " << result.err;
        if (c.scaled)
            EXPECT_NEAR(20.0 * std::log10(peak), -1.0, 0.01) << c.input;
        else
            EXPECT_LT(peak, 0.01) << c.input << ": the plug-in's floor stays where it is";
    }
}

TEST_F(RendererTest, EveryWrittenPathIsARegularFileOrNothingYet)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    // Opening a FIFO for writing waits for a reader, and there is none here. The renderer has to
    // look at the path before opening it, or the run would not return.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    // Link targets are relative to the directory that holds the link, so these resolve wherever
    // the test directory lies.
    fs::create_symlink("fifo", at("to-fifo"));
    fs::create_symlink("fifo", at("fifo.png"));
    fs::create_symlink("nowhere/x", at("dangling"));
    fs::create_directory(at("dir"));
    std::ofstream(at("old.fxp")) << "old";
    const struct
    {
        std::vector<std::string> arguments; // the target follows
        const char* target;
        const char* message;
    } cases[] = {
        {{"in.wav"}, "fifo", "output 'fifo' is not a regular file"},
        {{"in.wav"}, "to-fifo", "is not a regular file"},
        {{"in.wav"}, "dangling", "is not a regular file"},
        {{"--save-preset"}, "fifo", "saved preset 'fifo' is not a regular file"},
        {{"--save-preset"}, "to-fifo", "saved preset"},
        {{"--save-preset"}, "dangling", "saved preset"},
        {{"--save-preset"}, "dir", "saved preset 'dir' is a directory"},
        {{"in.wav", "out.wav", "--save-preset"}, "fifo", "saved preset 'fifo' is not a regular file"},
        {{"--impulse", "--plot"}, "fifo.png", "plot 'fifo.png' is not a regular file"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        // -f is added to each case, so that the refusal comes from the kind of file and not from
        // the rule about existing files.
        arguments.insert(arguments.end(), {c.target, "-f", "--tail", "0.1"});
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 6) << c.target << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << result.err;
    }
    // The special files must still be what they were: writing a temporary file and renaming it
    // over the target would have put a regular file in their place.
    EXPECT_EQ(fs::status(at("fifo")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_FALSE(fs::exists(at("out.wav"))) << "nothing is rendered when a written path is refused";

    // A link to standard output where that is a pipe is not replaced; an
    // existing preset is refused before anything is written, as it is.
    fs::create_symlink("/proc/self/fd/1", at("to-stdout"));
    const RunResult piped = shell("$RENDER --save-preset to-stdout -f | cat");
    // The exit code here would be that of cat, so the message and the surviving link are checked
    // instead.
    EXPECT_TRUE(contains(piped.err, "is not a regular file")) << piped.err;
    EXPECT_TRUE(fs::is_symlink(at("to-stdout")));
    // Without -f this time, on an ordinary file: the other reason to refuse, with the same exit
    // code.
    const RunResult existing = run({"--save-preset", "old.fxp"});
    EXPECT_EQ(existing.exitCode, 6);
    EXPECT_TRUE(contains(existing.err, "saved preset 'old.fxp' already exists (use --force")) << existing.err;
    EXPECT_EQ(readText(at("old.fxp")), "old");
    for (const std::string& name : entries()) EXPECT_FALSE(contains(name, ".partial-")) << name;
}

TEST_F(RendererTest, AnOutputPastWhatItsContainerCountsIsRf64OrRefused)
{
    // The 4 GiB of WAV and AIFF, lowered for the test to 200,000 bytes: half
    // a second of float stereo at 48 kHz is 192,000.
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.5);
    // The assignment in front applies to that one command, so the other renders keep the real
    // limit. The text ends in a space, and the loop below relies on its length to find the
    // output's name.
    const std::string limited = "CINDERVAULT_RENDER_TEST_BYTE_LIMIT=200000 $RENDER in.wav ";
    ASSERT_EQ(run({"in.wav", "plain.wav", "--tail", "2"}).exitCode, 0);
    const struct
    {
        // A float stereo frame takes 8 bytes. With a 2 s tail there are 120000 frames or 960,000
        // bytes, well past the limit; with no tail the 24000 frames stay under it.
        std::string command;
        int exitCode;
        int format; // of the file written, 0: none
    } cases[] = {
        {limited + "long.wav --tail 2", 0, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {limited + "short.wav --tail 0", 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {limited + "- --tail 2 > piped.wav", 0, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {limited + "long.aiff --tail 2", 6, 0},
        {limited + "long.w64 --tail 2", 0, SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    };
    for (const auto& c : cases)
    {
        const RunResult result = shell(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.command << ": " << result.err;
        // Cuts the word after the common prefix: "long.wav --tail 2" gives long.wav.
        const std::string output =
            c.command.substr(limited.size(), c.command.find(' ', limited.size()) - limited.size());
        const std::string file = output == "-" ? "piped.wav" : output;
        // AIFF has no larger variant to turn to, so it is refused, and no part of the file may
        // remain.
        if (c.format == 0)
        {
            EXPECT_TRUE(contains(result.err, "would grow past what its format")) << result.err;
            EXPECT_FALSE(fs::exists(at(file)));
            continue;
        }
        EXPECT_EQ(readAudio(at(file)).info.format, c.format) << c.command;
    }
    // The RF64 holds what the plain WAV holds, to the bit.
    EXPECT_EQ(bitsOf(readAudio(at("long.wav")).floats), bitsOf(readAudio(at("plain.wav")).floats));
    // The first four bytes of the file itself, without relying on how libsndfile reports the
    // format.
    EXPECT_EQ(readText(at("long.wav")).substr(0, 4), "RF64");
    for (const std::string& name : entries()) EXPECT_FALSE(contains(name, ".partial-")) << name;
}

TEST_F(RendererTest, AnInputCutShortIsAnInputErrorUnlessAsked)
{
    const struct
    {
        const char* name;
        int format;
    } formats[] = {{"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                   {"b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                   {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                   {"d.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
                   {"e.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT}};
    for (const auto& f : formats)
    {
        writeTestSignal(at(f.name), f.format, 2, 48000, 2.0);
        // Ogg pages are large: the reverb's noisy tail gives enough of them to cut between.
        if ((f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
        {
            ASSERT_EQ(run({"a.wav", f.name, "-f", "--tail", "4", "-p", "mix=1"}).exitCode, 0);
        }
        const std::string whole = readText(at(f.name));
        // Keeps 60 percent of the bytes: the header still promises the full length, but the data
        // ends early.
        std::ofstream(at(std::string("cut-") + f.name), std::ios::binary) << whole.substr(0, whole.size() * 6 / 10);
        // Once by name and once through standard input, where the renderer cannot ask a file for
        // its size.
        for (const std::string& input : {std::string("cut-") + f.name, std::string("- < cut-") + f.name})
        {
            const RunResult refused = shell("$RENDER " + input + " out.wav -f --tail 0");
            EXPECT_EQ(refused.exitCode, 3) << input << ": " << refused.err;
            const RunResult allowed = shell("$RENDER " + input + " out.wav -f --tail 0 --allow-truncated");
            if (f.format == (SF_FORMAT_CAF | SF_FORMAT_FLOAT)) continue; // libsndfile refuses it as malformed
            EXPECT_EQ(allowed.exitCode, 0) << input << ": " << allowed.err;
            // Asks for more than half a second of the 2 s. The limit is loose because an Ogg file
            // can be cut only between pages, so less than 60 percent of the sound may remain.
            EXPECT_GT(readAudio(at("out.wav")).info.frames, 48000 / 2) << input << ": what is there is rendered";
        }
        EXPECT_EQ(run({f.name, "out.wav", "-f", "--tail", "0"}).exitCode, 0) << f.name << " whole";
    }
    // Headers streamed with their length unknown (sox and ffmpeg write these to a pipe) are not cut short.
    const RunResult streamed = shell("$RENDER - out.wav -f --tail 0 < a.wav && sox a.wav -t wav - | cat > s.wav && "
                                     "$RENDER s.wav out.wav -f --tail 0");
    // The cat in between makes sox write to a pipe, where it cannot go back and fill in the real
    // length. Such a header disagrees with the data just as a cut file's does, yet it has to be
    // accepted.
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
}

TEST_F(RendererTest, EveryWriteToStandardOutputIsChecked)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    // Writing to /dev/full fails with "no space left". Output is buffered, so the error may come
    // up only at the final flush, and a renderer that does not check there would exit with 0. The
    // last row sends audio, the others a report or a listing.
    const struct
    {
        const char* command;
        const char* message;
    } cases[] = {
        {"$RENDER in.wav out.wav -f --tail 0 --json > /dev/full", "cannot write to standard output"},
        {"$RENDER in.wav out.wav -f --tail 0 > /dev/full", "cannot write to standard output"},
        {"$RENDER --list-params > /dev/full", "cannot write to standard output"},
        {"$RENDER --list-params --json > /dev/full", "cannot write to standard output"},
        {"$RENDER in.wav - --tail 0 > /dev/full", "writing standard output failed"},
    };
    for (const auto& c : cases)
    {
        const RunResult result = shell(c.command);
        EXPECT_EQ(result.exitCode, 6) << c.command << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << c.command << ": " << result.err;
    }
}

TEST_F(RendererTest, EverySeedGivesItsOwnNoiseAndTheSameSeedTheSameBits)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.1);
    std::set<std::string> renders;
    // Both ends of the unsigned 32-bit range are included: 4294967295 is its largest value.
    for (const char* seed : {"0", "1", "2", "4294967295"})
    {
        ASSERT_EQ(run({"in.wav", "a.wav", "-f", "--tail", "0.5", "--seed", seed}).exitCode, 0);
        ASSERT_EQ(run({"in.wav", "b.wav", "-f", "--tail", "0.5", "--seed", seed}).exitCode, 0);
        EXPECT_EQ(readText(at("a.wav")), readText(at("b.wav"))) << "seed " << seed;
        // insert reports false when the set already holds the same bytes, which is how two seeds
        // with the same noise would be found.
        EXPECT_TRUE(renders.insert(readText(at("a.wav"))).second) << "seed " << seed << " has noise of its own";
    }
}

TEST_F(RendererTest, ImpulseFiguresAreMeasuredOrNull)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* text; // in the report for people
        // Compared with the length of the written file: 3.0 s means at least 144000 frames at 48
        // kHz.
        double leastTail; // seconds the response runs at least
        bool measured;
    } cases[] = {
        {{"-p", "Regen=1", "--tail", "3"}, "RT60: not measurable (the --tail cap cut", 3.0, false},
        {{"-p", "DownRez=0"}, "RT60: not measurable (the --tail cap cut", 29.0, false},
        {{}, "RT60: 2.", 2.0, true},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = {"--impulse", "-f"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult human = run(arguments);
        ASSERT_EQ(human.exitCode, 0) << human.err;
        EXPECT_TRUE(contains(human.out, c.text)) << human.out;
        // The same command once more with --json, so both reports describe the same response.
        arguments.push_back("--json");
        const RunResult json = run(arguments);
        // An unmeasured figure has to be null, not 0 or a guess, and a measured one must not be
        // null. The next line asks the same of the 1000 Hz band.
        EXPECT_EQ(contains(json.out, "\"rt60_seconds\": null"), !c.measured) << json.out;
        EXPECT_EQ(contains(json.out, "\"1000\": null"), !c.measured) << json.out;
        EXPECT_GE(readAudio(at("cindervault-impulse.wav")).info.frames, c.leastTail * 48000) << json.out;
    }
}

// A number of the --json line (NAN for null or missing).
double jsonNumber(const std::string& line, const std::string& key)
{
    // The opening quote is part of the search, so that 1000 is not found inside a longer key. The
    // first match on the line counts.
    const std::string quoted = "\"" + key + "\": ";
    const std::size_t at = line.find(quoted);
    // Each comparison with NAN is false, so a test that expects a number fails when it is missing.
    if (at == std::string::npos || line.compare(at + quoted.size(), 4, "null") == 0) return NAN;
    return std::atof(line.c_str() + at + quoted.size());
}

TEST_F(RendererTest, ImpulseDecaysAreFollowedSixtyDecibelsDownAndEachBandIsItsOwn)
{
    // A slow decay (some 60 s of RT60 at a slow clock) is followed until it
    // has fallen 60 dB, however slowly it falls, and fitted over that range.
    // At 22.05 kHz the 8 kHz band reaches the Nyquist frequency: it is there,
    // without a figure, as every band is.
    const RunResult slow = run({"--impulse", "-q", "--json", "-p", "Regen=0.5", "-p", "DownRez=0.1", "--rate", "22050",
                                "--tail", "300", "slow.wav"});
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    const double rt60 = jsonNumber(slow.out, "rt60_seconds");
    ASSERT_GT(rt60, 50.0) << slow.out;
    // The response must run at least as long as the RT60 it reports; a shorter one would mean that
    // the figure was extrapolated.
    EXPECT_GE(jsonNumber(slow.out, "tail_seconds"), rt60) << "followed 60 dB down: " << slow.out;
    EXPECT_TRUE(contains(slow.out, "\"rt60_fit\": \"T30\"")) << slow.out;
    for (const char* band : {"125", "250", "500", "1000", "2000", "4000"})
        EXPECT_GT(jsonNumber(slow.out, band), 0.0) << band << ": " << slow.out;
    // The closing brace shows that this is the last band. The Nyquist frequency here is 11025 Hz,
    // below the upper edge of the octave around 8 kHz.
    EXPECT_TRUE(contains(slow.out, "\"8000\": null}")) << slow.out;

    // At DownRez 0.75 the Cathedral holds little above 4 kHz, and what it
    // holds dies sooner: its highest bands measure their own decay, not the
    // louder, longer one of the bands below.
    const RunResult dark = run({"--impulse", "-q", "--json", "--preset", "Cathedral", "dark.wav"});
    ASSERT_EQ(dark.exitCode, 0) << dark.err;
    EXPECT_LT(jsonNumber(dark.out, "8000"), jsonNumber(dark.out, "4000")) << dark.out;
    EXPECT_LT(jsonNumber(dark.out, "4000"), jsonNumber(dark.out, "2000")) << dark.out;
    // At most 60 percent of the overall decay time, so that a band which merely repeats the
    // broadband figure fails.
    EXPECT_LT(jsonNumber(dark.out, "4000"), 0.6 * jsonNumber(dark.out, "rt60_seconds")) << dark.out;
}

TEST_F(RendererTest, AnySignalThatEndsABatchOfAnySizeLeavesNoTemporaryFile)
{
    // More renders at once than there are cores, or than any fixed table holds.
    writeTestSignal(at("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 600.0);
    constexpr int files = 100;
    std::string inputs;
    for (int i = 0; i < files; ++i)
    {
        // Links to one long file give a hundred inputs without a hundred copies on disk.
        fs::create_symlink("long.wav", at("in" + std::to_string(i) + ".wav"));
        inputs += " in" + std::to_string(i) + ".wav";
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    {
        // Removes what the signal before left, so that temporary files counted or found below
        // belong to this run.
        fs::remove_all(at("wet"));
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(directory.c_str()) != 0) _exit(125);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            // exec replaces the shell with the renderer under the same process ID, so that the
            // signal goes to the renderer and its end is what waitpid sees.
            const std::string command = "exec \"$RENDER\" -q --out-dir wet -j " + std::to_string(files) + inputs;
            setenv("RENDER", RENDERER_PATH, 1);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(126);
        }
        int pending = 0;
        // Waits until more than 64 temporary files exist at once, for at most 5000 rounds with 2
        // ms between, so that the cleanup has many files to deal with when the signal arrives.
        for (int i = 0; i < 5000 && pending <= 64; ++i)
        {
            pending = 0;
            // The renderer makes the directory itself, so it may not exist yet. With an error code
            // the iterator is then empty instead of throwing.
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(at("wet"), error))
                pending += contains(entry.path().filename().string(), ".partial-");
            if (pending <= 64) usleep(2000);
        }
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        // Checked after the child has been waited for, so that a failure leaves no process behind.
        EXPECT_GT(pending, 64) << "signal " << signalNumber;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "signal " << signalNumber;
        for (const auto& entry : fs::directory_iterator(at("wet")))
            EXPECT_FALSE(contains(entry.path().filename().string(), ".partial-")) << "signal " << signalNumber;
    }
}

TEST_F(RendererTest, LowResolutionAndLossyInputsGetFloatInAContainerTheRendererWrites)
{
    // 8-bit, mu-law and A-law inputs become float in their own container. MP3 is not written, so
    // it changes to WAV, and FLAC, which holds no float samples, gets 24 bits. The MP3 fixture
    // needs a libsndfile that can write that format.
    const struct
    {
        const char* input;
        int inputFormat;
        const char* output;
        int expected;
    } cases[] = {
        {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "a-wet.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"b.caf", SF_FORMAT_CAF | SF_FORMAT_ULAW, "b-wet.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"c.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "c-wet.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, "d-wet.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"e.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, "e-wet.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const auto& c : cases)
    {
        writeTestSignal(at(c.input), c.inputFormat, 2, 48000, 0.2);
        const RunResult result = run({c.input, "--tail", "0.2"});
        ASSERT_EQ(result.exitCode, 0) << c.input << ": " << result.err;
        EXPECT_EQ(readAudio(at(c.output)).info.format, c.expected) << c.input;
    }
}

TEST_F(RendererTest, MessagesSayWhatHappenedAndWhatToDo)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.5);
    writeTestSignal(at("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 0.5);
    std::ofstream(at("file")) << "x";
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    const struct
    {
        const char* command;
        int exitCode;
        const char* message; // on stderr ("" for none at all)
    } cases[] = {
        {"$RENDER in.wav --out-dir file", 6, "output directory 'file' is not a directory"},
        {"$RENDER fifo out.wav", 3, "give - and send it to standard input"},
        {"cat in.wav | $RENDER /dev/stdin out.wav", 3, "give - and send it to standard input"},
        {"$RENDER in.wav p.wav --preset none.fxp", 5, "preset file 'none.fxp' does not exist"},
        {"TMPDIR=nowhere $RENDER - out.wav < in.wav", 6, "cannot create a temporary file in 'nowhere'"},
        {"trap '' XFSZ; ulimit -f 100; $RENDER - out.wav < in.wav", 6, "standard input in a temporary file"},
        {"trap '' XFSZ; ulimit -f 20; $RENDER in.wav out.ogg --tail 1", 6, "File too large"},
        {"$RENDER corrupt.wav out.wav", 3, "libsndfile reads ("},
        {"$RENDER in.wav j.wav -j 2 --tail 0", 0, "warning: -j sets how many files of a batch"},
        {"$RENDER in.flac x.flac -q --double --tail 0", 0, ""},
        {"$RENDER --impulse --plot x.gif", 2, "name the file .png or .svg"},
        {"$RENDER --rate 44100.5", 2, "--rate takes a whole number of Hz"},
        {"TMPDIR=nowhere $RENDER in.wav y.wav --normalize -1", 6, "temporary file in 'nowhere'"},
        {"TMPDIR=nowhere $RENDER --impulse z.wav --plot z.png", 7, "temporary file in 'nowhere'"},
    };
    // Carries the RIFF and WAVE marks but no valid chunks, so libsndfile starts to read it as a
    // WAV and then gives up.
    std::ofstream(at("corrupt.wav")) << "RIFF....WAVEjunk";
    for (const auto& c : cases)
    {
        const RunResult result = shell(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.command << ": " << result.err;
        // An empty message means that stderr must be empty. contains() finds an empty text in
        // anything, so this needs its own branch.
        if (*c.message == '\0')
            EXPECT_EQ(result.err, "") << c.command;
        else
            EXPECT_TRUE(contains(result.err, c.message)) << c.command << ": " << result.err;
        // Raw library wording must not reach the user. Leaving out the first letter catches both
        // Unspecified and unspecified.
        EXPECT_FALSE(contains(result.err, "Error :") || contains(result.err, "nspecified")) << result.err;
    }
}

TEST_F(RendererTest, WhatTheUserMeantIsDone)
{
    writeTestSignal(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2);
    // The README's batch example in an empty folder, and --impulse's file named alone.
    EXPECT_EQ(run({"--out-dir", "wet/", "in.wav", "--tail", "0"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(at("wet/in-wet.wav")));
    const RunResult impulse = run({"--impulse", "ir.wav", "--plot", "ir.svg", "--rate", "44100"});
    ASSERT_EQ(impulse.exitCode, 0) << impulse.err;
    EXPECT_EQ(readAudio(at("ir.wav")).info.samplerate, 44100);
    EXPECT_TRUE(contains(readText(at("ir.svg")).substr(0, 200), "<svg")) << "an SVG under an SVG name";

    const RunResult parameters = run({"--list-params", "--json"});
    // rfind with position 0 looks at the very start only, so this asks that the output begin with
    // the text.
    EXPECT_EQ(parameters.out.rfind("{\"plugin\": \"Cindervault\", \"parameters\": [{\"index\": 0, ", 0), 0u)
        << parameters.out;
    EXPECT_EQ(lineCount(parameters.out), 1);

    // A batch's JSON gives a failed file its line; a name that is not UTF-8 stays valid JSON.
    std::ofstream(at("bad.wav")) << "not audio";
    fs::copy_file(at("in.wav"), at("caf\xE9.wav"));
    const RunResult batch = run({"--out-dir", "out", "in.wav", "bad.wav", "caf\xE9.wav", "--json", "--tail", "0"});
    EXPECT_EQ(batch.exitCode, 3);
    // Three inputs, three lines: the failed file is reported on stdout with its error and exit
    // code, so a script can match results to inputs.
    EXPECT_EQ(lineCount(batch.out), 3) << batch.out;
    EXPECT_TRUE(contains(batch.out, "{\"input\": \"bad.wav\", \"output\": null, \"error\": \"input file 'bad.wav'"))
        << batch.out;
    EXPECT_TRUE(contains(batch.out, "\"exit_code\": 3}")) << batch.out;
    EXPECT_TRUE(contains(batch.out, "\"input\": \"caf\\ufffd.wav\"")) << batch.out;
}

TEST_F(RendererTest, HelpFitsEightyColumns)
{
    const RunResult help = run({"--help"});
    std::istringstream lines(help.out);
    // Counts bytes, so a character outside ASCII would take up more than one of the 80.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

} // namespace
