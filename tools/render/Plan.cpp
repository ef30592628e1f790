// Planning a call: the mode, every output named, and every written path
// checked against the inputs, the other outputs and what is on the disk.
#include "tools/render/Command.h"
#include "tools/render/PendingFile.h"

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

} // namespace

Plan planOutputs(const CommandLine& command)
{
    Plan plan;
    plan.batch = !command.outDir.empty();
    std::vector<std::string> inputs = command.files;
    std::string output = command.output;
    // --impulse makes its own input: a file named alone is where it goes.
    if (command.impulse && inputs.size() == 1 && output.empty() && !plan.batch)
    {
        output = inputs.front();
        inputs.clear();
    }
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
        // The one directory named is made, as `mkdir` would; its parent must exist.
        std::error_code error;
        if (!fs::is_directory(command.outDir) && !fs::create_directory(command.outDir, error))
            throw RenderError(
                ExitCode::output,
                "output directory '" + command.outDir + "' " +
                    (fs::exists(command.outDir) ? "is not a directory" : "cannot be made: " + error.message()));
    }

    if (!inputs.empty() && command.impulse)
        throw RenderError(ExitCode::usage, "--impulse makes its own input; give at most the response's file name");
    if (!command.plot.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--plot draws an impulse response; use it with --impulse");
    if (!command.plot.empty() && fs::path(command.plot).extension() != ".png" &&
        fs::path(command.plot).extension() != ".svg")
        throw RenderError(ExitCode::usage, "--plot draws a PNG or an SVG picture; name the file .png or .svg");
    if (command.json && output == standardStream)
        throw RenderError(ExitCode::usage, "--json prints on standard output, which the audio output takes");
    if (command.sampleRate != std::floor(command.sampleRate))
        throw RenderError(ExitCode::usage, "--rate takes a whole number of Hz, as audio files store it");
    if (command.rateGiven && !command.files.empty() && !command.impulse)
        throw RenderError(ExitCode::usage, "--rate is for the demo and --impulse; an input file brings its own rate");
    if (command.normalizeDbfs && command.gainDb != 0.0)
        throw RenderError(ExitCode::usage, "give either --gain or --normalize, not both");

    if (!inputs.empty())
        plan.mode = Mode::files;
    else if (command.impulse)
        plan.mode = Mode::impulse;
    else if (output.empty() && (command.listParameters || command.listPresets || !command.savePreset.empty()))
        plan.mode = Mode::info;
    else
        plan.mode = Mode::demo;

    if (plan.mode == Mode::files)
    {
        for (const std::string& input : inputs)
        {
            Job job;
            job.input = input;
            job.overwrite = command.force;
            try
            {
                job.reader = std::make_unique<AudioReader>(input, command.allowTruncated);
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
    else if (plan.mode != Mode::info)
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

    // No two outputs in one file, and none of them an input: every path is
    // keyed once by where it leads, so that a long batch is planned in
    // linear time. A batch's file that fails here fails alone.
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
    return plan;
}
} // namespace cindervault::render
