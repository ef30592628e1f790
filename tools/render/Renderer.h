// The render loop: the plug-in warmed on silence, blocks of the input through
// its processing call, then silence until the tail has died away or the cap
// is reached. The plug-in is driven as a host drives it: sample rate and
// block size set, resumed, effStartProcess, the processing calls,
// effStopProcess, suspended.
#pragma once

#include "tools/render/Progress.h"
#include "tools/vsthost/VstHost.h"

#include <cstdint>
#include <functional>

namespace cindervault::render
{

// Planar stereo audio in blocks of `Sample` (float, or double for --double):
// a source gives up to `frames` frames and returns how many (0 at the end).
template <typename Sample>
using BlockSource = std::function<std::int64_t(Sample* left, Sample* right, std::int64_t frames)>;
template <typename Sample>
using BlockSink = std::function<void(const Sample* left, const Sample* right, std::int64_t frames)>;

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
    bool sounded = false;      // anything came out at all
    double tailLevelDb = 0.0;  // its last second, relative to the loudest second
    double inputPeak = 0.0;    // the input's sample peak
};

// Checks that `plugin` offers the processing call (in double precision with
// `useDouble`) and audio inputs and outputs; throws RenderError (ExitCode::plugin).
void checkPluginCanRender(const vsthost::Plugin& plugin, bool useDouble);

// Renders `source` through `plugin` into `sink`. With `silentReference` (a
// second instance of the same plug-in, created with the same noise seeds and
// settings), that instance is fed silence in step, and what the sink receives
// and the tail is judged on is the difference of the two outputs: the
// response to the input alone, without a plug-in's steady floor on silence.
template <typename Sample>
RenderResult render(vsthost::Plugin& plugin, const BlockSource<Sample>& source, const BlockSink<Sample>& sink,
                    const RenderOptions& options, vsthost::Plugin* silentReference = nullptr);

} // namespace cindervault::render
