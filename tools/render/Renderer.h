// The render loop: blocks of the input through the plug-in's processing call,
// then silence until the tail has died away or the cap is reached. The
// plug-in is driven as a host drives it: sample rate and block size set,
// resumed, effStartProcess, the processing calls, effStopProcess, suspended.
#pragma once

#include "tools/render/AudioFile.h"
#include "tools/render/Signals.h"
#include "tools/vsthost/VstHost.h"

#include <cstdint>

namespace cindervault::render
{

// Planar stereo input, in blocks.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    virtual double sampleRate() const = 0;
    virtual std::int64_t frames() const = 0;
    // Up to `frames` frames; 0 at the end.
    virtual std::int64_t read(float* left, float* right, std::int64_t frames) = 0;
    virtual std::int64_t read(double* left, double* right, std::int64_t frames) = 0;
};

// Planar stereo output, in blocks.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void write(const float* left, const float* right, std::int64_t frames) = 0;
    virtual void write(const double* left, const double* right, std::int64_t frames) = 0;
};

class FileSource final : public AudioSource
{
public:
    explicit FileSource(AudioReader& reader) : reader_(reader) {}
    double sampleRate() const override { return reader_.info().sampleRate; }
    std::int64_t frames() const override { return reader_.info().frames; }
    std::int64_t read(float* left, float* right, std::int64_t frames) override;
    std::int64_t read(double* left, double* right, std::int64_t frames) override;

private:
    AudioReader& reader_;
};

class SignalSource final : public AudioSource
{
public:
    explicit SignalSource(const StereoSignal& signal) : signal_(signal) {}
    double sampleRate() const override { return signal_.sampleRate; }
    std::int64_t frames() const override { return static_cast<std::int64_t>(signal_.left.size()); }
    std::int64_t read(float* left, float* right, std::int64_t frames) override;
    std::int64_t read(double* left, double* right, std::int64_t frames) override;

private:
    template <typename Sample> std::int64_t copyOut(Sample* left, Sample* right, std::int64_t frames);
    const StereoSignal& signal_;
    std::size_t position_ = 0;
};

class FileSink final : public AudioSink
{
public:
    explicit FileSink(AudioWriter& writer) : writer_(writer) {}
    void write(const float* left, const float* right, std::int64_t frames) override;
    void write(const double* left, const double* right, std::int64_t frames) override;

private:
    AudioWriter& writer_;
};

// Collects everything in memory (the impulse response, for its analysis).
class SignalSink final : public AudioSink
{
public:
    explicit SignalSink(StereoSignal& signal) : signal_(signal) {}
    void write(const float* left, const float* right, std::int64_t frames) override;
    void write(const double* left, const double* right, std::int64_t frames) override;

private:
    template <typename Sample> void append(const Sample* left, const Sample* right, std::int64_t frames);
    StereoSignal& signal_;
};

// Hands every block to two sinks.
class TeeSink final : public AudioSink
{
public:
    TeeSink(AudioSink& first, AudioSink& second) : first_(first), second_(second) {}
    void write(const float* left, const float* right, std::int64_t frames) override
    {
        first_.write(left, right, frames);
        second_.write(left, right, frames);
    }
    void write(const double* left, const double* right, std::int64_t frames) override
    {
        first_.write(left, right, frames);
        second_.write(left, right, frames);
    }

private:
    AudioSink& first_;
    AudioSink& second_;
};

class DiscardSink final : public AudioSink
{
public:
    void write(const float*, const float*, std::int64_t) override {}
    void write(const double*, const double*, std::int64_t) override {}
};

struct RenderOptions
{
    std::int32_t blockSize = 512;
    double tailCapSeconds = 30.0;
    bool useDouble = false; // processDoubleReplacing with 64-bit samples
    bool showProgress = false;
};

struct RenderResult
{
    std::int64_t inputFrames = 0;
    std::int64_t tailFrames = 0;
    bool tailDiedAway = false;
    bool tailCutByCap = false; // the cap ended a tail that was still sounding
    double tailLevelDb = 0.0;  // its last second, relative to the loudest second
    bool inputHeard = false;   // some input sample was not zero
    double wallSeconds = 0.0;
};

// Checks that `plugin` can do what `options` ask (the processing call, the
// precision, at least one output); throws RenderError (ExitCode::plugin).
void checkPluginCanRender(const vsthost::Plugin& plugin, const RenderOptions& options);

// Renders `source` through `plugin` into `sink`. With `silentReference` (a
// second instance of the same plug-in, created with the same noise seeds),
// that instance is fed silence in step, and the tail is judged on the
// difference of the two outputs, which is the response to the input alone:
// a plug-in's steady floor on silence cancels. `differenceSink`, if given,
// receives that difference.
RenderResult render(vsthost::Plugin& plugin, AudioSource& source, AudioSink& sink, const RenderOptions& options,
                    vsthost::Plugin* silentReference = nullptr, AudioSink* differenceSink = nullptr);

} // namespace cindervault::render
