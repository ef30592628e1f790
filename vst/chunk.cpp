// The Cindervault VST state chunk: the five parameter values as raw
// machine-order floats, 20 bytes, no header. Nothing else is saved, and a
// restore touches only the parameters, never the engine.
#include "vst/CindervaultVst.h"

#include <cmath>
#include <cstring>
#include <new>

namespace cindervault
{

constexpr vst2::VstInt32 chunkByteCount = parameterCount * static_cast<vst2::VstInt32>(sizeof(float));
static_assert(chunkByteCount == 20, "the chunk is five floats");

// The block stays valid and unchanged until the next getChunk on this instance
// or its destruction; the host copies it and never frees it.
vst2::VstInt32 Cindervault::getChunk(void** data, bool /*isPreset*/)
{
    if (!chunkBlock) chunkBlock.reset(new (std::nothrow) float[parameterCount]());
    if (!chunkBlock)
    {
        *data = nullptr;
        return 0;
    }
    for (int i = 0; i < parameterCount; ++i) chunkBlock[i] = parameterValues[i].load(std::memory_order_relaxed);
    *data = chunkBlock.get();
    return chunkByteCount;
}

// A chunk of 20 bytes or more gives all five values; a shorter one (or none)
// gives only the values that fit whole, and the others keep their current
// values: nothing is read beyond byteSize.
vst2::VstInt32 Cindervault::setChunk(void* data, vst2::VstInt32 byteSize, bool /*isPreset*/)
{
    if (data == nullptr) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < parameterCount; ++i)
    {
        if (byteSize < (i + 1) * static_cast<vst2::VstInt32>(sizeof(float))) break;
        float v;
        std::memcpy(&v, bytes + i * sizeof(float), sizeof v);
        float stored;
        if (std::isnan(v))
            stored = parameterDefaults[i]; // passes both comparisons below
        else if (v < 0.0f)
            stored = 0.0f;
        else if (v > 1.0f)
            stored = 1.0f;
        else
            stored = v;
        parameterValues[i].store(stored, std::memory_order_relaxed);
    }
    return 0;
}

} // namespace cindervault
