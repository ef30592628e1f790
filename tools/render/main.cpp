// cindervault-render: the command line. Renders audio files, a built-in demo
// or an impulse response through a VST 2.4 plug-in library loaded the way a
// host loads it; see README.md for the usage and the exit codes. A call is
// planned (every output named and checked), the plug-in configured once
// (preset and parameters checked), the outputs rendered (in parallel for a
// batch, one plug-in instance each) and reported.
#include "engine/clock.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "tools/render/AudioFile.h"
#include "tools/render/Decay.h"
#include "tools/render/Errors.h"
#include "tools/render/Fxp.h"
#include "tools/render/Level.h"
#include "tools/render/Parameters.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Plot.h"
#include "tools/render/Progress.h"
#include "tools/render/Renderer.h"
#include "tools/render/Signals.h"
#include "tools/vsthost/VstHost.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* programName = "cindervault-render";
constexpr const char* demoWetName = "cindervault-demo-wet.wav";
constexpr const char* impulseName = "cindervault-impulse.wav";

// Cindervault's feedback gain starts low after a reset and walks to its
// ceiling at a fixed pace per tick of its clock; from the reset value to the
// highest ceiling it took at most 20,537 ticks over 200 seeds (18,870 in the
// median). The warm-up gives it this many ticks, whatever the clock's rate.
constexpr double cindervaultWarmUpTicks = 24000.0;
// Other plug-ins get a second of silence, as a host gives them before playback.
constexpr double otherWarmUpSeconds = 1.0;

struct CommandLine
{
    std::vector<std::string> files;
    std::string output;
    std::string outDir;
    std::string pluginPath;
    std::vector<std::string> parameters;
    bool listParameters = false;
    std::string preset;
    std::string savePreset;
    std::int32_t blockSize = 512;
    double tailSeconds = 30.0;
    std::optional<double> warmUpSeconds; // none: as long as the plug-in needs
    double fadeSeconds = 0.05;
    bool useDouble = false;
    std::string format;
    bool force = false;
    bool impulse = false;
    std::string plot;
    double sampleRate = 48000.0;
    unsigned seed = 1;
    bool quiet = false;
    unsigned jobs = 0; // 0: one per core
    double gainDb = 0.0;
    std::optional<double> normalizeDbfs;
    bool json = false;
};

enum class Mode
{
    info, // --list-params or --save-preset alone
    demo,
    impulse,
    files
};

// One output to render.
struct Job
{
    std::string input; // empty for the demo and the impulse
    std::string output;
    std::string dryOutput; // the demo's
    int format = 0;
    std::string formatNote;
    bool overwrite = false;
    std::unique_ptr<AudioReader> reader; // kept open from planning when there is one input
    double inputSeconds = 0.0;           // the input's length, for the progress bar
    std::optional<RenderError> failure;  // found while planning
};

struct Plan
{
    Mode mode = Mode::info;
    bool batch = false;
    std::vector<Job> jobs;
};

// What a render produced, for the report.
struct Report
{
    std::optional<ExitCode> failure; // a batch's file that failed; none once rendered
    double sampleRate = 0.0;
    double warmUpSeconds = 0.0;
    RenderResult result;
    double peak = 0.0;
    std::int64_t clipped = 0;
    std::optional<DecayAnalysis> decay;
};

std::string displayPath(const std::string& path)
{
    return path == standardStream ? "standard output" : fs::absolute(path).lexically_normal().string();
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

// ---------------------------------------------------------------------------
// Plan the outputs: every name known and checked before anything is rendered.

std::string defaultOutputFor(const std::string& input, int format, const std::string& directory)
{
    const fs::path in(input);
    const fs::path base = directory.empty() ? in.parent_path() : fs::path(directory);
    return (base / (in.stem().string() + "-wet." + outputExtension(input, format))).string();
}

std::string siblingDryPath(const std::string& wet)
{
    const fs::path path(wet);
    std::string stem = path.stem().string();
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "-wet") == 0) stem.resize(stem.size() - 4);
    return (path.parent_path() / (stem + "-dry" + path.extension().string())).string();
}

bool sameTarget(const std::string& a, const std::string& b)
{
    if (a == standardStream || b == standardStream) return a == b;
    return fs::weakly_canonical(fs::absolute(a)) == fs::weakly_canonical(fs::absolute(b));
}

Plan planOutputs(const CommandLine& command)
{
    Plan plan;
    plan.batch = !command.outDir.empty();
    std::vector<std::string> inputs = command.files;
    std::string output = command.output;
    if (!plan.batch)
    {
        if (inputs.size() > 2)
            throw RenderError(ExitCode::usage, "give --out-dir DIR to render several inputs in one call");
        if (inputs.size() == 2)
        {
            if (!output.empty())
                throw RenderError(ExitCode::usage,
                                  "give the output either as the second argument or with --output, not both");
            output = inputs[1];
            inputs.pop_back();
        }
    }
    else
    {
        if (!output.empty()) throw RenderError(ExitCode::usage, "--output names one file; --out-dir takes them all");
        if (inputs.empty()) throw RenderError(ExitCode::usage, "--out-dir needs the input files to render");
        for (const std::string& input : inputs)
            if (input == standardStream)
                throw RenderError(ExitCode::usage, "standard input cannot be part of a batch (--out-dir)");
        if (!fs::is_directory(command.outDir))
            throw RenderError(ExitCode::output, "output directory '" + command.outDir + "' does not exist");
    }

    if (!inputs.empty() && command.impulse)
        throw RenderError(ExitCode::usage, "--impulse makes its own input; give no input file with it");
    if (!command.plot.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--plot draws an impulse response; use it with --impulse");
    if (command.json && output == standardStream)
        throw RenderError(ExitCode::usage, "--json prints on standard output, which the audio output takes");
    if (command.normalizeDbfs && command.gainDb != 0.0)
        throw RenderError(ExitCode::usage, "give either --gain or --normalize, not both");

    if (!inputs.empty())
        plan.mode = Mode::files;
    else if (command.impulse)
        plan.mode = Mode::impulse;
    else if (output.empty() && (command.listParameters || !command.savePreset.empty()))
        plan.mode = Mode::info;
    else
        plan.mode = Mode::demo;
    if (plan.mode == Mode::info) return plan;

    if (plan.mode == Mode::files)
    {
        for (const std::string& input : inputs)
        {
            Job job;
            job.input = input;
            job.overwrite = command.force;
            try
            {
                job.reader = std::make_unique<AudioReader>(input);
                job.inputSeconds = static_cast<double>(job.reader->info().frames) / job.reader->info().sampleRate;
                const bool toStandardOutput = output == standardStream || (output.empty() && input == standardStream);
                if (toStandardOutput && isatty(STDOUT_FILENO) == 1)
                    throw RenderError(ExitCode::usage, "standard output is a terminal; give an output file, or "
                                                       "send the output through a pipe");
                const std::string named = toStandardOutput ? standardStream : output;
                job.format = chooseOutputFormat(job.reader->info().format, command.format, named, command.useDouble,
                                                job.formatNote);
                job.output = named.empty() ? defaultOutputFor(input, job.format, command.outDir) : named;
            }
            catch (const RenderError& error)
            {
                if (!plan.batch) throw;
                job.failure = error;
            }
            // A batch reopens each input when its turn comes: a long list must
            // not hold every file open.
            if (plan.batch) job.reader.reset();
            plan.jobs.push_back(std::move(job));
        }
    }
    else
    {
        Job job;
        // The demo's and the impulse's own file names are theirs to replace
        // on the next run; a name the user gives obeys --force.
        job.overwrite = command.force || output.empty();
        job.output = !output.empty() ? output : plan.mode == Mode::demo ? demoWetName : impulseName;
        job.format = chooseOutputFormat(0, command.format, job.output, command.useDouble, job.formatNote);
        if (plan.mode == Mode::demo && job.output != standardStream) job.dryOutput = siblingDryPath(job.output);
        plan.jobs.push_back(std::move(job));
    }

    // No two outputs in one file, and none of them an input.
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const Job& job : plan.jobs)
    {
        if (job.failure) continue;
        outputs.push_back({plan.batch ? "output of '" + job.input + "'" : "output", job.output});
        if (!job.dryOutput.empty()) outputs.push_back({"dry output", job.dryOutput});
    }
    if (!command.savePreset.empty()) outputs.push_back({"saved preset", command.savePreset});
    if (!command.plot.empty()) outputs.push_back({"plot", command.plot});
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (sameTarget(outputs[i].second, outputs[j].second))
                throw RenderError(ExitCode::usage, "the " + outputs[i].first + " and the " + outputs[j].first +
                                                       " would be the same file '" + outputs[i].second + "'");

    std::vector<std::string> allInputs = inputs;
    allInputs.push_back(command.preset);
    for (Job& job : plan.jobs)
    {
        if (job.failure || job.output == standardStream) continue;
        try
        {
            checkOutputPath(job.output, job.overwrite, allInputs, "output");
            if (!job.dryOutput.empty()) checkOutputPath(job.dryOutput, job.overwrite, allInputs, "dry output");
        }
        catch (const RenderError& error)
        {
            if (!plan.batch) throw;
            job.failure = error;
        }
    }
    if (!command.savePreset.empty()) checkOutputPath(command.savePreset, command.force, allInputs, "saved preset");
    if (!command.plot.empty()) checkOutputPath(command.plot, command.force, allInputs, "plot");
    return plan;
}

// ---------------------------------------------------------------------------
// Configure the plug-in: the library found, the preset and the parameter
// settings checked once, on a first instance.

std::string defaultPluginPath()
{
#ifdef CINDERVAULT_RENDER_DEFAULT_PLUGIN
    // The plug-in is looked for at the place the build put it relative to the
    // renderer (a build tree that was moved), then where the build put it.
    const fs::path built = CINDERVAULT_RENDER_DEFAULT_PLUGIN;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
    {
        const fs::path candidate = self.parent_path() / fs::path(built).lexically_relative(CINDERVAULT_RENDER_BUILT_AT);
        if (fs::exists(candidate)) return candidate.string();
    }
    return built.string();
#else
    return "";
#endif
}

class PluginSetup
{
public:
    explicit PluginSetup(const CommandLine& command) : command_(command)
    {
        const std::string path = command.pluginPath.empty() ? defaultPluginPath() : command.pluginPath;
        if (path.empty())
            throw RenderError(ExitCode::plugin,
                              "this renderer was built without Cindervault's plug-in; give --plugin PATH");
        if (!fs::exists(path)) throw RenderError(ExitCode::plugin, "plug-in '" + path + "' does not exist");
        // A bare file name must not send the loader searching the library path.
        file_ = fs::absolute(path).string();
        first_ = load();
        name_ = first_->effectName();
        if (name_.empty()) name_ = first_->productString();
        if (name_.empty()) name_ = fs::path(path).stem().string();
    }

    void configure(bool renders)
    {
        const vsthost::Plugin& plugin = *first_;
        if (renders) checkPluginCanRender(plugin, command_.useDouble);
        if (!command_.preset.empty()) loadPreset(plugin);
        std::vector<std::string> names;
        for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) names.push_back(plugin.parameterName(i));
        // The mix, by Cindervault's symbol for it (or another plug-in's own "Dry/Wet").
        const int mixIndex = findParameter(names, parameterInfo[parameterDryWet].symbol);
        bool mixGiven = false;
        for (const std::string& text : command_.parameters)
        {
            const ParameterSetting setting = parseParameterSetting(text);
            const int index = findParameter(names, setting.name);
            if (index < 0)
                throw RenderError(ExitCode::usage, "unknown parameter '" + setting.name + "' for " + name_ +
                                                       " (its parameters: " + joined(names) + ")");
            mixGiven = mixGiven || index == mixIndex;
            settings_.emplace_back(index, setting.value);
        }
        // An impulse response is the wet signal alone, unless the user asked for a mix.
        if (command_.impulse && !mixGiven && mixIndex >= 0) settings_.emplace_back(mixIndex, 1.0f);
        apply(plugin);
        isCindervault_ = plugin.uniqueID() == identity::vstUniqueId && plugin.numParams() == parameterCount;
    }

    // A new instance, configured. The plug-in seeds its noise from the C
    // library's generator when the effect is created, so the seed is set
    // right before, under a lock: renders are repeatable, in parallel too.
    std::unique_ptr<vsthost::Plugin> instance() const
    {
        std::unique_ptr<vsthost::Plugin> plugin = load();
        apply(*plugin);
        return plugin;
    }

    const vsthost::Plugin& first() const { return *first_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Long enough for the plug-in to have become itself after its reset.
    double warmUpSeconds(const vsthost::Plugin& plugin, double sampleRate) const
    {
        if (command_.warmUpSeconds) return *command_.warmUpSeconds;
        if (!isCindervault_) return otherWarmUpSeconds;
        float values[parameterCount] = {};
        for (int i = 0; i < parameterCount; ++i) values[i] = plugin.getParameter(i);
        return cindervaultWarmUpTicks * static_cast<double>(clockCycleLength(sampleRate, values)) / sampleRate;
    }

    std::string settingsSummary() const
    {
        std::string text;
        for (vst2::VstInt32 i = 0; i < first_->numParams(); ++i)
            text += (i == 0 ? "" : ", ") + first_->parameterName(i) + " " + first_->parameterDisplay(i);
        return text;
    }

private:
    std::unique_ptr<vsthost::Plugin> load() const
    {
        static std::mutex seeding;
        const std::lock_guard<std::mutex> lock(seeding);
        std::srand(command_.seed);
        std::string error;
        std::unique_ptr<vsthost::Plugin> plugin = vsthost::Plugin::load(file_, error);
        if (!plugin) throw RenderError(ExitCode::plugin, error);
        return plugin;
    }

    void loadPreset(const vsthost::Plugin& plugin)
    {
        const std::string& path = command_.preset;
        preset_ = parseProgramFile(readWholeFile(path, ExitCode::preset), path);
        if (preset_->pluginID != plugin.uniqueID())
            throw RenderError(ExitCode::preset, "preset '" + path + "' is for the plug-in with ID " +
                                                    describePluginID(preset_->pluginID) + ", not " + name_ + " (ID " +
                                                    describePluginID(plugin.uniqueID()) + ")");
        if (preset_->opaqueChunk && (plugin.flags() & vst2::effFlagsProgramChunks) == 0)
            throw RenderError(ExitCode::preset,
                              "preset '" + path + "' holds a chunk, but " + name_ + " does not take chunks");
        if (!preset_->opaqueChunk && preset_->parameterCount != plugin.numParams())
            throw RenderError(ExitCode::preset, "preset '" + path + "' lists " +
                                                    std::to_string(preset_->parameterCount) + " parameters; " + name_ +
                                                    " has " + std::to_string(plugin.numParams()));
        // A short chunk loads, and the plug-in keeps what it could not read from it.
        const std::size_t ownSize = plugin.getChunk(true).size();
        if (preset_->opaqueChunk && preset_->chunk.size() < ownSize)
            warnings_.push_back("preset '" + path + "' holds " + std::to_string(preset_->chunk.size()) +
                                " bytes of settings where " + name_ + " keeps " + std::to_string(ownSize) +
                                "; the settings it does not hold stay as they were");
    }

    void apply(const vsthost::Plugin& plugin) const
    {
        if (preset_)
        {
            if (preset_->opaqueChunk)
                plugin.setChunk(preset_->chunk.data(), preset_->chunk.size(), true);
            else
                for (std::size_t i = 0; i < preset_->parameters.size(); ++i)
                    plugin.setParameter(static_cast<vst2::VstInt32>(i), preset_->parameters[i]);
            if (!preset_->programName.empty()) plugin.setProgramName(preset_->programName);
        }
        for (const auto& [index, value] : settings_) plugin.setParameter(index, value);
    }

    const CommandLine& command_;
    std::string file_;
    std::unique_ptr<vsthost::Plugin> first_;
    std::string name_;
    std::optional<ProgramFile> preset_;
    std::vector<std::pair<int, float>> settings_;
    std::vector<std::string> warnings_;
    bool isCindervault_ = false;
};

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

void savePreset(const vsthost::Plugin& plugin, const std::string& target, bool force)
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
    PendingFile file(target, force);
    const std::vector<std::uint8_t> bytes = serializeProgramFile(program);
    FILE* stream = std::fopen(file.path().c_str(), "wb");
    const bool written = stream != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    if (stream == nullptr || std::fclose(stream) != 0 || !written)
        throw RenderError(ExitCode::output, "cannot write preset '" + target + "'");
    file.commit();
}

// ---------------------------------------------------------------------------
// Render one output.

template <typename Sample>
void renderThrough(const Job& job, const CommandLine& command, const PluginSetup& setup, Mode mode, AudioReader* reader,
                   const StereoSignal& generated, Progress& progress, Report& report)
{
    const double sampleRate = reader != nullptr ? reader->info().sampleRate : generated.sampleRate;
    std::unique_ptr<vsthost::Plugin> plugin = setup.instance();
    // --impulse: a second instance with the same seeds hears silence, and the
    // difference, the response to the impulse alone without the plug-in's
    // steady floor, is what the file gets and what is analysed.
    std::unique_ptr<vsthost::Plugin> reference = mode == Mode::impulse ? setup.instance() : nullptr;

    RenderOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = command.blockSize;
    options.tailCapSeconds = command.tailSeconds;
    options.fadeSeconds = command.fadeSeconds;
    options.useDouble = command.useDouble;
    options.progress = &progress;
    report.warmUpSeconds = setup.warmUpSeconds(*plugin, sampleRate);
    options.warmUpFrames = std::llround(report.warmUpSeconds * sampleRate);

    std::optional<PendingFile> wetFile;
    if (job.output != standardStream) wetFile.emplace(job.output, job.overwrite);
    AudioWriter writer(wetFile ? wetFile->path() : job.output, job.output, job.format, sampleRate);
    StereoSignal response;
    response.sampleRate = sampleRate;
    const double normalizeTo = command.normalizeDbfs ? std::pow(10.0, *command.normalizeDbfs / 20.0) : 0.0;
    OutputLevel<Sample> level(
        [&writer](const Sample* left, const Sample* right, std::int64_t frames) { writer.write(left, right, frames); },
        std::pow(10.0, command.gainDb / 20.0), normalizeTo, mode == Mode::impulse ? &response : nullptr);

    std::size_t position = 0;
    const auto readGenerated = [&generated, &position](Sample* left, Sample* right, std::int64_t frames)
    {
        const std::size_t count = std::min(generated.left.size() - position, static_cast<std::size_t>(frames));
        std::copy_n(generated.left.begin() + static_cast<std::ptrdiff_t>(position), count, left);
        std::copy_n(generated.right.begin() + static_cast<std::ptrdiff_t>(position), count, right);
        position += count;
        return static_cast<std::int64_t>(count);
    };
    const auto readFile = [reader](Sample* left, Sample* right, std::int64_t frames)
    { return reader->read(left, right, frames); };
    report.result = render<Sample>(
        *plugin, reader != nullptr ? BlockSource<Sample>(readFile) : BlockSource<Sample>(readGenerated),
        [&level](const Sample* left, const Sample* right, std::int64_t frames) { level.write(left, right, frames); },
        options, reference.get());
    level.finish();
    writer.close();
    report.sampleRate = sampleRate;
    report.peak = level.peak();
    report.clipped = writer.clippedSamples();

    std::optional<PendingFile> dryFile;
    if (!job.dryOutput.empty())
    {
        // The dry file runs as long as the wet one, for A/B listening.
        dryFile.emplace(job.dryOutput, job.overwrite);
        AudioWriter dryWriter(dryFile->path(), job.dryOutput, job.format, sampleRate);
        const std::size_t frames = static_cast<std::size_t>(report.result.inputFrames + report.result.tailFrames);
        std::vector<double> left = generated.left, right = generated.right;
        left.resize(frames, 0.0);
        right.resize(frames, 0.0);
        dryWriter.write(left.data(), right.data(), static_cast<std::int64_t>(frames));
        dryWriter.close();
    }

    if (mode == Mode::impulse)
    {
        report.decay = analyseImpulseResponse(response.left, response.right, sampleRate);
        if (!command.plot.empty())
            plotImpulseResponse(response.left, response.right, sampleRate, *report.decay,
                                setup.name() + " impulse response: " + setup.settingsSummary(), command.plot,
                                command.force);
    }

    // Everything is complete: put it in place.
    if (wetFile) wetFile->commit();
    if (dryFile) dryFile->commit();
}

void renderJob(Job& job, const CommandLine& command, const PluginSetup& setup, Mode mode, Progress& progress,
               Report& report)
{
    if (job.failure) throw *job.failure;
    std::unique_ptr<AudioReader> reader = std::move(job.reader);
    if (!reader && !job.input.empty()) reader = std::make_unique<AudioReader>(job.input);
    StereoSignal generated;
    if (mode == Mode::demo) generated = makeDemoSignal(command.sampleRate);
    if (mode == Mode::impulse) generated = makeImpulse(command.sampleRate);
    if (command.useDouble)
        renderThrough<double>(job, command, setup, mode, reader.get(), generated, progress, report);
    else
        renderThrough<float>(job, command, setup, mode, reader.get(), generated, progress, report);
}

// ---------------------------------------------------------------------------
// Report.

std::string jsonString(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text)
    {
        char piece[8] = {c, '\0'};
        if (c == '"' || c == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", c);
        else if (static_cast<unsigned char>(c) < 0x20)
            std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned>(c));
        result += piece;
    }
    return result + "\"";
}

std::string jsonNumber(double value, const char* format = "%.6g")
{
    if (!std::isfinite(value)) return "null";
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double decibels(double amplitude)
{
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

std::string jsonReport(const Job& job, const Report& report)
{
    const RenderResult& result = report.result;
    std::string json =
        "{\"input\": " + (job.input.empty() ? "null" : jsonString(job.input)) +
        ", \"output\": " + jsonString(job.output) + ", \"rate\": " + jsonNumber(report.sampleRate, "%.0f") +
        ", \"frames\": " + std::to_string(result.inputFrames + result.tailFrames) +
        ", \"input_seconds\": " + jsonNumber(static_cast<double>(result.inputFrames) / report.sampleRate) +
        ", \"tail_seconds\": " + jsonNumber(static_cast<double>(result.tailFrames) / report.sampleRate) +
        ", \"tail_cut_by_cap\": " + (result.tailCutByCap ? "true" : "false") +
        ", \"warm_up_seconds\": " + jsonNumber(report.warmUpSeconds) +
        ", \"peak_dbfs\": " + jsonNumber(decibels(report.peak), "%.2f") +
        ", \"clipped_samples\": " + std::to_string(report.clipped);
    if (report.decay)
    {
        const DecayAnalysis& decay = *report.decay;
        const auto rt60 = [](const DecayFit& fit)
        { return fit.hasReverberationTime ? jsonNumber(fit.reverberationTimeSeconds, "%.3f") : "null"; };
        json += ", \"rt60_seconds\": " + rt60(decay) +
                ", \"rt60_fit\": " + (decay.hasReverberationTime ? jsonString(decay.fitName) : "null") +
                ", \"rt60_bands\": {";
        for (std::size_t i = 0; i < decay.bands.size(); ++i)
            json += (i == 0 ? "\"" : ", \"") + jsonNumber(decay.bands[i].centreHz, "%.0f") +
                    "\": " + rt60(decay.bands[i].fit);
        json += "}, \"initial_time_gap_seconds\": " +
                (decay.initialTimeGapSeconds >= 0.0 ? jsonNumber(decay.initialTimeGapSeconds, "%.5f") : "null");
    }
    return json + "}";
}

void printHumanReport(FILE* out, const Job& job, const Report& report, Mode mode, const PluginSetup& setup)
{
    const RenderResult& result = report.result;
    const double rate = report.sampleRate;
    const double totalSeconds = static_cast<double>(result.inputFrames + result.tailFrames) / rate;
    const std::string lengths = formatSeconds(totalSeconds) + ": " +
                                formatSeconds(static_cast<double>(result.inputFrames) / rate) + " of input, " +
                                formatSeconds(static_cast<double>(result.tailFrames) / rate) + " of tail";
    if (mode == Mode::demo)
    {
        std::fprintf(out, "%s demo at %g Hz (%s)\n", setup.name().c_str(), rate, setup.settingsSummary().c_str());
        if (!job.dryOutput.empty()) std::fprintf(out, "dry: %s\n", displayPath(job.dryOutput).c_str());
        std::fprintf(out, "wet: %s  (%s)\n", displayPath(job.output).c_str(), lengths.c_str());
        return;
    }
    if (mode == Mode::files)
    {
        std::fprintf(out, "wet: %s  (%s, %s)\n", displayPath(job.output).c_str(), describeFormat(job.format).c_str(),
                     lengths.c_str());
        return;
    }
    const DecayAnalysis& decay = *report.decay;
    std::fprintf(out, "%s impulse response at %g Hz (%s), warmed up for %s\n", setup.name().c_str(), rate,
                 setup.settingsSummary().c_str(), formatSeconds(report.warmUpSeconds).c_str());
    std::fprintf(out, "response: %s  (%s)\n", displayPath(job.output).c_str(), formatSeconds(totalSeconds).c_str());
    if (decay.hasReverberationTime)
        std::fprintf(out, "RT60: %.2f s (%s, the decay from -5 to %s dB)\n", decay.reverberationTimeSeconds,
                     decay.fitName.c_str(), decay.fitName == "T30" ? "-35" : "-25");
    else
        std::fprintf(out, "RT60: not measurable (the decay does not fall 25 dB)\n");
    if (!decay.bands.empty())
    {
        std::vector<std::string> bands;
        for (const BandDecay& band : decay.bands)
        {
            char text[48];
            const double centre = band.centreHz;
            std::snprintf(text, sizeof text, "%g%s ", centre >= 1000.0 ? centre / 1000.0 : centre,
                          centre >= 1000.0 ? "k" : "");
            bands.push_back(text + (band.fit.hasReverberationTime ? formatSeconds(band.fit.reverberationTimeSeconds)
                                                                  : std::string("-")));
        }
        std::fprintf(out, "RT60 per octave (Hz): %s\n", joined(bands).c_str());
    }
    if (decay.initialTimeGapSeconds >= 0.0)
        std::fprintf(out, "initial time gap: %.1f ms\n", decay.initialTimeGapSeconds * 1000.0);
    else
        std::fprintf(out, "initial time gap: no arrival (the response is silent)\n");
}

void printNotes(const Job& job, const Report& report, const CommandLine& command, bool batch)
{
    const std::string which = batch ? " of '" + job.output + "'" : "";
    if (!job.formatNote.empty()) std::fprintf(stderr, "%s: note: %s\n", programName, job.formatNote.c_str());
    if (report.clipped > 0)
        std::fprintf(stderr,
                     "%s: warning: %lld samples beyond full scale were clipped in the %s output%s; a float format "
                     "(--format wav) keeps them, --normalize 0 avoids them\n",
                     programName, static_cast<long long>(report.clipped), describeFormat(job.format).c_str(),
                     which.c_str());
    if (report.result.tailCutByCap)
        std::fprintf(stderr,
                     "%s: note: the tail%s was still sounding (%.1f dB below its loudest second) when the %g s cap "
                     "cut it%s; raise --tail to let it ring out\n",
                     programName, which.c_str(), std::max(0.0, -report.result.tailLevelDb), command.tailSeconds,
                     report.result.faded ? ", with a fade" : "");
}

// ---------------------------------------------------------------------------

int run(const CommandLine& command)
{
    Plan plan = planOutputs(command);
    PluginSetup setup(command);
    setup.configure(plan.mode != Mode::info);
    for (const std::string& warning : setup.warnings())
        std::fprintf(stderr, "%s: warning: %s\n", programName, warning.c_str());

    // Standard output carries the audio, or the JSON report; the report for
    // people goes to stderr when it cannot go there.
    const bool audioOnStandardOutput = !plan.jobs.empty() && plan.jobs.front().output == standardStream;
    FILE* humanOut = audioOnStandardOutput ? stderr : stdout;
    if (command.listParameters) listParameters(setup.first(), setup.name());
    if (plan.mode == Mode::info)
    {
        if (!command.savePreset.empty())
        {
            savePreset(setup.first(), command.savePreset, command.force);
            if (!command.quiet) std::fprintf(humanOut, "preset: %s\n", displayPath(command.savePreset).c_str());
        }
        return static_cast<int>(ExitCode::success);
    }

    double inputSeconds = 0.0;
    for (const Job& job : plan.jobs) inputSeconds += job.inputSeconds;
    Progress progress(!command.quiet && Progress::stderrIsTerminal(), inputSeconds, static_cast<int>(plan.jobs.size()));

    std::vector<Report> reports(plan.jobs.size());
    std::mutex printing;
    std::atomic<std::size_t> next{0};
    const auto worker = [&]
    {
        for (std::size_t i = next++; i < plan.jobs.size(); i = next++)
        {
            try
            {
                renderJob(plan.jobs[i], command, setup, plan.mode, progress, reports[i]);
            }
            catch (const std::exception& error)
            {
                if (!plan.batch) throw;
                // A failure of our own names the file; anything else gets its name.
                const auto* known = dynamic_cast<const RenderError*>(&error);
                reports[i].failure = known != nullptr ? known->code() : ExitCode::failure;
                const std::string prefix = known != nullptr ? "" : "'" + plan.jobs[i].input + "': ";
                const std::lock_guard<std::mutex> lock(printing);
                progress.finish();
                std::fprintf(stderr, "%s: error: %s%s\n", programName, prefix.c_str(), error.what());
            }
            progress.fileDone();
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(plan.jobs.size(), command.jobs > 0 ? command.jobs : cores);
    if (threads <= 1)
    {
        worker();
    }
    else
    {
        std::vector<std::thread> pool;
        for (std::size_t i = 0; i < threads; ++i) pool.emplace_back(worker);
        for (std::thread& thread : pool) thread.join();
    }
    progress.finish();

    if (!command.savePreset.empty()) savePreset(setup.first(), command.savePreset, command.force);

    std::optional<ExitCode> failed;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i)
    {
        const Report& report = reports[i];
        if (report.failure)
        {
            failed = !failed || *failed == *report.failure ? *report.failure : ExitCode::failure;
            continue;
        }
        printNotes(plan.jobs[i], report, command, plan.batch);
        if (command.json)
            std::printf("%s\n", jsonReport(plan.jobs[i], report).c_str());
        else if (!command.quiet)
            printHumanReport(humanOut, plan.jobs[i], report, plan.mode, setup);
    }
    if (!command.quiet && !command.json)
    {
        if (!command.plot.empty() && !failed) std::fprintf(humanOut, "plot: %s\n", displayPath(command.plot).c_str());
        if (!command.savePreset.empty())
            std::fprintf(humanOut, "preset: %s\n", displayPath(command.savePreset).c_str());
    }
    if (failed && plan.batch)
        std::fprintf(stderr, "%s: %zu of %zu files failed\n", programName,
                     static_cast<std::size_t>(std::count_if(reports.begin(), reports.end(),
                                                            [](const Report& r) { return r.failure.has_value(); })),
                     plan.jobs.size());
    return static_cast<int>(failed.value_or(ExitCode::success));
}

std::string exitCodeHelp()
{
    std::string text = "Exit codes:\n";
    for (const ExitCodeMeaning& entry : exitCodeTable)
        text += "  " + std::to_string(static_cast<int>(entry.code)) + "  " + entry.meaning + "\n";
    return text;
}

// A number within a range; not-a-number is none.
CLI::Validator numberWithin(double lowest, double highest)
{
    return CLI::Validator(
        [lowest, highest](std::string& text)
        {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || std::isnan(value)) return "'" + text + "' is not a number";
            if (!(value >= lowest && value <= highest))
                return "'" + text + "' is outside " + CLI::detail::to_string(lowest) + ".." +
                       CLI::detail::to_string(highest);
            return std::string();
        },
        "NUMBER in " + CLI::detail::to_string(lowest) + ".." + CLI::detail::to_string(highest));
}

} // namespace
} // namespace cindervault::render

// Whatever escapes still ends in one line and an exit code.
int main(int argc, char** argv)
try
{
    using namespace cindervault::render;
    CommandLine command;
    CLI::App app{"Renders audio through a VST 2.4 plug-in (Cindervault by default), offline, as a host would.\n"
                 "With no input file it renders a built-in demo (drum hits and a chord) and writes the dry\n"
                 "and the wet file. The plug-in is first warmed on silence; after the input ends it keeps\n"
                 "rendering until the reverb tail has died away (or --tail is reached).",
                 programName};
    app.footer(std::string("Examples:\n"
                           "  cindervault-render                         demo: writes cindervault-demo-dry.wav and "
                           "-wet.wav\n"
                           "  cindervault-render vocal.wav               writes vocal-wet.wav beside it\n"
                           "  cindervault-render in.flac out.flac --param Regen=0.8 --param mix=0.3\n"
                           "  cindervault-render --out-dir wet/ *.wav    a batch, rendered in parallel\n"
                           "  sox in.wav -t wav - | cindervault-render - - | ffmpeg -i - out.mp3\n"
                           "  cindervault-render --impulse --plot ir.png  impulse response, RT60 and a plot\n"
                           "  cindervault-render --list-params           names, display texts, values\n\n") +
               exitCodeHelp());
    app.get_formatter()->column_width(34);

    app.add_option("files", command.files,
                   "INPUT [OUTPUT]: an audio file (WAV, AIFF, FLAC, Ogg, ...; - for standard input) and where to "
                   "write it (- for standard output); with --out-dir, every one an input");
    app.add_option("-o,--output", command.output, "Output file (the same as the second argument)");
    app.add_option("--out-dir", command.outDir, "Render every input into DIR as NAME-wet.EXT")->type_name("DIR");
    app.add_option("-j,--jobs", command.jobs, "Renders at once in a batch (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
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
        ->capture_default_str()
        ->check(CLI::Range(1, 65536));
    app.add_option("--tail", command.tailSeconds, "Longest tail after the input, in seconds (0: none)")
        ->capture_default_str()
        ->check(numberWithin(0.0, 3600.0));
    app.add_option("--fade", command.fadeSeconds, "Fade that ends a tail the --tail cap cuts, in seconds")
        ->capture_default_str()
        ->check(numberWithin(0.0, 10.0));
    app.add_option("--warm-up", command.warmUpSeconds,
                   "Silence the plug-in renders (and the output leaves out) before the input, in seconds "
                   "(default: as long as the plug-in needs; 0: a cold start)")
        ->check(numberWithin(0.0, 3600.0));
    app.add_option("--gain", command.gainDb, "Gain applied to the output, in dB")->check(numberWithin(-120.0, 60.0));
    app.add_option("--normalize", command.normalizeDbfs, "Scale each output so that its peak is at DBFS (<= 0)")
        ->type_name("DBFS")
        ->check(numberWithin(-120.0, 0.0));
    app.add_flag("--double", command.useDouble, "Process in double precision (processDoubleReplacing, 64-bit I/O)");
    app.add_option("--format", command.format,
                   "Output format: wav, aiff, flac or ogg, optionally :pcm16, :pcm24, :pcm32, :float, :double "
                   "(default: the output's extension, else the input's; WAV as 32-bit float)");
    app.add_flag("-f,--force", command.force, "Replace output files that exist");
    app.add_flag("--impulse", command.impulse,
                 "Render the wet impulse response of the warmed plug-in (without its steady floor); print its "
                 "RT60, broadband and per octave, and its initial time gap");
    app.add_option("--plot", command.plot, "With --impulse: draw the decay curve and a spectrogram (PNG, gnuplot)")
        ->type_name("FILE.png");
    app.add_option("--rate", command.sampleRate, "Sample rate of the demo and the impulse, in Hz")
        ->capture_default_str()
        ->check(numberWithin(8000.0, 384000.0));
    app.add_option("--seed", command.seed, "Seed of the plug-in's noise (the same seed renders the same bits)")
        ->capture_default_str();
    app.add_flag("--json", command.json, "Print one JSON object per output on standard output");
    app.add_flag("-q,--quiet", command.quiet, "Print only warnings and errors");
    app.set_version_flag("--version", std::string(programName) + " " + cindervault::identity::versionString);

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::Success& e) // --help, --version
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        std::fprintf(stderr, "%s: error: %s (see --help)\n", programName, e.what());
        return static_cast<int>(ExitCode::usage);
    }
    if (app.count("--rate") > 0 && !command.files.empty())
    {
        std::fprintf(stderr, "%s: error: --rate is for the demo and --impulse; an input file brings its own rate\n",
                     programName);
        return static_cast<int>(ExitCode::usage);
    }

    installCleanupOnSignals();
    // A closed pipe downstream is a write error to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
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
catch (...)
{
    std::fputs("cindervault-render: error: unexpected failure\n", stderr);
    return 1;
}
