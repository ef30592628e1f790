// The plug-in's saved states. Nothing of the engine is saved, and loading a
// state never touches the engine: only the five parameter values.
//
// The VST 2.4 chunk: the five values as little-endian IEEE single-precision
// floats in parameter order, 20 bytes, no header. Its rules are the VST 2.4
// build's own and stay as released: a short chunk gives the values that fit
// whole in it, and the others keep theirs.
//
// The VST 3 and CLAP state, 28 bytes:
//   bytes 0..3    the tag "CVst"
//   bytes 4..7    the layout's version, a little-endian 32-bit number: 1
//   bytes 8..27   the five values as in the chunk
// Hosts hand a plug-in whatever bytes a project holds, its own or another
// plug-in's, whole or damaged. The tag refuses foreign bytes (random bytes
// pass it once in four billion), and the version lets a later release add
// fields after the values: this one refuses a version it does not know
// rather than guess at it. A state that is short, foreign or of an unknown
// version is refused whole: nothing changes and the load reports failure.
// A value that is not a number takes its default, and one out of range is
// clamped, as a host's value is.
#pragma once

#include "plugin/ParameterStore.h"

#include <cstddef>
#include <cstdint>

namespace cindervault
{

constexpr std::size_t chunkByteCount = parameterCount * sizeof(float);
static_assert(chunkByteCount == 20, "the chunk is five floats");

void encodeChunk(const ParameterStore& store, std::uint8_t (&bytes)[chunkByteCount]);

// Takes the values that fit whole in byteCount (none for null bytes), each
// brought into range as a host's value is; the others keep their current
// values, and nothing is read beyond byteCount. Returns how many were read.
int decodeChunk(const std::uint8_t* bytes, std::size_t byteCount, ParameterStore& store);

constexpr std::uint8_t stateTag[4] = {'C', 'V', 's', 't'};
constexpr std::uint32_t stateVersion = 1;
constexpr std::size_t stateHeaderByteCount = 8;
constexpr std::size_t stateByteCount = stateHeaderByteCount + chunkByteCount;

void encodeState(const ParameterStore& store, std::uint8_t (&bytes)[stateByteCount]);

// All five values or none; false for a foreign, damaged or unknown state.
bool decodeState(const std::uint8_t (&bytes)[stateByteCount], ParameterStore& store);

// The state through a host's stream, however it splits the bytes.
// `write(const void* data, std::size_t size)` and `read(void* data,
// std::size_t size)` return the bytes moved (0 at the end of a read stream)
// or a negative number for an error. A stream that stalls or fails, or reports
// more than it was asked for, fails the save or the load.
template <typename Write> bool writeState(const ParameterStore& store, Write&& write)
{
    std::uint8_t bytes[stateByteCount];
    encodeState(store, bytes);
    std::size_t done = 0;
    while (done < stateByteCount)
    {
        const long long moved = write(bytes + done, stateByteCount - done);
        if (moved <= 0 || static_cast<unsigned long long>(moved) > stateByteCount - done) return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

template <typename Read> bool readState(Read&& read, ParameterStore& store)
{
    std::uint8_t bytes[stateByteCount];
    std::size_t done = 0;
    while (done < stateByteCount)
    {
        const long long moved = read(bytes + done, stateByteCount - done);
        if (moved <= 0 || static_cast<unsigned long long>(moved) > stateByteCount - done) return false;
        done += static_cast<std::size_t>(moved);
    }
    return decodeState(bytes, store);
}

} // namespace cindervault
