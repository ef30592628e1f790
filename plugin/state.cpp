/*
 * Converts the parameter values to and from the bytes of both saved layouts. The chunk and the
 * state share putValues and valueAt, and decoded values enter through store.set, which brings them
 * into range.
 */
#include "plugin/state.h"

#include <cstring>

namespace cindervault
{

namespace
{

void putWord(std::uint8_t* bytes, std::uint32_t word)
{
    // Shifting fixes the byte order whatever the machine's own: 0.5f, 0x3F000000, becomes 00 00 00
    // 3F.
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(word >> (8 * b));
}

std::uint32_t getWord(const std::uint8_t* bytes)
{
    std::uint32_t word = 0;
    // Widened before the shift, as a byte promoted to int could reach the sign bit at 24.
    for (int b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(bytes[b]) << (8 * b);
    return word;
}

void putValues(const ParameterStore& store, std::uint8_t* bytes)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        const float value = store.get(i);
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        putWord(bytes + static_cast<std::size_t>(i) * 4, word);
    }
}

float valueAt(const std::uint8_t* bytes, int index)
{
    const std::uint32_t word = getWord(bytes + static_cast<std::size_t>(index) * 4);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace

void encodeChunk(const ParameterStore& store, std::uint8_t (&bytes)[chunkByteCount]) { putValues(store, bytes); }

int decodeChunk(const std::uint8_t* bytes, std::size_t byteCount, ParameterStore& store)
{
    if (bytes == nullptr) return 0;
    int read = 0;
    // Ten bytes give two values, since a third needs twelve; bytes after the last value are
    // ignored.
    for (; read < parameterCount && byteCount >= static_cast<std::size_t>(read + 1) * sizeof(float); ++read)
        store.set(read, valueAt(bytes, read));
    return read;
}

void encodeState(const ParameterStore& store, std::uint8_t (&bytes)[stateByteCount])
{
    std::memcpy(bytes, stateTag, sizeof stateTag);
    putWord(bytes + sizeof stateTag, stateVersion);
    putValues(store, bytes + stateHeaderByteCount);
}

bool decodeState(const std::uint8_t (&bytes)[stateByteCount], ParameterStore& store)
{
    if (std::memcmp(bytes, stateTag, sizeof stateTag) != 0) return false;
    if (getWord(bytes + sizeof stateTag) != stateVersion) return false;
    // Both checks come before the first set, so a refused state leaves the store untouched.
    for (int i = 0; i < parameterCount; ++i) store.set(i, valueAt(bytes + stateHeaderByteCount, i));
    return true;
}

} // namespace cindervault
