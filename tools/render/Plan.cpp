// Planning a call: the mode, every output named, and every written path
// checked against the inputs, the other outputs and what is on the disk.
#include "tools/render/Command.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Plot.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* demoWetName = "cindervault-demo-wet.wav";
constexpr const char* impulseName = "cindervault-impulse.wav";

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

// The positional arguments and --output: the inputs, and the one output
// named (empty: the default).
struct NamedFiles
{
    std::vector<std::string> inputs;
    std::string output;
};

NamedFiles namedFiles(const CommandLine& command, bool batch)
{
    NamedFiles named{command.files, command.output};
    // --impulse makes its own input: a file named alone is where it goes.
    if (command.impulse && named.inputs.size() == 1 && named.output.empty() && !batch)
    {
        named.output = named.inputs.front();
        named.inputs.clear();
    }
    if (batch)
    {
        if (!named.output.empty())
            throw RenderError(ExitCode::usage, "--output names one file; --out-dir takes them all");
        if (named.inputs.empty()) throw RenderError(ExitCode::usage, "--out-dir needs the input files to render");
        for (const std::string& input : named.inputs)
            if (input == standardStream)
                throw RenderError(ExitCode::usage, "standard input cannot be part of a batch (--out-dir)");
        return named;
    }
    if (named.inputs.size() > 2)
        throw RenderError(ExitCode::usage, "give --out-dir DIR to render several inputs in one call");
    if (named.inputs.size() == 2)
    {
        if (!named.output.empty())
            throw RenderError(ExitCode::usage,
                              "give the output either as the second argument or with --output, not both");
        named.output = named.inputs[1];
        named.inputs.pop_back();
    }
    return named;
}

std::string lowerCaseExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Options that do not go together, or not with what the files ask for.
void checkOptionsAgree(const CommandLine& command, const NamedFiles& named)
{
    if (!named.inputs.empty() && command.impulse)
        throw RenderError(ExitCode::usage, "--impulse makes its own input; give at most the response's file name");
    if (!command.plot.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--plot draws an impulse response; use it with --impulse");
    const std::string plotExtension = lowerCaseExtension(command.plot);
    if (!command.plot.empty() && plotExtension != ".png" && plotExtension != ".svg")
        throw RenderError(ExitCode::usage, "--plot draws a PNG or an SVG picture; name the file .png or .svg");
    if (command.savePreset == standardStream)
        throw RenderError(ExitCode::usage, "--save-preset writes a program file; name it (standard output, -, "
                                           "carries audio and reports)");
    if (command.json && named.output == standardStream)
        throw RenderError(ExitCode::usage, "--json prints on standard output, which the audio output takes");
    if (command.sampleRate != std::floor(command.sampleRate))
        throw RenderError(ExitCode::usage, "--rate takes a whole number of Hz, as audio files store it");
    if (command.rateGiven && !command.files.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--rate is for the demo and --impulse; an input file brings its own rate");
    if (command.normalizeDbfs && command.gainDb != 0.0)
        throw RenderError(ExitCode::usage, "give either --gain or --normalize, not both");
}

Mode modeOf(const CommandLine& command, const NamedFiles& named)
{
    if (!named.inputs.empty()) return Mode::files;
    if (command.impulse) return Mode::impulse;
    if (named.output.empty() && (command.listParameters || command.listPresets || !command.savePreset.empty()))
        return Mode::info;
    return Mode::demo;
}

// One job per input, its format and output chosen; a batch's file that
// fails here fails alone.
void planFileJobs(const CommandLine& command, const NamedFiles& named, Plan& plan)
{
    for (const std::string& input : named.inputs)
    {
        Job job;
        job.input = input;
        job.overwrite = command.force;
        try
        {
            job.reader = std::make_unique<AudioReader>(input, command.allowTruncated);
            job.inputSeconds = static_cast<double>(job.reader->info().frames) / job.reader->info().sampleRate;
            const bool toStandardOutput =
                named.output == standardStream || (named.output.empty() && input == standardStream);
            const std::string output = toStandardOutput ? standardStream : named.output;
            job.format = chooseOutputFormat(job.reader->info().format, command.format, output, command.useDouble,
                                            job.formatNote);
            job.output = output.empty() ? defaultOutputFor(input, job.format, command.outDir) : output;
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

// The demo's or the impulse's one job. Their own file names are theirs to
// replace on the next run; a name the user gives obeys --force.
Job generatedJob(const CommandLine& command, const std::string& output, Mode mode)
{
    Job job;
    job.overwrite = command.force || output.empty();
    job.output = !output.empty() ? output : mode == Mode::demo ? demoWetName : impulseName;
    job.format = chooseOutputFormat(0, command.format, job.output, command.useDouble, job.formatNote);
    if (mode == Mode::demo && job.output != standardStream) job.dryOutput = siblingDryPath(job.output);
    return job;
}

// No two outputs in one file, and none of them an input: every path is
// keyed once by where it leads, so that a long batch is planned in linear
// time. A batch's file that fails here fails alone.
void claimOutputs(const CommandLine& command, const std::vector<std::string>& inputs, Plan& plan)
{
    std::map<std::string, std::string> inputKeys;
    for (const std::string& input : inputs)
        if (input != standardStream) inputKeys.emplace(fileKey(input), input);
    if (!command.preset.empty() && command.factoryPreset == nullptr)
        inputKeys.emplace(fileKey(command.preset), command.preset);
    std::map<std::string, std::string> taken; // where a path leads, to its role
    const auto claim = [&](const std::string& path, const std::string& role, bool overwrite, const std::string& what)
    {
        if (path == standardStream) return;
        const auto [at, fresh] = taken.emplace(fileKey(path), role);
        if (!fresh)
            throw RenderError(ExitCode::usage,
                              "the " + at->second + " and the " + role + " would be the same file '" + path + "'");
        checkOutputPath(path, overwrite, inputKeys, what);
    };
    for (Job& job : plan.jobs)
    {
        if (job.failure) continue;
        try
        {
            claim(job.output, plan.batch ? "output of '" + job.input + "'" : "output", job.overwrite, "output");
            if (!job.dryOutput.empty()) claim(job.dryOutput, "dry output", job.overwrite, "dry output");
        }
        catch (const RenderError& error)
        {
            if (!plan.batch || error.code() == ExitCode::usage) throw;
            job.failure = error;
        }
    }
    if (!command.savePreset.empty()) claim(command.savePreset, "saved preset", command.force, "saved preset");
    if (!command.plot.empty()) claim(command.plot, "plot", command.force, "plot");
}

// The one directory named is made, as `mkdir` would; its parent must exist.
void makeOutputDirectory(const std::string& directory, Plan& plan)
{
    std::error_code error;
    if (fs::is_directory(directory)) return;
    if (!fs::create_directory(directory, error))
        throw RenderError(ExitCode::output,
                          "output directory '" + directory + "' " +
                              (fs::exists(directory) ? "is not a directory" : "cannot be made: " + error.message()));
    plan.madeDirectory.reset(new std::string(directory));
}

} // namespace

void RemoveIfEmpty::operator()(const std::string* path) const
{
    rmdir(path->c_str());
    delete path;
}

Plan planOutputs(const CommandLine& command)
{
    Plan plan;
    plan.batch = !command.outDir.empty();
    const NamedFiles named = namedFiles(command, plan.batch);
    checkOptionsAgree(command, named);
    plan.mode = modeOf(command, named);
    if (plan.mode == Mode::files)
        planFileJobs(command, named, plan);
    else if (plan.mode != Mode::info)
        plan.jobs.push_back(generatedJob(command, named.output, plan.mode));
    // Audio is never written to a terminal.
    for (const Job& job : plan.jobs)
        if (job.output == standardStream && isatty(STDOUT_FILENO) == 1)
            throw RenderError(ExitCode::usage, "standard output is a terminal; give an output file, or send the "
                                               "output through a pipe");
    if (plan.batch) makeOutputDirectory(command.outDir, plan);
    claimOutputs(command, named.inputs, plan);
    if (!command.plot.empty()) checkGnuplotInstalled();
    return plan;
}
} // namespace cindervault::render
