// The early stage's delay line convention (the tank's lines, which never
// change length, read and write one cell a step: see tank.h).
//
// One step of a line of length L writes the input at its position, advances
// the position, wraps it to 0 once it exceeds L (a position equal to L is
// valid), and reads the cell at the new position: the value written exactly L
// steps earlier. A line therefore uses cells 0..L.
//
// Lines that always have the same length and step together stand at the same
// position, so they share it. Positions are kept as cursors, 2 x position: the
// index, in doubles, of the cell's left value in a block of [left, right]
// cells.
#pragma once

#include <cstdint>

namespace cindervault
{

// The cursor after one step of a line of the given length.
static inline std::int32_t advanceCursor(std::int32_t cursor, std::int32_t length)
{
    const std::int32_t next = cursor + 2;
    return next > 2 * length ? 0 : next;
}

} // namespace cindervault
