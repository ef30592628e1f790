/*
 * Moves each value through a 32-bit word taken apart and rebuilt with shifts, so the byte order
 * does not depend on the machine. Decoding stores through ParameterStore::set, which clamps the
 * value or replaces a NaN.
 */
#include "plugin/state.h"

#include <cstring>

namespace cindervault
{

void encodeState(const ParameterStore& store, std::uint8_t (&bytes)[stateByteCount])
{
    for (int i = 0; i < parameterCount; ++i)
    {
        const float value = store.get(i);
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
}

int decodeState(const std::uint8_t* bytes, std::size_t byteCount, ParameterStore& store)
{
    if (bytes == nullptr) return 0;
    int read = 0;
    // Tested before each value: 10 bytes give two values, and the last two bytes are left unread.
    for (; read < parameterCount && byteCount >= static_cast<std::size_t>(read + 1) * sizeof(float); ++read)
    {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(bytes[read * 4 + b]) << (8 * b);
        float value;
        std::memcpy(&value, &word, sizeof value);
        store.set(read, value);
    }
    return read;
}

} // namespace cindervault
