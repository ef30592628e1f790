// Conversions between the format's types and the plug-in core's: texts into
// the host's fixed fields (8-bit and UTF-16), the host's UTF-16 text back to
// ASCII.
#pragma once

#include "vst3/abi/Vst3Abi.h"

#include <cstddef>

namespace cindervault
{

// Copies ASCII text into a field of `size` units: NUL-terminated within it,
// the rest zero-filled, cut at size - 1 units.
template <typename Unit> void copyText(Unit* field, std::size_t size, const char* text)
{
    if (size == 0) return;
    std::size_t i = 0;
    for (; i + 1 < size && text[i] != '\0'; ++i) field[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
    for (; i < size; ++i) field[i] = Unit{0};
}

template <typename Unit, std::size_t size> void copyText(Unit (&field)[size], const char* text)
{
    copyText(&field[0], size, text);
}

// The host's NUL-terminated UTF-16 text as ASCII; false if it holds anything
// else or does not end within the buffer's length.
template <std::size_t size> bool asciiText(const vst3::char16* text, char (&ascii)[size])
{
    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] > 0x7F) return false;
        ascii[i] = static_cast<char>(text[i]);
        if (text[i] == 0) return true;
    }
    return false;
}

} // namespace cindervault
