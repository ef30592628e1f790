// Conversions between the format's types and the plug-in core's: texts into
// the host's fixed fields (8-bit and UTF-16) with the core's copyText, the
// host's UTF-16 text back to ASCII.
#pragma once

#include "plugin/texts.h"
#include "vst3/abi/Vst3Abi.h"

#include <cstddef>

namespace cindervault
{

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
