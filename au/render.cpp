// The render override and the engine reset: the bridge between the SDK's
// render calls and the reverb engine.
#include "Cindervault.h"
OSStatus Cindervault::ProcessBufferLists(AudioUnitRenderActionFlags& /*ioActionFlags*/, const AudioBufferList& inBuffer,
                                         AudioBufferList& outBuffer, UInt32 inFramesToProcess)
{
    // Buffer 0 is left, buffer 1 right; the 2-in/2-out configuration and the
    // canonical format guarantee two one-channel float buffers of at least the
    // slice's length.
    const AudioBuffer* inputs = inBuffer.mBuffers;
    AudioBuffer* outputs = outBuffer.mBuffers;
    const float* inputL = static_cast<const float*>(inputs[0].mData);
    const float* inputR = static_cast<const float*>(inputs[1].mData);
    float* outputL = static_cast<float*>(outputs[0].mData);
    float* outputR = static_cast<float*>(outputs[1].mData);

    // One snapshot per call, in this order: a change made by another thread
    // meanwhile takes effect at the next call. The engine brings values the
    // host stored outside 0..1 into range itself.
    const double sampleRate = GetSampleRate();
    const float parameters[cindervault::parameterCount] = {
        GetParameter(cindervault::parameterRegen), GetParameter(cindervault::parameterPosition),
        GetParameter(cindervault::parameterDownRez), GetParameter(cindervault::parameterDistance),
        GetParameter(cindervault::parameterDryWet)};

    // A slice too long for the engine's count runs as consecutive pieces.
    instance.setSampleRate(sampleRate);
    instance.processWithValues(cindervault::StereoBuffers<float>{inputL, inputR, outputL, outputR}, inFramesToProcess,
                               parameters);
    return noErr; // the action flags stay as they are: the output is never marked silent
}

OSStatus Cindervault::Reset(AudioUnitScope, AudioUnitElement)
{
    static_assert(cindervault::memoryRuleFor(cindervault::PluginFormat::audioUnit, cindervault::HostEvent::reset),
                  "the format's reset has a rule");
    instance.hostEvent(cindervault::HostEvent::reset);
    return noErr;
}
