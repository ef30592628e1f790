// The delay line step shared by the early stage and the network.
#pragma once

#include <cstdint>

namespace cindervault
{

// Write, advance, wrap past the length (a position equal to the length is
// valid), read: the value read was written exactly `length` steps ago, so a line
// of length L uses cells 0..L.
static inline double stepLine(double* buffer, std::int32_t& position, std::int32_t length, double input)
{
    buffer[position] = input;
    position = position + 1;
    if (position > length) position = 0;
    return buffer[position];
}

// The same step for two lines of equal length that always stand at the same
// position (the left and right lines of an early pair, and the network lines the
// two chains share a length with): one advance serves both.
static inline std::int32_t advancePosition(std::int32_t position, std::int32_t length)
{
    position = position + 1;
    return position > length ? 0 : position;
}

} // namespace cindervault
