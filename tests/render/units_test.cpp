// The renderer's own pieces, without a plug-in: program files, parameter
// names, output formats and the temporary-file discipline.
#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/Fxp.h"
#include "tools/render/Parameters.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Progress.h"
#include "tools/render/Plot.h"

#include <gtest/gtest.h>

#include <limits>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace cindervault::render
{
namespace
{

// Runs the action and turns its outcome into a value that a test can compare. Only RenderError is
// caught, so an exception of another kind leaves the helper and fails the test instead of passing
// for an exit code.
ExitCode exitCodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RenderError& error)
    {
        return error.code();
    }
    return ExitCode::success;
}

// Gives an empty string when the action throws no RenderError, so a search for an expected
// fragment in the result then fails as it should.
std::string messageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RenderError& error)
    {
        return error.what();
    }
    return "";
}

// ---------------------------------------------------------------------------
// Program files

ProgramFile cindervaultProgram()
{
    // opaqueChunk is not set here: the layout test relies on its default being true, and the
    // parameter-list test switches it off.
    ProgramFile program;
    program.pluginID = 0x63766C74; // 'cvlt'
    program.pluginVersion = 1;
    program.parameterCount = 5;
    program.programName = "Default";
    const float values[5] = {0.8f, 0.75f, 1.0f, 0.25f, 0.3f};
    program.chunk.resize(sizeof values);
    // The chunk is the raw memory of five floats, 20 bytes in the machine's own byte order. The
    // program file has to carry it without interpreting it.
    std::memcpy(program.chunk.data(), values, sizeof values);
    return program;
}

TEST(ProgramFileTest, OpaqueChunkFileHasTheHostsLayoutAndReadsBack)
{
    const ProgramFile program = cindervaultProgram();
    const std::vector<std::uint8_t> bytes = serializeProgramFile(program);
    // 60 bytes come before the chunk: 28 of header, 28 of program name and 4 of chunk size. The
    // chunk adds 5 * 4 = 20. The check is fatal because the lines below index into the bytes.
    ASSERT_EQ(bytes.size(), 60u + 20u);
    // Seven 32-bit big-endian words: magic, size, kind, format version, plug-in ID, plug-in
    // version and parameter count. The size leaves out the magic and itself, so an 80-byte file
    // says 72.
    const std::vector<std::uint8_t> header = {'C', 'c', 'n', 'K', 0,   0,   0, 72, 'F', 'P', 'C', 'h', 0, 0,
                                              0,   1,   'c', 'v', 'l', 't', 0, 0,  0,   1,   0,   0,   0, 5};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 28), header);
    // Building the string from a pointer stops at the first zero byte, so this also needs the name
    // to be terminated inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28])), "Default");
    EXPECT_EQ(bytes[55], 0) << "the name field is 28 bytes, zero-padded";
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 56, bytes.begin() + 60),
              (std::vector<std::uint8_t>{0, 0, 0, 20}))
        << "chunk size, big-endian";
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 60, bytes.end()), program.chunk)
        << "the chunk is copied byte for byte";

    const ProgramFile back = parseProgramFile(bytes, "p.fxp");
    EXPECT_TRUE(back.opaqueChunk);
    EXPECT_EQ(back.pluginID, program.pluginID);
    EXPECT_EQ(back.parameterCount, 5);
    EXPECT_EQ(back.programName, "Default");
    EXPECT_EQ(back.chunk, program.chunk);
}

TEST(ProgramFileTest, ParameterListFileReadsBackBitForBit)
{
    ProgramFile program = cindervaultProgram();
    program.opaqueChunk = false;
    program.chunk.clear();
    // The values are picked for their bits: 0.1f and 0.123456789f are not exact in binary, and
    // -0.0f differs from 0.0f in its sign bit alone. Five entries match the parameterCount set by
    // the helper.
    program.parameters = {0.1f, -0.0f, 1.0f, 0.123456789f, 0.5f};
    const std::vector<std::uint8_t> bytes = serializeProgramFile(program);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FxCk");
    // The first parameter starts at byte 56, right after the name, because this kind of file has
    // no size word before its data.
    EXPECT_EQ(bytes[56], 0x3D) << "0.1f is 3D CC CC CD, big-endian";
    const ProgramFile back = parseProgramFile(bytes, "p.fxp");
    ASSERT_EQ(back.parameters.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
    {
        std::uint32_t want, got;
        // The bits are compared as integers because -0.0f == 0.0f is true for floats, which would
        // hide a lost sign.
        std::memcpy(&want, &program.parameters[i], 4);
        std::memcpy(&got, &back.parameters[i], 4);
        EXPECT_EQ(got, want) << "parameter " << i;
    }
}

TEST(ProgramFileTest, DamagedFilesAreRefusedWithTheirProblemNamed)
{
    const std::vector<std::uint8_t> good = serializeProgramFile(cindervaultProgram());
    struct Case
    {
        const char* what;
        // Changes a copy of a valid 80-byte file in place.
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // A fragment that the error message must contain, not the whole message.
        const char* expected;
    };
    // The cuts fall in different regions: 40 bytes end inside the name field (28 to 55), while 70
    // bytes leave 10 of the chunk's 20.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "too short"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "'CcnK'"},
        {"bank file", [](auto& b) { std::memcpy(&b[8], "FBCh", 4); }, "bank file"},
        {"unknown kind", [](auto& b) { std::memcpy(&b[8], "ABCD", 4); }, "neither 'FPCh' nor 'FxCk'"},
        {"cut in the header", [](auto& b) { b.resize(40); }, "truncated"},
        {"cut in the chunk", [](auto& b) { b.resize(70); }, "truncated"},
        {"chunk longer than the file",
         [](auto& b)
         {
             // Byte 59 is the low byte of the big-endian chunk size at 56 to 59, so the file now
             // claims 200 chunk bytes where 20 follow.
             b[59] = 200;
             // Byte 7 is the low byte of the overall size. 72 agrees with the 80 bytes present, so
             // the chunk size is the one wrong value and the refusal must come from it.
             b[7] = 72;
         },
         "cut short"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy, so one kind of damage does not carry over into the
        // next.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const std::string message = messageOf([&] { parseProgramFile(bytes, "x.fxp"); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("x.fxp"), std::string::npos) << c.what << ": the file is named";
        EXPECT_EQ(exitCodeOf([&] { parseProgramFile(bytes, "x.fxp"); }), ExitCode::preset) << c.what;
    }
}

TEST(ProgramFileTest, PluginIDsAreShownAsTheirFourCharacters)
{
    EXPECT_EQ(describePluginID(0x63766C74), "'cvlt'");
    // These bytes are not printable characters, so the ID appears as eight hexadecimal digits
    // instead.
    EXPECT_EQ(describePluginID(0x00000001), "0x00000001");
}

TEST(SpectrogramTest, ASinePeaksInItsBin)
{
    constexpr double rate = 48000.0;
    std::vector<double> sine(48000);
    // One second of a 3 kHz sine at half amplitude. Bins are 48000 / 1024 = 46.875 Hz apart and
    // 3000 / 46.875 is exactly 64, so the tone sits on a bin and not between two.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5 * std::sin(2.0 * 3.14159265358979323846 * 3000.0 * static_cast<double>(i) / rate);
    // 1024 is the transform size, which gives 512 bins, and 50 is an upper limit on the columns,
    // not an exact count.
    const Spectrogram spectrogram = computeSpectrogram(sine, rate, 1024, 50);
    ASSERT_EQ(spectrogram.bins, 512u);
    ASSERT_LE(spectrogram.columns, 50u);
    // A column from the middle is examined, away from the start and end of the signal.
    const std::size_t column = spectrogram.columns / 2;
    std::size_t loudest = 0;
    // Levels are stored column after column, so a bin is found at column * bins + bin.
    for (std::size_t bin = 0; bin < spectrogram.bins; ++bin)
        if (spectrogram.levelsDb[column * spectrogram.bins + bin] >
            spectrogram.levelsDb[column * spectrogram.bins + loudest])
            loudest = bin;
    EXPECT_EQ(loudest, 64u) << "3 kHz is bin 64 of 1024 at 48 kHz";
    // A sine of amplitude 1 would read 0 dB, so half amplitude should read about -6.02 dB, within
    // 0.5 dB.
    EXPECT_NEAR(spectrogram.levelsDb[column * spectrogram.bins + loudest], 20.0 * std::log10(0.5), 0.5);
}

// ---------------------------------------------------------------------------
// Parameter names and values

TEST(ParametersTest, NamesMatchWithoutRegardToCaseAndShortFormsReachCindervaultsFive)
{
    // Two of these names lack a letter, so "position" and "distance" are not matches by case alone
    // and must be recognised as further spellings. "rez" and "mix" are not beginnings of a name
    // either.
    const std::vector<std::string> names = {"Regen", "Positin", "DownRez", "Distnce", "Dry/Wet"};
    const struct
    {
        const char* requested;
        // Zero-based position in names, or -1 for no match. A number is taken as an index, so "3"
        // gives 3, while "5" is one past the last of five names. An empty request and a name with
        // an extra letter match nothing.
        int index;
    } cases[] = {
        {"Regen", 0}, {"REGEN", 0},    {"positin", 1}, {"position", 1}, {"pos", 1},    {"downrez", 2},
        {"rez", 2},   {"distance", 3}, {"Dist", 3},    {"dry/wet", 4},  {"DryWet", 4}, {"dry-wet", 4},
        {"mix", 4},   {"3", 3},        {"5", -1},      {"reverb", -1},  {"", -1},      {"Regenx", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(findParameter(names, c.requested), c.index) << c.requested;
    // The short forms belong to Cindervault's names, not to any plug-in's.
    EXPECT_EQ(findParameter({"Gain", "Mix Level"}, "pos"), -1);
    // Names of other plug-ins still match without regard to case, even with a space in them.
    EXPECT_EQ(findParameter({"Gain", "Mix Level"}, "mix level"), 1);
}

TEST(ParametersTest, SettingsAreNameEqualsNumberFromZeroToOne)
{
    const ParameterSetting setting = parseParameterSetting("Regen=0.7");
    EXPECT_EQ(setting.name, "Regen");
    // Compared exactly: the text must become the very float that the literal 0.7f is, not a
    // neighbour of it.
    EXPECT_EQ(setting.value, 0.7f);
    // Both ends of the range, 1 and 0, are accepted.
    EXPECT_EQ(parseParameterSetting("mix=1").value, 1.0f);
    EXPECT_EQ(parseParameterSetting("mix=0").value, 0.0f);

    // Covers a missing "=", an empty name, an empty value, trailing characters and values out of
    // range. "nan" needs its own care because it compares false with both limits, and "1e999" is
    // too large for a double.
    for (const char* bad : {"Regen", "=0.5", "Regen=", "Regen=abc", "Regen=0.5x", "Regen=nan", "Regen=inf", "Regen=1.5",
                            "Regen=-0.1", "Regen=1e999"})
        EXPECT_EQ(exitCodeOf([&] { parseParameterSetting(bad); }), ExitCode::usage) << bad;
    EXPECT_NE(messageOf([] { parseParameterSetting("Regen=abc"); }).find("not a number"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Output formats

TEST(OutputFormatTest, ContainerAndEncodingFollowOptionExtensionAndInput)
{
    // libsndfile describes a format as one integer, the container and the sample encoding joined
    // by OR.
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int flac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    const int aiff16 = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    const int ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const struct
    {
        // Format of the source file, with 0 standing for no input.
        int input;
        const char* option;
        // "-" stands for standard output and an empty string for no path given.
        const char* path;
        bool useDouble;
        int expected;
    } cases[] = {
        {wav16, "", "out.wav", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT}, // WAV: float, safe for overs
        {flac24, "", "out.flac", false, flac24},                        // keeps the input's format
        {aiff16, "", "out.aiff", false, aiff16},
        {ogg, "", "out.ogg", false, ogg},
        {flac24, "", "out", false, flac24},                                    // no extension: the input's
        {wav16, "", "out.flac", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},     // the extension says FLAC
        {wav16, "flac", "out.data", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, // a name of the user's own
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "", "out.wav", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "", "", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "", "", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_24, "", "", false, SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        {flac24, "", "-", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT}, // standard output: WAV unless asked
        {flac24, "flac", "-", false, flac24},
        {wav16, "wav:pcm24", "", false, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {wav16, "AIFF:float", "", false, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {wav16, "", "out.wav", true, SF_FORMAT_WAV | SF_FORMAT_DOUBLE}, // --double: 64-bit I/O
        {aiff16, "", "out.aiff", true, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},
        {flac24, "", "out.flac", true, flac24},                      // FLAC cannot hold doubles
        {0, "", "demo.wav", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT}, // no input
    };
    for (const auto& c : cases)
    {
        std::string note;
        EXPECT_EQ(chooseOutputFormat(c.input, c.option, c.path, c.useDouble, note), c.expected)
            << c.option << " " << c.path;
        // A note is due exactly when doubles were asked for and the chosen encoding is something
        // else. FLAC with useDouble yields PCM_24 and a note; WAV with useDouble yields DOUBLE and
        // none.
        EXPECT_EQ(note.empty(), !(c.useDouble && (c.expected & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE))
            << "a 64-bit render stored with fewer bits is noted: " << c.path;
    }
    // An unknown container, an unknown encoding, and an encoding that exists but that FLAC cannot
    // store.
    for (const char* bad : {"mp5", "wav:pcm7", "flac:float"})
    {
        std::string note;
        EXPECT_EQ(exitCodeOf([&] { chooseOutputFormat(wav16, bad, "", false, note); }), ExitCode::usage) << bad;
    }
    // An extension that says another format, or one this renderer does not write.
    const struct
    {
        // With an option present, a clash arises only from an extension known to mean another
        // format: "flac" with "out.data" is accepted above, but "wav" with "o.FLAC" is refused, so
        // extensions are read without regard to case.
        const char* option;
        const char* path;
    } disagreeing[] = {{"", "out.mp3"}, {"aiff", "o.wav"}, {"wav", "o.FLAC"}, {"ogg:vorbis", "o.aif"}};
    for (const auto& c : disagreeing)
    {
        std::string note;
        EXPECT_EQ(exitCodeOf([&] { chooseOutputFormat(wav16, c.option, c.path, false, note); }), ExitCode::usage)
            << c.option << " " << c.path;
    }
}

TEST(OutputFormatTest, ContainerLimitsCountWhatTheirHeadersCan)
{
    // The largest value of a 32-bit size field, less 4096 bytes: 4294963199 bytes for samples.
    constexpr std::int64_t wavBytes = (std::int64_t{1} << 32) - 1 - 4096;
    const struct
    {
        int format;
        // The divisors are bytes per frame for two channels, such as 2 * 4 = 8 for float and 2 * 3
        // = 6 for 24-bit, rounded down to whole frames. FLAC counts samples in a 36-bit field,
        // hence 2^36 - 1. The largest int64 means no practical limit.
        std::int64_t frames;
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, wavBytes / 8}, // about 3.1 hours at 48 kHz
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, wavBytes / 16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, wavBytes / 4},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, wavBytes / 6},
        {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, wavBytes / 8},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, (std::int64_t{1} << 36) - 1},
        {SF_FORMAT_RF64 | SF_FORMAT_FLOAT, std::numeric_limits<std::int64_t>::max()},
        {SF_FORMAT_W64 | SF_FORMAT_FLOAT, std::numeric_limits<std::int64_t>::max()},
        {SF_FORMAT_CAF | SF_FORMAT_FLOAT, std::numeric_limits<std::int64_t>::max()},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(containerFrameLimit(c.format), c.frames) << std::hex << c.format;
}

TEST(ProgressTest, TheLineFitsTheTerminalLeavingTheLastColumnFree)
{
    // The text is 51 characters long, and the bar adds two brackets and a space. At 80 columns, 79
    // are usable, which leaves 79 - 54 = 25 cells, of which 0.3 * 25 = 7.5 is cut to 7 filled.
    const std::string text = "12 of 100 files  1234.5 s rendered  98.7x real time";
    const struct
    {
        // At 120 columns the bar stops growing at 30 cells. At 40 it no longer fits, so it is
        // dropped and the text is cut to 39 characters. One column leaves nothing to write.
        int columns;
        const char* expected;
    } cases[] = {
        {120, "[#########.....................] 12 of 100 files  1234.5 s rendered  98.7x real time"},
        {80, "[#######..................] 12 of 100 files  1234.5 s rendered  98.7x real time"},
        {40, "12 of 100 files  1234.5 s rendered  98."},
        {1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(progressLine(c.columns, 0.3, text), c.expected) << c.columns;
}

// ---------------------------------------------------------------------------
// Outputs appear only when complete

class PendingFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/cindervault-render-units-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Counts whatever lies directly in the directory, temporary files included, so a leftover
    // shows up whatever its name is.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
    }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the caller goes on.
    static void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string readText(const std::string& path)
    {
        std::ifstream stream(path);
        // The extra parentheses around the first iterator keep the compiler from reading this as a
        // function declaration.
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    std::string directory;
};

TEST_F(PendingFileTest, NothingAppearsUntilCommitAndAFailureLeavesNothing)
{
    const std::string target = directory + "/out.wav";
    {
        // The inner scope ends without a commit, as it would when a render fails, so the
        // destructor has to do the cleaning up before the entries are counted.
        PendingFile pending(target, false);
        writeText(pending.path(), "half");
        EXPECT_FALSE(std::filesystem::exists(target));
        // rfind from position 0 tests for a prefix. Being in the target's directory keeps both
        // names on one file system, which a rename needs.
        EXPECT_EQ(pending.path().rfind(directory + "/", 0), 0u) << "the temporary file is beside the target";
    }
    EXPECT_EQ(entries(), 0u) << "an abandoned file is removed";
    {
        PendingFile pending(target, false);
        writeText(pending.path(), "whole");
        pending.commit();
    }
    EXPECT_EQ(readText(target), "whole");
    // A single entry shows that the temporary name is gone after the commit and not merely copied
    // from.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PendingFileTest, AnExistingFileIsReplacedOnlyWhenAllowed)
{
    const std::string target = directory + "/out.wav";
    const std::string input = directory + "/in.wav";
    writeText(target, "old");
    writeText(input, "input");
    EXPECT_EQ(exitCodeOf([&] { checkOutputPath(target, false, {}, "output"); }), ExitCode::output);
    EXPECT_EQ(exitCodeOf([&] { checkOutputPath(target, true, {}, "output"); }), ExitCode::success);
    // The same file under another spelling, even with --force.
    EXPECT_EQ(exitCodeOf(
                  [&] {
                      // The third argument maps the keys of input files to their names. The key
                      // identifies the file, so the added "./" does not disguise that the output
                      // would replace an input.
                      checkOutputPath(directory + "/./in.wav", true, {{fileKey(input), input}}, "output");
                  }),
              ExitCode::output);
    // Force permits replacing an ordinary file, but not a directory.
    EXPECT_EQ(exitCodeOf([&] { checkOutputPath(directory, true, {}, "output"); }), ExitCode::output);
    EXPECT_EQ(exitCodeOf([&] { checkOutputPath("/dev/null", true, {}, "output"); }), ExitCode::output)
        << "a device would be replaced by the rename, not written to";
    EXPECT_EQ(exitCodeOf([&] { checkOutputPath(directory + "/none/x.wav", true, {}, "output"); }), ExitCode::output);

    // A file that appears while rendering is not overwritten without --force.
    PendingFile pending(directory + "/late.wav", false);
    writeText(pending.path(), "new");
    writeText(directory + "/late.wav", "someone else's");
    // The target was absent when the PendingFile was made, so an earlier check cannot catch this.
    // commit() itself must notice the newcomer and leave its contents alone.
    EXPECT_EQ(exitCodeOf([&] { pending.commit(); }), ExitCode::output);
    EXPECT_EQ(readText(directory + "/late.wav"), "someone else's");

    PendingFile forced(target, true);
    writeText(forced.path(), "new");
    forced.commit();
    EXPECT_EQ(readText(target), "new");
}

TEST_F(PendingFileTest, ASymbolicLinkStaysAndItsFileIsReplaced)
{
    writeText(directory + "/real.wav", "old");
    // A relative link target is resolved from the link's own directory, so this points at the
    // real.wav written above.
    std::filesystem::create_symlink("real.wav", directory + "/link.wav");
    PendingFile pending(directory + "/link.wav", true);
    writeText(pending.path(), "new");
    pending.commit();
    // Renaming onto the link's own path would replace the link with a plain file, so PendingFile
    // has to follow it to the real file first.
    EXPECT_TRUE(std::filesystem::is_symlink(directory + "/link.wav"));
    EXPECT_EQ(readText(directory + "/real.wav"), "new");
}

TEST_F(PendingFileTest, AnUnwritableDirectoryIsReportedWhenTheFileIsCreated)
{
    // The constructor alone must throw, so a bad destination is reported before anything is
    // written or committed.
    EXPECT_EQ(exitCodeOf([&] { PendingFile pending(directory + "/none/out.wav", false); }), ExitCode::output);
}

} // namespace
} // namespace cindervault::render
