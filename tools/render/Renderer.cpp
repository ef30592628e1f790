// The render loop; see Renderer.h.
#include "tools/render/Renderer.h"

#include "tools/render/Errors.h"
#include "tools/render/Progress.h"
#include "tools/render/TailDetector.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <vector>

namespace cindervault::render
{

std::int64_t FileSource::read(float* left, float* right, std::int64_t frames)
{
    return reader_.read(left, right, frames);
}

std::int64_t FileSource::read(double* left, double* right, std::int64_t frames)
{
    return reader_.read(left, right, frames);
}

template <typename Sample> std::int64_t SignalSource::copyOut(Sample* left, Sample* right, std::int64_t frames)
{
    const std::size_t available = signal_.left.size() - position_;
    const std::size_t count = std::min(available, static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < count; ++i)
    {
        left[i] = static_cast<Sample>(signal_.left[position_ + i]);
        right[i] = static_cast<Sample>(signal_.right[position_ + i]);
    }
    position_ += count;
    return static_cast<std::int64_t>(count);
}

std::int64_t SignalSource::read(float* left, float* right, std::int64_t frames) { return copyOut(left, right, frames); }

std::int64_t SignalSource::read(double* left, double* right, std::int64_t frames)
{
    return copyOut(left, right, frames);
}

void FileSink::write(const float* left, const float* right, std::int64_t frames) { writer_.write(left, right, frames); }

void FileSink::write(const double* left, const double* right, std::int64_t frames)
{
    writer_.write(left, right, frames);
}

template <typename Sample> void SignalSink::append(const Sample* left, const Sample* right, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i)
    {
        signal_.left.push_back(static_cast<double>(left[i]));
        signal_.right.push_back(static_cast<double>(right[i]));
    }
}

void SignalSink::write(const float* left, const float* right, std::int64_t frames) { append(left, right, frames); }

void SignalSink::write(const double* left, const double* right, std::int64_t frames) { append(left, right, frames); }

namespace
{

// The channel arrays a host hands to the processing call: as many as the
// plug-in declares, at least two; channels beyond the first two carry
// silence in and are ignored out.
template <typename Sample> struct HostBuffers
{
    HostBuffers(const vsthost::Plugin& plugin, std::size_t blockSize)
        : outputCount(static_cast<std::size_t>(plugin.numOutputs())),
          inputs(std::max<std::size_t>(2, static_cast<std::size_t>(std::max(0, plugin.numInputs()))),
                 std::vector<Sample>(blockSize, Sample(0))),
          outputs(std::max<std::size_t>(2, outputCount), std::vector<Sample>(blockSize, Sample(0)))
    {
        for (auto& channel : inputs) inputPointers.push_back(channel.data());
        for (auto& channel : outputs) outputPointers.push_back(channel.data());
    }

    void silenceInputs()
    {
        for (auto& channel : inputs) std::fill(channel.begin(), channel.end(), Sample(0));
    }

    void process(const vsthost::Plugin& plugin, std::int32_t frames)
    {
        if constexpr (sizeof(Sample) == sizeof(float))
            plugin.processReplacing(inputPointers.data(), outputPointers.data(), frames);
        else
            plugin.processDoubleReplacing(inputPointers.data(), outputPointers.data(), frames);
        // A mono effect's one output goes to both sides.
        if (outputCount == 1) std::copy(outputs[0].begin(), outputs[0].begin() + frames, outputs[1].begin());
    }

    Sample* inLeft() { return inputs[0].data(); }
    Sample* inRight() { return inputs[1].data(); }
    const Sample* outLeft() const { return outputs[0].data(); }
    const Sample* outRight() const { return outputs[1].data(); }

    std::size_t outputCount;
    std::vector<std::vector<Sample>> inputs;
    std::vector<std::vector<Sample>> outputs;
    std::vector<Sample*> inputPointers;
    std::vector<Sample*> outputPointers;
};

void startProcessing(vsthost::Plugin& plugin, double sampleRate, const RenderOptions& options)
{
    plugin.setSampleRate(static_cast<float>(sampleRate));
    plugin.setBlockSize(options.blockSize);
    plugin.dispatch(vst2::effSetProcessPrecision, 0,
                    options.useDouble ? vst2::kVstProcessPrecision64 : vst2::kVstProcessPrecision32);
    plugin.resume();
    plugin.dispatch(vst2::effStartProcess);
}

void stopProcessing(vsthost::Plugin& plugin)
{
    plugin.dispatch(vst2::effStopProcess);
    plugin.suspend();
}

template <typename Sample> bool anyNonZero(const Sample* left, const Sample* right, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i)
        if (left[i] != Sample(0) || right[i] != Sample(0)) return true;
    return false;
}

template <typename Sample>
RenderResult renderInPrecision(vsthost::Plugin& plugin, AudioSource& source, AudioSink& sink,
                               const RenderOptions& options, vsthost::Plugin* reference, AudioSink* differenceSink)
{
    const auto started = std::chrono::steady_clock::now();
    const double sampleRate = source.sampleRate();
    const std::size_t blockSize = static_cast<std::size_t>(options.blockSize);
    const std::int64_t capFrames = std::llround(std::max(0.0, options.tailCapSeconds) * sampleRate);

    HostBuffers<Sample> buffers(plugin, blockSize);
    std::unique_ptr<HostBuffers<Sample>> silent;
    std::vector<Sample> differenceLeft, differenceRight;
    if (reference != nullptr)
    {
        silent = std::make_unique<HostBuffers<Sample>>(*reference, blockSize);
        differenceLeft.resize(blockSize);
        differenceRight.resize(blockSize);
    }

    TailDetector tail(sampleRate);
    Progress progress(options.showProgress, sampleRate, source.frames(), capFrames);
    RenderResult result;

    startProcessing(plugin, sampleRate, options);
    if (reference != nullptr) startProcessing(*reference, sampleRate, options);

    const auto runBlock = [&](std::int64_t frames)
    {
        const std::int32_t count = static_cast<std::int32_t>(frames);
        buffers.process(plugin, count);
        sink.write(buffers.outLeft(), buffers.outRight(), frames);
        if (silent)
        {
            silent->silenceInputs();
            silent->process(*reference, count);
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
            {
                differenceLeft[i] = buffers.outLeft()[i] - silent->outLeft()[i];
                differenceRight[i] = buffers.outRight()[i] - silent->outRight()[i];
            }
            tail.observe(differenceLeft.data(), differenceRight.data(), frames);
            if (differenceSink != nullptr) differenceSink->write(differenceLeft.data(), differenceRight.data(), frames);
        }
        else
        {
            tail.observe(buffers.outLeft(), buffers.outRight(), frames);
        }
    };

    for (;;)
    {
        const std::int64_t frames =
            source.read(buffers.inLeft(), buffers.inRight(), static_cast<std::int64_t>(blockSize));
        if (frames <= 0) break;
        if (!result.inputHeard) result.inputHeard = anyNonZero(buffers.inLeft(), buffers.inRight(), frames);
        runBlock(frames);
        result.inputFrames += frames;
        progress.update(result.inputFrames, 0);
    }

    tail.inputEnded(!result.inputHeard);
    while (!tail.diedAway() && result.tailFrames < capFrames)
    {
        buffers.silenceInputs();
        const std::int64_t frames =
            std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), capFrames - result.tailFrames);
        runBlock(frames);
        result.tailFrames += frames;
        progress.update(result.inputFrames, result.tailFrames);
    }
    progress.finish();

    if (reference != nullptr) stopProcessing(*reference);
    stopProcessing(plugin);

    result.tailDiedAway = tail.diedAway();
    result.tailCutByCap = !tail.diedAway() && capFrames > 0;
    result.tailLevelDb = tail.lastSecondLevelDb();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace

void checkPluginCanRender(const vsthost::Plugin& plugin, const RenderOptions& options)
{
    const std::string name = plugin.effectName().empty() ? "the plug-in" : "'" + plugin.effectName() + "'";
    if ((plugin.flags() & vst2::effFlagsCanReplacing) == 0 || plugin.effect()->processReplacing == nullptr)
        throw RenderError(ExitCode::plugin, name + " does not offer the replacing processing call");
    if (options.useDouble && ((plugin.flags() & vst2::effFlagsCanDoubleReplacing) == 0 ||
                              plugin.effect()->processDoubleReplacing == nullptr))
        throw RenderError(ExitCode::plugin, name + " cannot process in double precision (--double)");
    if (plugin.numOutputs() < 1) throw RenderError(ExitCode::plugin, name + " has no audio outputs");
    if (plugin.numInputs() < 1) throw RenderError(ExitCode::plugin, name + " has no audio inputs");
}

RenderResult render(vsthost::Plugin& plugin, AudioSource& source, AudioSink& sink, const RenderOptions& options,
                    vsthost::Plugin* silentReference, AudioSink* differenceSink)
{
    if (options.useDouble)
        return renderInPrecision<double>(plugin, source, sink, options, silentReference, differenceSink);
    return renderInPrecision<float>(plugin, source, sink, options, silentReference, differenceSink);
}

} // namespace cindervault::render
