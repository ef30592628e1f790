// The last stage before the file: the --gain, or the peak normalisation of
// --normalize (which needs the whole output before the first sample can be
// written, so the output waits in an anonymous temporary file), the peak
// level, and the response kept for the impulse analysis.
#pragma once

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/Renderer.h"
#include "tools/render/Signals.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace cindervault::render
{

template <typename Sample> class OutputLevel
{
public:
    // `gain` multiplies every sample (1 leaves the bits alone); with
    // `normalizeTo` > 0 the output is instead scaled so that its peak is
    // that amplitude. `response`, if given, receives the output as rendered.
    OutputLevel(BlockSink<Sample> next, double gain, double normalizeTo, StereoSignal* response)
        : next_(std::move(next)), gain_(static_cast<Sample>(gain)), normalizeTo_(normalizeTo), response_(response)
    {
        if (normalizeTo_ > 0.0)
        {
            spool_.reset(fdopen(anonymousFile(ExitCode::output), "w+b"));
            if (!spool_)
                throw RenderError(ExitCode::output, std::string("cannot create a temporary file for --normalize: ") +
                                                        std::strerror(errno));
        }
    }

    void write(const Sample* left, const Sample* right, std::int64_t frames)
    {
        const std::size_t count = static_cast<std::size_t>(frames);
        if (response_ != nullptr)
        {
            response_->left.insert(response_->left.end(), left, left + count);
            response_->right.insert(response_->right.end(), right, right + count);
        }
        if (spool_)
        {
            for (std::size_t i = 0; i < count; ++i)
                rawPeak_ = std::max({rawPeak_, std::fabs(left[i]), std::fabs(right[i])});
            const bool written = std::fwrite(left, sizeof(Sample), count, spool_.get()) == count &&
                                 std::fwrite(right, sizeof(Sample), count, spool_.get()) == count;
            if (!written) throw RenderError(ExitCode::output, "cannot write the temporary file for --normalize");
            blocks_.push_back(count);
            return;
        }
        pass(left, right, count, gain_);
    }

    // Writes what --normalize held back, scaled; left as it is with
    // `unscaled` (a silent input's output is the plug-in's floor, not
    // programme to bring up to level).
    void finish(bool unscaled = false)
    {
        if (!spool_) return;
        Sample gain = Sample(1);
        if (rawPeak_ > Sample(0) && !unscaled)
        {
            gain = static_cast<Sample>(normalizeTo_ / static_cast<double>(rawPeak_));
            // Rounding must not carry the peak above the level asked for.
            while (static_cast<double>(rawPeak_ * gain) > normalizeTo_) gain = std::nextafter(gain, Sample(0));
        }
        std::rewind(spool_.get());
        std::vector<Sample> left, right;
        for (const std::size_t count : blocks_)
        {
            left.resize(count);
            right.resize(count);
            if (std::fread(left.data(), sizeof(Sample), count, spool_.get()) != count ||
                std::fread(right.data(), sizeof(Sample), count, spool_.get()) != count)
                throw RenderError(ExitCode::output, "cannot read back the temporary file for --normalize");
            pass(left.data(), right.data(), count, gain);
        }
        spool_.reset();
    }

    // The sample peak of what was passed on.
    double peak() const { return static_cast<double>(peak_); }

private:
    void pass(const Sample* left, const Sample* right, std::size_t count, Sample gain)
    {
        if (gain != Sample(1))
        {
            scaled_.resize(2 * count);
            for (std::size_t i = 0; i < count; ++i)
            {
                scaled_[i] = left[i] * gain;
                scaled_[count + i] = right[i] * gain;
            }
            left = scaled_.data();
            right = scaled_.data() + count;
        }
        for (std::size_t i = 0; i < count; ++i) peak_ = std::max({peak_, std::fabs(left[i]), std::fabs(right[i])});
        next_(left, right, static_cast<std::int64_t>(count));
    }

    BlockSink<Sample> next_;
    Sample gain_;
    double normalizeTo_;
    StereoSignal* response_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool_{nullptr, &std::fclose};
    std::vector<std::size_t> blocks_;
    std::vector<Sample> scaled_;
    Sample rawPeak_ = Sample(0);
    Sample peak_ = Sample(0);
};

} // namespace cindervault::render
