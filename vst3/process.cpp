// The processing call of the Cindervault VST 3 effect. Parameter changes are
// sample-accurate: the block is split at each change's sample offset and each
// piece is one engine call with the values in force there, so a block without
// changes is exactly one engine call, as in the VST 2.4 build. Nothing here
// allocates, locks or calls the system.
#include "vst3/CindervaultVst3.h"

#include "plugin/silence.h"

#include <algorithm>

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

struct BlockChanges
{
    ChangeQueue queues[parameterCount];
    bool changed[parameterCount] = {};

    // The first queue for each of our parameters; unknown ids, and a second
    // queue for an id already seen, are ignored.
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

    // Applies every point due at or before `frame` (all of them for
    // `everything`) to the values in force.
    void applyUntil(vst3::int32 frame, bool everything, float (&values)[parameterCount])
    {
        for (int i = 0; i < parameterCount; ++i)
        {
            ChangeQueue& walk = queues[i];
            while (walk.queue != nullptr && (everything || walk.nextOffset <= frame))
            {
                values[i] = parameterFromHost(i, walk.nextValue);
                changed[i] = true;
                walk.advance();
            }
        }
    }

    // The first frame after `frame` at which a value changes, or `end`.
    vst3::int32 nextChange(vst3::int32 frame, vst3::int32 end) const
    {
        vst3::int32 next = end;
        for (const ChangeQueue& walk : queues)
            if (walk.queue != nullptr && walk.nextOffset > frame) next = std::min(next, walk.nextOffset);
        return next;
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

// The output pair's silent channels, for the bus's flags.
vst3::uint64 outputSilenceFlags(const vst3::ProcessData& data)
{
    const vst3::AudioBusBuffers& out = data.outputs[0];
    const auto frames = static_cast<std::uint32_t>(data.numSamples);
    if (data.symbolicSampleSize == vst3::kSample32)
        return silentChannels(out.channelBuffers32[0], out.channelBuffers32[1], frames);
    return silentChannels(out.channelBuffers64[0], out.channelBuffers64[1], frames);
}

} // namespace

vst3::tresult VST3_CALL CindervaultVst3::process(vst3::ProcessData& data)
{
    float values[parameterCount];
    processorValues.snapshot(values);
    BlockChanges changes(data.inputParameterChanges);

    // A flush (no samples, or no buses) only takes the parameter changes.
    const bool flush = data.numSamples == 0 || data.numInputs == 0 || data.numOutputs == 0;
    vst3::tresult result = vst3::kResultOk;
    if (!flush && (data.numSamples < 0 || !buffersPresent(data))) result = vst3::kInvalidArgument;

    if (!flush && result == vst3::kResultOk)
    {
        vst3::int32 start = 0;
        while (start < data.numSamples)
        {
            changes.applyUntil(start, false, values);
            const vst3::int32 end = changes.nextChange(start, data.numSamples);
            processSpan(data, start, end, values);
            start = end;
        }
        data.outputs[0].silenceFlags = outputSilenceFlags(data);
    }
    // Points at or beyond the block's end hold from the next block on.
    changes.applyUntil(0, true, values);
    for (int i = 0; i < parameterCount; ++i)
        if (changes.changed[i]) processorValues.set(i, values[i]);
    return result;
}

void CindervaultVst3::processSpan(const vst3::ProcessData& data, vst3::int32 start, vst3::int32 end,
                                  const float (&parameters)[parameterCount])
{
    const vst3::AudioBusBuffers& in = data.inputs[0];
    const vst3::AudioBusBuffers& out = data.outputs[0];
    const std::ptrdiff_t offset = start;
    if (data.symbolicSampleSize == vst3::kSample32)
        processBlock(engine, sampleRate, parameters, in.channelBuffers32[0] + offset, in.channelBuffers32[1] + offset,
                     out.channelBuffers32[0] + offset, out.channelBuffers32[1] + offset, end - start,
                     Arithmetic::standard);
    else
        processBlock(engine, sampleRate, parameters, in.channelBuffers64[0] + offset, in.channelBuffers64[1] + offset,
                     out.channelBuffers64[0] + offset, out.channelBuffers64[1] + offset, end - start);
}

} // namespace cindervault
