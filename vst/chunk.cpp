// The Cindervault VST state chunk: the plug-in's saved state (five parameter
// values, 20 bytes, no header). Nothing else is saved, and a restore touches
// only the parameters, never the engine.
#include "plugin/state.h"
#include "vst/CindervaultVst.h"

#include <new>

namespace cindervault
{

// The block stays valid and unchanged until the next getChunk on this instance
// or its destruction; the host copies it and never frees it.
vst2::VstInt32 Cindervault::getChunk(void** data, bool /*isPreset*/)
{
    if (!chunkBlock) chunkBlock.reset(new (std::nothrow) std::uint8_t[chunkByteCount]());
    if (!chunkBlock)
    {
        *data = nullptr;
        return 0;
    }
    auto& bytes = *reinterpret_cast<std::uint8_t(*)[chunkByteCount]>(chunkBlock.get());
    encodeChunk(instance.parameters, bytes);
    *data = chunkBlock.get();
    return static_cast<vst2::VstInt32>(chunkByteCount);
}

// A chunk of 20 bytes or more gives all five values; a shorter one (or none)
// gives only the values that fit whole, and the others keep their current
// values: nothing is read beyond byteSize.
vst2::VstInt32 Cindervault::setChunk(void* data, vst2::VstInt32 byteSize, bool /*isPreset*/)
{
    if (data == nullptr || byteSize <= 0) return 0;
    decodeChunk(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(byteSize), instance.parameters);
    return 0;
}

} // namespace cindervault
