// cindervault-render: the command line. Renders an audio file, a built-in
// demo or an impulse response through a VST 2.4 plug-in library loaded the
// way a host loads it; see README.md for the usage and the exit codes.
#include "tools/render/AudioFile.h"
#include "tools/render/Decay.h"
#include "tools/render/Errors.h"
#include "tools/render/Fxp.h"
#include "tools/render/Parameters.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Plot.h"
#include "tools/render/Progress.h"
#include "tools/render/Renderer.h"
#include "tools/render/Signals.h"
#include "tools/vsthost/VstHost.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

constexpr const char* programName = "cindervault-render";
constexpr const char* demoWetName = "cindervault-demo-wet.wav";
constexpr const char* impulseName = "cindervault-impulse.wav";

struct CommandLine
{
    std::string input;
    std::string outputPositional;
    std::string output;
    std::string pluginPath;
    std::vector<std::string> parameters;
    bool listParameters = false;
    std::string preset;
    std::string savePreset;
    std::int32_t blockSize = 512;
    double tailSeconds = 30.0;
    bool useDouble = false;
    std::string format;
    bool force = false;
    bool impulse = false;
    std::string plot;
    double sampleRate = 48000.0;
    unsigned seed = 1;
    bool quiet = false;
};

bool fileExists(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0;
}

std::string absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

std::string stemOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// `target` relative to the directory `base`; both absolute.
std::string relativePath(const std::string& target, const std::string& base)
{
    const auto split = [](const std::string& path)
    {
        std::vector<std::string> parts;
        std::stringstream stream(path);
        std::string part;
        while (std::getline(stream, part, '/'))
            if (!part.empty()) parts.push_back(part);
        return parts;
    };
    const std::vector<std::string> to = split(target);
    const std::vector<std::string> from = split(base);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
    std::string result;
    for (std::size_t i = common; i < from.size(); ++i) result += "../";
    for (std::size_t i = common; i < to.size(); ++i) result += to[i] + (i + 1 < to.size() ? "/" : "");
    return result;
}

std::string defaultPluginPath()
{
#ifdef CINDERVAULT_RENDER_DEFAULT_PLUGIN
    const std::string built = CINDERVAULT_RENDER_DEFAULT_PLUGIN;
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0)
    {
        const std::string here = directoryOf(std::string(self, static_cast<std::size_t>(length)));
        const std::string candidate = here + relativePath(built, CINDERVAULT_RENDER_BUILT_AT);
        if (fileExists(candidate)) return candidate;
    }
    return built;
#else
    return "";
#endif
}

std::string pluginDisplayName(const vsthost::Plugin& plugin, const std::string& path)
{
    std::string name = plugin.effectName();
    if (name.empty()) name = plugin.productString();
    if (name.empty()) name = stemOf(path);
    return name;
}

std::vector<std::string> parameterNames(const vsthost::Plugin& plugin)
{
    std::vector<std::string> names;
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) names.push_back(plugin.parameterName(i));
    return names;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string formatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// The preset and the --param settings, applied to one instance.
struct Configuration
{
    bool hasPreset = false;
    ProgramFile preset;
    std::vector<std::pair<int, float>> settings;
};

void applyConfiguration(const vsthost::Plugin& plugin, const Configuration& configuration)
{
    if (configuration.hasPreset)
    {
        const ProgramFile& preset = configuration.preset;
        if (preset.opaqueChunk)
            plugin.setChunk(preset.chunk.data(), preset.chunk.size(), true);
        else
            for (std::size_t i = 0; i < preset.parameters.size(); ++i)
                plugin.setParameter(static_cast<vst2::VstInt32>(i), preset.parameters[i]);
        if (!preset.programName.empty()) plugin.setProgramName(preset.programName);
    }
    for (const auto& [index, value] : configuration.settings) plugin.setParameter(index, value);
}

ProgramFile loadPreset(const std::string& path, const vsthost::Plugin& plugin, const std::string& pluginName)
{
    ProgramFile preset = parseProgramFile(readWholeFile(path, ExitCode::preset), path);
    if (preset.pluginID != plugin.uniqueID())
        throw RenderError(ExitCode::preset, "preset '" + path + "' is for the plug-in with ID " +
                                                describePluginID(preset.pluginID) + ", not " + pluginName + " (ID " +
                                                describePluginID(plugin.uniqueID()) + ")");
    if (preset.opaqueChunk && (plugin.flags() & vst2::effFlagsProgramChunks) == 0)
        throw RenderError(ExitCode::preset,
                          "preset '" + path + "' holds a chunk, but " + pluginName + " does not take chunks");
    if (!preset.opaqueChunk && preset.parameterCount != plugin.numParams())
        throw RenderError(ExitCode::preset, "preset '" + path + "' lists " + std::to_string(preset.parameterCount) +
                                                " parameters; " + pluginName + " has " +
                                                std::to_string(plugin.numParams()));
    return preset;
}

ProgramFile capturePreset(const vsthost::Plugin& plugin)
{
    ProgramFile program;
    program.pluginID = plugin.uniqueID();
    program.pluginVersion = plugin.effect()->version;
    program.parameterCount = plugin.numParams();
    program.programName = plugin.programName();
    program.opaqueChunk = (plugin.flags() & vst2::effFlagsProgramChunks) != 0;
    if (program.opaqueChunk)
        program.chunk = plugin.getChunk(true);
    else
        for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) program.parameters.push_back(plugin.getParameter(i));
    return program;
}

void listParameters(const vsthost::Plugin& plugin, const std::string& pluginName)
{
    std::printf("%s: %d parameter%s\n", pluginName.c_str(), plugin.numParams(), plugin.numParams() == 1 ? "" : "s");
    std::printf("  %-5s %-10s %-12s %-10s %s\n", "index", "name", "display", "value", "also");
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i)
    {
        const std::string name = plugin.parameterName(i);
        std::string display = plugin.parameterDisplay(i);
        const std::string label = plugin.parameterLabel(i);
        if (!label.empty()) display += " " + label;
        std::printf("  %-5d %-10s %-12s %-10.6f %s\n", i, name.c_str(), display.c_str(),
                    static_cast<double>(plugin.getParameter(i)), joined(shortFormsFor(name)).c_str());
    }
}

std::string settingsSummary(const vsthost::Plugin& plugin)
{
    std::string text;
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i)
        text += (i == 0 ? "" : ", ") + plugin.parameterName(i) + " " + plugin.parameterDisplay(i);
    return text;
}

std::string siblingDryPath(const std::string& wet)
{
    const std::string directory = directoryOf(wet);
    std::string base = wet.substr(directory.size());
    const std::size_t dot = base.find_last_of('.');
    const std::string extension = dot != std::string::npos && dot > 0 ? base.substr(dot) : "";
    std::string stem = base.substr(0, base.size() - extension.size());
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "-wet") == 0) stem.resize(stem.size() - 4);
    return directory + stem + "-dry" + extension;
}

void checkDistinct(const std::vector<std::pair<std::string, std::string>>& outputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (std::filesystem::weakly_canonical(std::filesystem::absolute(outputs[i].second)) ==
                std::filesystem::weakly_canonical(std::filesystem::absolute(outputs[j].second)))
                throw RenderError(ExitCode::usage, "the " + outputs[i].first + " and the " + outputs[j].first +
                                                       " would be the same file '" + outputs[i].second + "'");
}

int run(const CommandLine& command)
{
    // The mode, and the options that only make sense in some modes.
    const bool fileMode = !command.input.empty();
    if (fileMode && command.impulse)
        throw RenderError(ExitCode::usage, "--impulse makes its own input; give no input file with it");
    if (!command.outputPositional.empty() && !command.output.empty())
        throw RenderError(ExitCode::usage, "give the output either as the second argument or with --output, not both");
    if (!command.plot.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--plot draws an impulse response; use it with --impulse");
    const bool infoOnly = !fileMode && !command.impulse && command.output.empty() &&
                          (command.listParameters || !command.savePreset.empty());
    const bool demoMode = !fileMode && !command.impulse && !infoOnly;

    std::vector<ParameterSetting> requested;
    for (const std::string& text : command.parameters) requested.push_back(parseParameterSetting(text));

    // The input first: its problems are the commonest.
    std::unique_ptr<AudioReader> reader;
    if (fileMode) reader = std::make_unique<AudioReader>(command.input);

    // Every output is checked before anything is rendered.
    std::string formatNote;
    std::string outputPath = !command.output.empty() ? command.output : command.outputPositional;
    bool replaceOwnDefaults = false;
    int outputFormat = 0;
    if (fileMode)
    {
        outputFormat =
            chooseOutputFormat(reader->info().format, command.format, outputPath, command.useDouble, formatNote);
        if (outputPath.empty())
            outputPath = directoryOf(command.input) + stemOf(command.input) + "-wet." + extensionFor(outputFormat);
    }
    else if (!infoOnly)
    {
        if (outputPath.empty())
        {
            // The demo's and the impulse's own file names are theirs to replace
            // on the next run; a name the user gives obeys --force.
            outputPath = demoMode ? demoWetName : impulseName;
            replaceOwnDefaults = true;
        }
        outputFormat = chooseOutputFormat(0, command.format, outputPath, command.useDouble, formatNote);
    }
    const std::string dryPath = demoMode ? siblingDryPath(outputPath) : "";

    const std::vector<std::string> inputs = {command.input, command.preset};
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!infoOnly) outputs.push_back({"output", outputPath});
    if (demoMode) outputs.push_back({"dry output", dryPath});
    if (!command.savePreset.empty()) outputs.push_back({"saved preset", command.savePreset});
    if (!command.plot.empty()) outputs.push_back({"plot", command.plot});
    checkDistinct(outputs);
    for (const auto& [role, path] : outputs)
    {
        const bool overwrite = command.force || (replaceOwnDefaults && (role == "output" || role == "dry output"));
        checkOutputPath(path, overwrite, inputs, role);
    }

    // The plug-in, through its entry, as a host loads it. The engine seeds its
    // noise from the C library's generator when the effect is created, so the
    // seed is set right before: renders are repeatable.
    const std::string pluginPath = command.pluginPath.empty() ? defaultPluginPath() : command.pluginPath;
    if (pluginPath.empty())
        throw RenderError(ExitCode::plugin,
                          "this renderer was built without Cindervault's plug-in; give --plugin PATH");
    if (!fileExists(pluginPath)) throw RenderError(ExitCode::plugin, "plug-in '" + pluginPath + "' does not exist");
    // A bare file name must not send the loader searching the library path.
    const std::string pluginFile = absolute(pluginPath);
    const auto loadInstance = [&]()
    {
        std::srand(command.seed);
        std::string error;
        std::unique_ptr<vsthost::Plugin> instance = vsthost::Plugin::load(pluginFile, error);
        if (!instance) throw RenderError(ExitCode::plugin, error);
        return instance;
    };
    std::unique_ptr<vsthost::Plugin> plugin = loadInstance();
    const std::string pluginName = pluginDisplayName(*plugin, pluginPath);

    RenderOptions options;
    options.blockSize = command.blockSize;
    options.tailCapSeconds = command.tailSeconds;
    options.useDouble = command.useDouble;
    options.showProgress = !command.quiet && Progress::stderrIsTerminal();
    if (!infoOnly) checkPluginCanRender(*plugin, options);

    Configuration configuration;
    if (!command.preset.empty())
    {
        configuration.preset = loadPreset(command.preset, *plugin, pluginName);
        configuration.hasPreset = true;
    }
    const std::vector<std::string> names = parameterNames(*plugin);
    bool mixGiven = false;
    for (const ParameterSetting& setting : requested)
    {
        const int index = findParameter(names, setting.name);
        if (index < 0)
            throw RenderError(ExitCode::usage, "unknown parameter '" + setting.name + "' for " + pluginName +
                                                   " (its parameters: " + joined(names) + ")");
        if (names[static_cast<std::size_t>(index)] == "Dry/Wet") mixGiven = true;
        configuration.settings.emplace_back(index, setting.value);
    }
    // An impulse response is the wet signal alone, unless the user asked for a mix.
    const int mixIndex = findParameter(names, "Dry/Wet");
    if (command.impulse && !mixGiven && mixIndex >= 0) configuration.settings.emplace_back(mixIndex, 1.0f);
    applyConfiguration(*plugin, configuration);

    if (command.listParameters) listParameters(*plugin, pluginName);

    std::unique_ptr<PendingFile> savedPreset;
    if (!command.savePreset.empty())
    {
        savedPreset = std::make_unique<PendingFile>(command.savePreset, command.force);
        const std::vector<std::uint8_t> bytes = serializeProgramFile(capturePreset(*plugin));
        FILE* file = std::fopen(savedPreset->path().c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file == nullptr || std::fclose(file) != 0 || !written)
            throw RenderError(ExitCode::output, "cannot write preset '" + command.savePreset + "'");
    }
    if (infoOnly)
    {
        if (savedPreset)
        {
            savedPreset->commit();
            if (!command.quiet) std::printf("preset: %s\n", absolute(command.savePreset).c_str());
        }
        return static_cast<int>(ExitCode::success);
    }

    // The render.
    StereoSignal generated;
    std::unique_ptr<AudioSource> source;
    if (fileMode)
        source = std::make_unique<FileSource>(*reader);
    else
    {
        generated = demoMode ? makeDemoSignal(command.sampleRate) : makeImpulse(command.sampleRate);
        source = std::make_unique<SignalSource>(generated);
    }
    const double sampleRate = source->sampleRate();

    PendingFile wetFile(outputPath, command.force || replaceOwnDefaults);
    AudioWriter writer(wetFile.path(), outputPath, outputFormat, sampleRate);
    FileSink fileSink(writer);

    RenderResult result;
    StereoSignal response; // --impulse: the response itself, for the analysis
    if (command.impulse)
    {
        // A second instance with the same seeds hears silence: the difference
        // is the response to the impulse alone, without the plug-in's steady
        // floor, and that is what the file gets and what is analysed.
        std::unique_ptr<vsthost::Plugin> reference = loadInstance();
        applyConfiguration(*reference, configuration);
        response.sampleRate = sampleRate;
        SignalSink responseSink(response);
        TeeSink differenceSink(fileSink, responseSink);
        DiscardSink rawOutput;
        result = render(*plugin, *source, rawOutput, options, reference.get(), &differenceSink);
    }
    else
    {
        result = render(*plugin, *source, fileSink, options);
    }
    writer.close();

    std::unique_ptr<PendingFile> dryFile;
    if (demoMode)
    {
        // The dry file runs as long as the wet one, for A/B listening.
        dryFile = std::make_unique<PendingFile>(dryPath, command.force || replaceOwnDefaults);
        AudioWriter dryWriter(dryFile->path(), dryPath, outputFormat, sampleRate);
        const std::int64_t wetFrames = result.inputFrames + result.tailFrames;
        generated.left.resize(static_cast<std::size_t>(wetFrames), 0.0);
        generated.right.resize(static_cast<std::size_t>(wetFrames), 0.0);
        dryWriter.write(generated.left.data(), generated.right.data(), wetFrames);
        dryWriter.close();
    }

    DecayAnalysis decay;
    if (command.impulse)
    {
        decay = analyseImpulseResponse(response.left, response.right, sampleRate);
        if (!command.plot.empty())
            plotImpulseResponse(response.left, response.right, sampleRate, decay,
                                pluginName + " impulse response: " + settingsSummary(*plugin), command.plot,
                                command.force);
    }

    // Everything is complete: put it in place.
    wetFile.commit();
    if (dryFile) dryFile->commit();
    if (savedPreset) savedPreset->commit();

    if (!formatNote.empty()) std::fprintf(stderr, "%s: note: %s\n", programName, formatNote.c_str());
    if (writer.clippedSamples() > 0)
        std::fprintf(stderr,
                     "%s: warning: %lld samples beyond full scale were clipped in the %s output; "
                     "a float format (--format wav) keeps them\n",
                     programName, static_cast<long long>(writer.clippedSamples()),
                     describeFormat(outputFormat).c_str());
    if (result.tailCutByCap)
        std::fprintf(stderr,
                     "%s: note: the tail was still sounding (%.1f dB below its loudest second) when "
                     "the %g s cap cut it; raise --tail to let it ring out\n",
                     programName, -result.tailLevelDb, command.tailSeconds);
    if (command.quiet) return static_cast<int>(ExitCode::success);

    const double totalSeconds = static_cast<double>(result.inputFrames + result.tailFrames) / sampleRate;
    const std::string lengths = formatSeconds(totalSeconds) + ": " +
                                formatSeconds(static_cast<double>(result.inputFrames) / sampleRate) + " of input, " +
                                formatSeconds(static_cast<double>(result.tailFrames) / sampleRate) + " of tail";
    if (demoMode)
    {
        std::printf("%s demo at %g Hz (%s)\n", pluginName.c_str(), sampleRate, settingsSummary(*plugin).c_str());
        std::printf("dry: %s\n", absolute(dryPath).c_str());
        std::printf("wet: %s  (%s)\n", absolute(outputPath).c_str(), lengths.c_str());
    }
    else if (command.impulse)
    {
        std::printf("%s impulse response at %g Hz (%s)\n", pluginName.c_str(), sampleRate,
                    settingsSummary(*plugin).c_str());
        std::printf("response: %s  (%s)\n", absolute(outputPath).c_str(), formatSeconds(totalSeconds).c_str());
        if (decay.hasReverberationTime)
            std::printf("RT60: %.2f s (%s, the decay from -5 to %s dB)\n", decay.reverberationTimeSeconds,
                        decay.fitName.c_str(), decay.fitName == "T30" ? "-35" : "-25");
        else
            std::printf("RT60: not measurable (the decay does not fall 25 dB)\n");
        if (decay.initialTimeGapSeconds >= 0.0)
            std::printf("initial time gap: %.1f ms\n", decay.initialTimeGapSeconds * 1000.0);
        else
            std::printf("initial time gap: no arrival (the response is silent)\n");
        if (!command.plot.empty()) std::printf("plot: %s\n", absolute(command.plot).c_str());
    }
    else
    {
        std::printf("wet: %s  (%s, %s)\n", absolute(outputPath).c_str(), describeFormat(outputFormat).c_str(),
                    lengths.c_str());
    }
    if (savedPreset) std::printf("preset: %s\n", absolute(command.savePreset).c_str());
    return static_cast<int>(ExitCode::success);
}

const char* exitCodeHelp = "Exit codes:\n"
                           "  0  success\n"
                           "  1  unexpected failure\n"
                           "  2  command line: unknown option, bad value, unknown parameter name\n"
                           "  3  input file: missing, unreadable, empty, corrupt or unsupported\n"
                           "  4  plug-in: missing, not a VST 2.4 library, entry returned no effect\n"
                           "  5  preset file: unreadable, wrong magic, truncated, for another plug-in\n"
                           "  6  output: exists (without --force), is the input, cannot be written\n"
                           "  7  plot: gnuplot missing or failed\n";

} // namespace
} // namespace cindervault::render

namespace
{

int renderMain(int argc, char** argv)
{
    using namespace cindervault::render;
    CommandLine command;
    CLI::App app{"Renders audio through a VST 2.4 plug-in (Cindervault by default), offline, as a host would.\n"
                 "With no input file it renders a built-in demo (drum hits and a chord) and writes the dry\n"
                 "and the wet file. After the input ends it keeps rendering until the reverb tail has died\n"
                 "away (or --tail is reached).",
                 programName};
    app.footer(
        std::string("Examples:\n"
                    "  cindervault-render                         demo: writes cindervault-demo-dry.wav and -wet.wav\n"
                    "  cindervault-render vocal.wav               writes vocal-wet.wav beside it\n"
                    "  cindervault-render in.flac out.flac --param Regen=0.8 --param mix=0.3\n"
                    "  cindervault-render --impulse --plot ir.png  impulse response, RT60 and a plot\n"
                    "  cindervault-render --list-params           names, display texts, values\n\n") +
        exitCodeHelp);
    app.get_formatter()->column_width(34);

    app.add_option("input", command.input, "Audio file to render (WAV, AIFF, FLAC, Ogg, ...); none: the demo");
    app.add_option("output", command.outputPositional, "Output file (default: INPUT-wet.EXT beside the input)");
    app.add_option("-o,--output", command.output, "Output file (the same as the second argument)");
    app.add_option("--plugin", command.pluginPath, "VST 2.4 plug-in library (.so) to load instead of Cindervault");
    app.add_option("-p,--param", command.parameters,
                   "Set a parameter, by the plug-in's name (any case), short form or index: Regen=0.7, "
                   "mix=0.3; repeatable")
        ->type_name("NAME=VALUE")
        // One setting per --param, so that `-p Regen=0.8 in.wav` leaves in.wav as the input.
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app.add_flag("--list-params", command.listParameters, "Print the parameters: names, display texts, values");
    app.add_option("--preset", command.preset, "Load a program file (.fxp) before rendering")->type_name("FILE.fxp");
    app.add_option("--save-preset", command.savePreset, "Write the settings used as a program file (.fxp)")
        ->type_name("FILE.fxp");
    app.add_option("--block", command.blockSize, "Frames per processing call")
        ->default_val(512)
        ->check(CLI::Range(1, 65536));
    app.add_option("--tail", command.tailSeconds, "Longest tail after the input, in seconds (0: none)")
        ->default_val(30.0)
        ->check(CLI::Range(0.0, 3600.0));
    app.add_flag("--double", command.useDouble, "Process in double precision (processDoubleReplacing, 64-bit I/O)");
    app.add_option("--format", command.format,
                   "Output format: wav, aiff, flac or ogg, optionally :pcm16, :pcm24, :pcm32, :float, :double "
                   "(default: the input's; WAV as 32-bit float)");
    app.add_flag("-f,--force", command.force, "Replace output files that exist");
    app.add_flag("--impulse", command.impulse,
                 "Render the wet impulse response (without the plug-in's steady floor); print its RT60 "
                 "and initial time gap");
    app.add_option("--plot", command.plot, "With --impulse: draw the decay curve and a spectrogram (PNG, gnuplot)")
        ->type_name("FILE.png");
    app.add_option("--rate", command.sampleRate, "Sample rate of the demo and the impulse, in Hz")
        ->default_val(48000.0)
        ->check(CLI::Range(8000.0, 384000.0));
    app.add_option("--seed", command.seed, "Seed of the plug-in's noise (the same seed renders the same bits)")
        ->default_val(1u);
    app.add_flag("-q,--quiet", command.quiet, "Print only warnings and errors");
    app.set_version_flag("--version", "cindervault-render 1.0.0");

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForAllHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        std::fprintf(stderr, "%s: error: %s (see --help)\n", programName, e.what());
        return static_cast<int>(ExitCode::usage);
    }
    if (app.count("--rate") > 0 && !command.input.empty())
    {
        std::fprintf(stderr, "%s: error: --rate is for the demo and --impulse; an input file brings its own rate\n",
                     programName);
        return static_cast<int>(ExitCode::usage);
    }

    installCleanupOnSignals();
    try
    {
        return run(command);
    }
    catch (const RenderError& e)
    {
        std::fprintf(stderr, "%s: error: %s\n", programName, e.what());
        return static_cast<int>(e.code());
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "%s: error: out of memory\n", programName);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: error: %s\n", programName, e.what());
    }
    return static_cast<int>(ExitCode::failure);
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        return renderMain(argc, argv);
    }
    catch (...)
    {
        std::fputs("cindervault-render: error: unexpected failure\n", stderr);
        return 1;
    }
}
