// The processing call of the Cindervault VST 3 effect. Parameter changes are
// sample-accurate: the block is split at each change's sample offset and each
// piece is one engine call with the values in force there, so a block without
// changes is exactly one engine call, as in the VST 2.4 build. Nothing here
// allocates, locks or calls the system.
#include "vst3/CindervaultVst3.h"

#include <cstdint>

namespace cindervault
{

namespace
{

// Walks the host's queue of one parameter in step with the block. Points come
// in rising sample offsets; a point whose offset is not above the last one
// applied takes effect where the walk is.
struct ChangeQueue
{
    vst3::IParamValueQueue* queue = nullptr;
    vst3::int32 pointCount = 0;
    vst3::int32 nextPoint = 0;
    vst3::int32 nextOffset = 0;
    vst3::ParamValue nextValue = 0.0;

    // Loads the next readable point; false once there is none.
    bool advance()
    {
        while (queue != nullptr && nextPoint < pointCount)
        {
            const vst3::int32 index = nextPoint++;
            if (queue->getPoint(index, nextOffset, nextValue) == vst3::kResultOk) return true;
        }
        queue = nullptr;
        return false;
    }
};

// The host's queues, one per parameter, as one stream of changes in time
// order for the core. The first queue for each of our parameters counts;
// unknown ids, and a second queue for an id already seen, are ignored.
struct BlockChanges
{
    ChangeQueue queues[parameterCount];

    explicit BlockChanges(vst3::IParameterChanges* changes)
    {
        const vst3::int32 count = changes != nullptr ? changes->getParameterCount() : 0;
        for (vst3::int32 i = 0; i < count; ++i)
        {
            vst3::IParamValueQueue* queue = changes->getParameterData(i);
            if (queue == nullptr) continue;
            const vst3::ParamID id = queue->getParameterId();
            if (id >= static_cast<vst3::ParamID>(parameterCount) || queues[id].queue != nullptr) continue;
            ChangeQueue& walk = queues[id];
            walk.queue = queue;
            walk.pointCount = queue->getPointCount();
            walk.advance();
        }
    }

    // The earliest pending point of all queues (the lowest id among equals).
    bool next(ParameterChange& change)
    {
        ChangeQueue* earliest = nullptr;
        std::uint32_t index = 0;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(parameterCount); ++i)
            if (queues[i].queue != nullptr && (earliest == nullptr || queues[i].nextOffset < earliest->nextOffset))
            {
                earliest = &queues[i];
                index = i;
            }
        if (earliest == nullptr) return false;
        const vst3::int32 offset = earliest->nextOffset;
        change = ParameterChange{offset > 0 ? static_cast<std::uint32_t>(offset) : 0u, index, earliest->nextValue};
        earliest->advance();
        return true;
    }
};

template <typename Sample> bool channelsPresent(const vst3::AudioBusBuffers& bus, Sample** channels)
{
    return bus.numChannels >= 2 && channels != nullptr && channels[0] != nullptr && channels[1] != nullptr;
}

// Two stereo buses with all four channel pointers, in the block's sample size.
bool buffersPresent(const vst3::ProcessData& data)
{
    if (data.numInputs < 1 || data.numOutputs < 1 || data.inputs == nullptr || data.outputs == nullptr) return false;
    const vst3::AudioBusBuffers& in = data.inputs[0];
    const vst3::AudioBusBuffers& out = data.outputs[0];
    if (data.symbolicSampleSize == vst3::kSample32)
        return channelsPresent(in, in.channelBuffers32) && channelsPresent(out, out.channelBuffers32);
    if (data.symbolicSampleSize == vst3::kSample64)
        return channelsPresent(in, in.channelBuffers64) && channelsPresent(out, out.channelBuffers64);
    return false;
}

} // namespace

vst3::tresult VST3_CALL CindervaultVst3::process(vst3::ProcessData& data)
{
    BlockChanges changes(data.inputParameterChanges);

    // A flush (no samples, or no buses) only takes the parameter changes, and
    // so does a block the host got wrong.
    const bool flush = data.numSamples == 0 || data.numInputs == 0 || data.numOutputs == 0;
    const bool usable = !flush && data.numSamples > 0 && buffersPresent(data);
    const auto frames = usable ? static_cast<std::uint32_t>(data.numSamples) : 0u;
    if (usable && data.symbolicSampleSize == vst3::kSample64)
    {
        const vst3::AudioBusBuffers& in = data.inputs[0];
        const vst3::AudioBusBuffers& out = data.outputs[0];
        instance.process(StereoBuffers<double>{in.channelBuffers64[0], in.channelBuffers64[1], out.channelBuffers64[0],
                                               out.channelBuffers64[1]},
                         frames, changes);
    }
    else if (usable)
    {
        const vst3::AudioBusBuffers& in = data.inputs[0];
        const vst3::AudioBusBuffers& out = data.outputs[0];
        instance.process(StereoBuffers<float>{in.channelBuffers32[0], in.channelBuffers32[1], out.channelBuffers32[0],
                                              out.channelBuffers32[1]},
                         frames, changes);
    }
    else
        instance.process(StereoBuffers<float>{}, 0, changes);
    if (usable) data.outputs[0].silenceFlags = 0;
    return flush || usable ? vst3::kResultOk : vst3::kInvalidArgument;
}

} // namespace cindervault
