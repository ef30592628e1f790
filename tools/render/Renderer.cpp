// The render loop; see Renderer.h.
#include "tools/render/Renderer.h"

#include "tools/render/Errors.h"
#include "analysis/TailDetector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace cindervault::render
{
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
        // The pointers stay valid because the channel vectors are never resized after this;
        // resizing one would leave the plug-in with a dangling address.
        for (auto& channel : inputs) inputPointers.push_back(channel.data());
        for (auto& channel : outputs) outputPointers.push_back(channel.data());
    }

    void silenceInputs()
    {
        for (auto& channel : inputs) std::fill(channel.begin(), channel.end(), Sample(0));
    }

    // Runs one block in place of a host. `frames` must not exceed the block size the buffers were
    // built with; a shorter block leaves old samples behind its end, so callers read only `frames`
    // of them.
    void process(const vsthost::Plugin& plugin, std::int32_t frames)
    {
        // The sample type picks the call at compile time, so it has to agree with the precision
        // that startProcessing announces from useDouble.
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

    // The count the plug-in declares, which can be smaller than outputs.size(). It stays declared
    // before outputs, whose size is initialised from it.
    std::size_t outputCount;
    std::vector<std::vector<Sample>> inputs;
    std::vector<std::vector<Sample>> outputs;
    std::vector<Sample*> inputPointers;
    std::vector<Sample*> outputPointers;
};

// Rate, block size and precision are set before resume, so the plug-in knows them when it is
// switched on; stopProcessing undoes the last two steps in reverse order.
void startProcessing(vsthost::Plugin& plugin, const RenderOptions& options)
{
    plugin.setSampleRate(static_cast<float>(options.sampleRate));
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

// The tail's output that is not yet known to be kept: it is written once the
// tail is known to sound past it, and dropped where the tail turns out to have
// died away.
template <typename Sample> class HeldBack
{
public:
    // firstFrame_ is the output position of the oldest frame held, so release can be given
    // absolute positions.
    explicit HeldBack(std::int64_t firstFrame) : firstFrame_(firstFrame) {}

    void append(const Sample* left, const Sample* right, std::int64_t frames)
    {
        left_.insert(left_.end(), left, left + frames);
        right_.insert(right_.end(), right, right + frames);
    }

    // Writes everything before output frame `end`.
    void release(const BlockSink<Sample>& sink, std::int64_t end)
    {
        // With firstFrame_ at 1000 and 512 frames held, an `end` of 1200 writes 200, keeps 312 and
        // moves firstFrame_ to 1200. An `end` at or before firstFrame_ writes nothing.
        const std::int64_t count = std::min<std::int64_t>(end - firstFrame_, static_cast<std::int64_t>(left_.size()));
        if (count <= 0) return;
        sink(left_.data(), right_.data(), count);
        left_.erase(left_.begin(), left_.begin() + count);
        right_.erase(right_.begin(), right_.begin() + count);
        firstFrame_ += count;
    }

    // A fade to silence over the last `frames` frames held (half a cosine).
    void fadeOut(std::int64_t frames)
    {
        const std::size_t count = std::min(static_cast<std::size_t>(frames), left_.size());
        const std::size_t start = left_.size() - count;
        for (std::size_t i = 0; i < count; ++i)
        {
            // Using i + 1 brings the last frame to zero: over 4 frames the gains are about 0.85,
            // 0.5, 0.15 and 0. With nothing to fade the loop does not run, so count is never a
            // zero divisor.
            const double angle = 3.14159265358979323846 * static_cast<double>(i + 1) / static_cast<double>(count);
            const Sample gain = static_cast<Sample>(0.5 * (1.0 + std::cos(angle)));
            left_[start + i] *= gain;
            right_[start + i] *= gain;
        }
    }

private:
    std::int64_t firstFrame_;
    std::vector<Sample> left_, right_;
};

} // namespace

// Both the flag and the function pointer are required, because render calls through the pointer
// without testing it again.
void checkPluginCanRender(const vsthost::Plugin& plugin, bool useDouble)
{
    const std::string name = plugin.effectName().empty() ? "the plug-in" : "'" + plugin.effectName() + "'";
    if ((plugin.flags() & vst2::effFlagsCanReplacing) == 0 || plugin.effect()->processReplacing == nullptr)
        throw RenderError(ExitCode::plugin, name + " does not offer the replacing processing call");
    if (useDouble && ((plugin.flags() & vst2::effFlagsCanDoubleReplacing) == 0 ||
                      plugin.effect()->processDoubleReplacing == nullptr))
        throw RenderError(ExitCode::plugin, name + " cannot process in double precision (--double)");
    if (plugin.numOutputs() < 1) throw RenderError(ExitCode::plugin, name + " has no audio outputs");
    if (plugin.numInputs() < 1) throw RenderError(ExitCode::plugin, name + " has no audio inputs");
}

// Works in three stages on the same buffers: warm-up, whose output is thrown away; input, whose
// output goes straight to the sink; and tail, whose output passes through HeldBack until its end
// is known. The sink thus receives one unbroken run of inputFrames + tailFrames frames.
template <typename Sample>
RenderResult render(vsthost::Plugin& plugin, const BlockSource<Sample>& source, const BlockSink<Sample>& sink,
                    const RenderOptions& options, vsthost::Plugin* reference)
{
    const std::size_t blockSize = static_cast<std::size_t>(options.blockSize);
    const std::int64_t block = options.blockSize;
    // Negative lengths count as zero. The default 30 s at 48000 Hz gives 1440000 frames of cap and
    // 0.05 s gives 2400 of fade; the fade is limited to the cap so that it cannot reach back into
    // the input's part.
    const std::int64_t capFrames = std::llround(std::max(0.0, options.tailCapSeconds) * options.sampleRate);
    const std::int64_t fadeFrames =
        std::min<std::int64_t>(capFrames, std::llround(std::max(0.0, options.fadeSeconds) * options.sampleRate));

    HostBuffers<Sample> buffers(plugin, blockSize);
    std::unique_ptr<HostBuffers<Sample>> silent;
    std::vector<Sample> differenceLeft, differenceRight;
    if (reference != nullptr)
    {
        silent = std::make_unique<HostBuffers<Sample>>(*reference, blockSize);
        differenceLeft.resize(blockSize);
        differenceRight.resize(blockSize);
    }

    startProcessing(plugin, options);
    if (reference != nullptr) startProcessing(*reference, options);

    // One block through the plug-in (and the reference): the output, or the
    // difference from the reference, as the result.
    const auto runBlock = [&](std::int64_t frames, const Sample*& left, const Sample*& right)
    {
        // The resulting pointers lead into buffers that the next block overwrites, so each result
        // has to be used or copied before the following call.
        const std::int32_t count = static_cast<std::int32_t>(frames);
        buffers.process(plugin, count);
        left = buffers.outLeft();
        right = buffers.outRight();
        if (!silent) return;
        // The reference gets the same number of frames as the plug-in in each call, warm-up
        // included; otherwise the two would drift apart and the subtraction would no longer cancel
        // what they share.
        silent->silenceInputs();
        silent->process(*reference, count);
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
        {
            differenceLeft[i] = buffers.outLeft()[i] - silent->outLeft()[i];
            differenceRight[i] = buffers.outRight()[i] - silent->outRight()[i];
        }
        left = differenceLeft.data();
        right = differenceRight.data();
    };
    const Sample* left = nullptr;
    const Sample* right = nullptr;

    // A host runs a plug-in long before playback starts: what the plug-in
    // does in its first moments after a reset is not what the input should meet.
    buffers.silenceInputs();
    // The last step is shortened to hit the exact count: 1200 frames in blocks of 512 run as 512,
    // 512 and 176. The detector is created afterwards and sees none of this.
    for (std::int64_t warmed = 0; warmed < options.warmUpFrames; warmed += block)
        runBlock(std::min(block, options.warmUpFrames - warmed), left, right);

    analysis::TailDetector tail(options.sampleRate, reference != nullptr);
    RenderResult result;
    for (;;)
    {
        // A short block is rendered at its own length and does not end the input; only a count of
        // zero or less does.
        const std::int64_t frames = source(buffers.inLeft(), buffers.inRight(), block);
        if (frames <= 0) break;
        for (std::int64_t i = 0; i < frames; ++i)
            result.inputPeak = std::max({result.inputPeak, std::fabs(static_cast<double>(buffers.inLeft()[i])),
                                         std::fabs(static_cast<double>(buffers.inRight()[i]))});
        runBlock(frames, left, right);
        // The detector observes the input's part as well, so its frame positions count from the
        // start of the output, as capEnd and HeldBack's do.
        tail.observe(left, right, frames);
        sink(left, right, frames);
        result.inputFrames += frames;
        if (options.progress != nullptr) options.progress->advance(frames, options.sampleRate, true);
    }

    // The argument is true for an input that was empty or entirely zero.
    tail.inputEnded(!(result.inputPeak > 0.0));
    const std::int64_t capEnd = result.inputFrames + capFrames;
    HeldBack<Sample> heldBack(result.inputFrames);
    std::int64_t produced = result.inputFrames;
    // Without this the last input block would be fed in again throughout the tail.
    buffers.silenceInputs();
    while (!tail.diedAway() && produced < capEnd)
    {
        // Shortens the last block so that the tail stops exactly at the cap. A cap of zero skips
        // the loop and leaves no tail.
        const std::int64_t frames = std::min(block, capEnd - produced);
        runBlock(frames, left, right);
        tail.observe(left, right, frames);
        heldBack.append(left, right, frames);
        produced += frames;
        // The frames the fade may touch wait until it is known whether the cap cuts the tail.
        heldBack.release(sink, std::min(tail.soundingUntil(), capEnd - fadeFrames));
        if (options.progress != nullptr) options.progress->advance(frames, options.sampleRate, false);
    }
    std::int64_t end = produced;
    if (tail.diedAway())
    {
        // The sound may have ended before the input did; the clamp then gives a tail of zero
        // frames, not a negative one.
        end = std::clamp(tail.soundingUntil(), result.inputFrames, produced);
    }
    else if (capFrames > 0)
    {
        // Here the loop stopped at capEnd, and release has kept back at least the last fadeFrames
        // frames, so the fade covers exactly the end of the output.
        result.tailCutByCap = true;
        result.faded = fadeFrames > 0;
        heldBack.fadeOut(fadeFrames);
    }
    // Frames held beyond `end` are not written and vanish with heldBack.
    heldBack.release(sink, end);
    result.tailFrames = end - result.inputFrames;
    result.tailLevelDb = tail.lastSecondLevelDb();

    if (reference != nullptr) stopProcessing(*reference);
    stopProcessing(plugin);
    return result;
}

// The template's body is in this source file, so other files can link only against the sample
// types instantiated here.
template RenderResult render<float>(vsthost::Plugin&, const BlockSource<float>&, const BlockSink<float>&,
                                    const RenderOptions&, vsthost::Plugin*);
template RenderResult render<double>(vsthost::Plugin&, const BlockSource<double>&, const BlockSink<double>&,
                                     const RenderOptions&, vsthost::Plugin*);

} // namespace cindervault::render
