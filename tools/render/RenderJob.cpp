// Rendering one output: the plug-in instance (and, for --impulse, its silent
// twin), the writer behind a pending file, the level stage, the dry file of
// the demo, the impulse analysis and its plot.
#include "tools/render/Command.h"
#include "tools/render/Level.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Plot.h"
#include "tools/render/Signals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cindervault::render
{
namespace
{

// An input whose peak stays below -80 dBFS is silence with, at most, dither.
constexpr double silentInputPeak = 1e-4;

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

    // The longest the output may grow: its input (unknown: any length) and the longest tail.
    const std::int64_t inputFrames =
        reader != nullptr ? reader->info().frames : static_cast<std::int64_t>(generated.left.size());
    const std::int64_t mostFrames = inputFrames > 0 ? inputFrames + std::llround(command.tailSeconds * sampleRate) + 1
                                                    : std::numeric_limits<std::int64_t>::max();
    std::optional<PendingFile> wetFile;
    if (job.output != standardStream) wetFile.emplace(job.output, job.overwrite);
    AudioWriter writer(wetFile ? wetFile->path() : job.output, job.output, job.format, sampleRate, mostFrames);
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
    // --normalize brings programme to level, never the floor a silent input leaves.
    report.leftUnscaled = command.normalizeDbfs && report.result.inputPeak < silentInputPeak;
    level.finish(report.leftUnscaled);
    writer.close();
    report.sampleRate = sampleRate;
    report.peak = level.peak();
    report.clipped = writer.clippedSamples();

    std::optional<PendingFile> dryFile;
    if (!job.dryOutput.empty())
    {
        // The dry file runs as long as the wet one, for A/B listening.
        dryFile.emplace(job.dryOutput, job.overwrite);
        AudioWriter dryWriter(dryFile->path(), job.dryOutput, job.format, sampleRate, mostFrames);
        const std::size_t frames = static_cast<std::size_t>(report.result.inputFrames + report.result.tailFrames);
        std::vector<double> left = generated.left, right = generated.right;
        left.resize(frames, 0.0);
        right.resize(frames, 0.0);
        dryWriter.write(left.data(), right.data(), static_cast<std::int64_t>(frames));
        dryWriter.close();
    }

    if (mode == Mode::impulse)
    {
        report.decay = analyseImpulseResponse(response.left, response.right, sampleRate, report.result.tailCutByCap);
        if (!command.plot.empty())
            plotImpulseResponse(response.left, response.right, sampleRate, *report.decay,
                                setup.name() + " impulse response: " + setup.settingsSummary(), command.plot,
                                command.force);
    }

    // Everything is complete: put it in place.
    if (wetFile) wetFile->commit();
    if (dryFile) dryFile->commit();
}

} // namespace

void renderJob(Job& job, const CommandLine& command, const PluginSetup& setup, Mode mode, Progress& progress,
               Report& report)
{
    if (job.failure) throw *job.failure;
    std::unique_ptr<AudioReader> reader = std::move(job.reader);
    if (!reader && !job.input.empty()) reader = std::make_unique<AudioReader>(job.input, command.allowTruncated);
    StereoSignal generated;
    if (mode == Mode::demo) generated = makeDemoSignal(command.sampleRate);
    if (mode == Mode::impulse) generated = makeImpulse(command.sampleRate);
    if (command.useDouble)
        renderThrough<double>(job, command, setup, mode, reader.get(), generated, progress, report);
    else
        renderThrough<float>(job, command, setup, mode, reader.get(), generated, progress, report);
}
} // namespace cindervault::render
