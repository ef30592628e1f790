// The render loop: the plug-in warmed on silence, blocks of the input through
// its processing call, then silence until the tail has died away or the cap
// is reached. The plug-in is driven as a host drives it: sample rate and
// block size set, resumed, effStartProcess, the processing calls,
// effStopProcess, suspended.
#pragma once

#include "tools/render/AudioFile.h"
#include "tools/render/Progress.h"
#include "tools/render/Signals.h"
#include "tools/vsthost/VstHost.h"

#include <algorithm>
#include <cstdint>

namespace cindervault::render
{

// Planar stereo input, in blocks of `Sample` (float, or double for --double).
template <typename Sample> class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Up to `frames` frames; 0 at the end.
    virtual std::int64_t read(Sample* left, Sample* right, std::int64_t frames) = 0;
};

// Planar stereo output, in blocks.
template <typename Sample> class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void write(const Sample* left, const Sample* right, std::int64_t frames) = 0;
};

template <typename Sample> class FileSource final : public AudioSource<Sample>
{
public:
    explicit FileSource(AudioReader& reader) : reader_(reader) {}
    std::int64_t read(Sample* left, Sample* right, std::int64_t frames) override
    {
        return reader_.read(left, right, frames);
    }

private:
    AudioReader& reader_;
};

template <typename Sample> class SignalSource final : public AudioSource<Sample>
{
public:
    explicit SignalSource(const StereoSignal& signal) : signal_(signal) {}
    std::int64_t read(Sample* left, Sample* right, std::int64_t frames) override
    {
        const std::size_t count = std::min(signal_.left.size() - position_, static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < count; ++i)
        {
            left[i] = static_cast<Sample>(signal_.left[position_ + i]);
            right[i] = static_cast<Sample>(signal_.right[position_ + i]);
        }
        position_ += count;
        return static_cast<std::int64_t>(count);
    }

private:
    const StereoSignal& signal_;
    std::size_t position_ = 0;
};

struct RenderOptions
{
    double sampleRate = 48000.0;
    std::int32_t blockSize = 512;
    std::int64_t warmUpFrames = 0; // silence rendered and discarded before the input
    double tailCapSeconds = 30.0;
    double fadeSeconds = 0.05; // the fade that ends a tail the cap cuts
    bool useDouble = false;    // processDoubleReplacing with 64-bit samples
    Progress* progress = nullptr;
};

struct RenderResult
{
    std::int64_t inputFrames = 0;
    std::int64_t tailFrames = 0;
    bool tailCutByCap = false; // the cap ended a tail that was still sounding
    bool faded = false;        // ... and the fade ended it
    double tailLevelDb = 0.0;  // its last second, relative to the loudest second
};

// Checks that `plugin` can do what `options` ask (the processing call, the
// precision, at least one output); throws RenderError (ExitCode::plugin).
void checkPluginCanRender(const vsthost::Plugin& plugin, const RenderOptions& options);

// Renders `source` through `plugin` into `sink`. With `silentReference` (a
// second instance of the same plug-in, created with the same noise seeds and
// settings), that instance is fed silence in step, and what the sink receives
// and the tail is judged on is the difference of the two outputs: the
// response to the input alone, without a plug-in's steady floor on silence.
template <typename Sample>
RenderResult render(vsthost::Plugin& plugin, AudioSource<Sample>& source, AudioSink<Sample>& sink,
                    const RenderOptions& options, vsthost::Plugin* silentReference = nullptr);

} // namespace cindervault::render
