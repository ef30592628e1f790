// The plug-in's saved state: the five parameter values as little-endian IEEE
// single-precision floats in parameter order, 20 bytes, no header. It is the
// VST 2.4 chunk and the VST 3 and CLAP state alike; nothing of the engine is
// saved, and loading a state never touches the engine.
#pragma once

#include "plugin/ParameterStore.h"

#include <cstddef>
#include <cstdint>

namespace cindervault
{

constexpr std::size_t stateByteCount = parameterCount * sizeof(float);
static_assert(stateByteCount == 20, "the state is five floats");

void encodeState(const ParameterStore& store, std::uint8_t (&bytes)[stateByteCount]);

// Takes the values that fit whole in byteCount (none for null bytes), each
// brought into range as a host's value is; the others keep their current
// values, and nothing is read beyond byteCount. Returns how many were read.
int decodeState(const std::uint8_t* bytes, std::size_t byteCount, ParameterStore& store);

} // namespace cindervault
