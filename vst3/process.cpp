// The processing call of the Cindervault VST 3 effect. Parameter changes are
// sample-accurate: the block is split at each change's sample offset and each
// piece is one engine call with the values in force there, so a block without
// changes is exactly one engine call, as in the VST 2.4 build. A program
// change applies its program's five values at its offset. Nothing here
// allocates, locks or calls the system.
#include "vst3/CindervaultVst3.h"
#include "vst3/programs.h"

#include "plugin/silence.h"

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
// unknown ids, and a second queue for an id already seen, are ignored. A
// program change becomes the five values of its program, at its offset, and
// those values are reported to the host as output changes.
struct BlockChanges
{
    ChangeQueue queues[parameterCount];
    ChangeQueue programs;
    vst3::IParameterChanges* output;
    // The program being handed out, value by value.
    const FactoryPreset* program = nullptr;
    int programValue = 0;
    std::uint32_t programFrame = 0;

    BlockChanges(vst3::IParameterChanges* changes, vst3::IParameterChanges* outputChanges) : output(outputChanges)
    {
        const vst3::int32 count = changes != nullptr ? changes->getParameterCount() : 0;
        for (vst3::int32 i = 0; i < count; ++i)
        {
            vst3::IParamValueQueue* queue = changes->getParameterData(i);
            if (queue == nullptr) continue;
            const vst3::ParamID id = queue->getParameterId();
            ChangeQueue* walk = nullptr;
            if (id == programParameterId)
                walk = &programs;
            else if (id < static_cast<vst3::ParamID>(parameterCount))
                walk = &queues[id];
            if (walk == nullptr || walk->queue != nullptr) continue;
            walk->queue = queue;
            walk->pointCount = queue->getPointCount();
            walk->advance();
        }
    }

    // The earliest pending point of all queues; among equals a program comes
    // first, so that a value sent with it at the same offset wins, then the
    // lowest id.
    bool next(ParameterChange& change)
    {
        if (program != nullptr)
        {
            const int index = programValue++;
            change = ParameterChange{programFrame, static_cast<std::uint32_t>(index),
                                     static_cast<double>(program->values[index])};
            if (programValue == parameterCount) program = nullptr;
            return true;
        }
        ChangeQueue* earliest = programs.queue != nullptr ? &programs : nullptr;
        std::uint32_t index = 0;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(parameterCount); ++i)
            if (queues[i].queue != nullptr && (earliest == nullptr || queues[i].nextOffset < earliest->nextOffset))
            {
                earliest = &queues[i];
                index = i;
            }
        if (earliest == nullptr) return false;
        const vst3::int32 offset = earliest->nextOffset;
        const std::uint32_t frame = offset > 0 ? static_cast<std::uint32_t>(offset) : 0u;
        if (earliest == &programs)
        {
            program = &programAt(programs.nextValue);
            programValue = 0;
            programFrame = frame;
            programs.advance();
            report(*program, frame);
            return next(change);
        }
        change = ParameterChange{frame, index, earliest->nextValue};
        earliest->advance();
        return true;
    }

    // The host shows and saves what the processor now has.
    void report(const FactoryPreset& chosen, std::uint32_t frame) const
    {
        if (output == nullptr) return;
        for (int i = 0; i < parameterCount; ++i)
        {
            vst3::int32 queueIndex = 0;
            vst3::IParamValueQueue* queue = output->addParameterData(static_cast<vst3::ParamID>(i), queueIndex);
            vst3::int32 pointIndex = 0;
            if (queue != nullptr)
                queue->addPoint(static_cast<vst3::int32>(frame),
                                static_cast<double>(sanitizeParameter(i, chosen.values[i])), pointIndex);
        }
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
    BlockChanges changes(data.inputParameterChanges, data.outputParameterChanges);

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
    if (usable) data.outputs[0].silenceFlags = outputSilenceFlags(data);
    return flush || usable ? vst3::kResultOk : vst3::kInvalidArgument;
}

} // namespace cindervault
