// Fixed tables of the reverb: the early delay lengths, the network's line lengths
// and the layout of the delay memory derived from them. Read-only, shared by all
// instances.
#pragma once

#include <cstdint>

namespace cindervault
{

constexpr int earlyPairCount = 9; // pairs A..I
constexpr int tankStageCount = 6;
constexpr int tankSlotCount = 6;
constexpr int tankLineCount = tankStageCount * tankSlotCount;
constexpr int positionRowCount = 28; // rows 0..27 of the early window

// clang-format off
// The 36 network lengths, sorted; Position picks nine consecutive entries.
constexpr std::int32_t early[36] = {
       6,   11,   17,   28,   29,   32,   40,   60,   61,   71,   71,  103,
     107,  109,  113,  129,  131,  132,  149,  151,  157,  157,  173,  179,
     204,  215,  372,  600,  800,  938, 1090, 1558, 1580, 1645, 1682, 1695,
};

// Where each pair's length sits in the Position window, pairs A..I.
constexpr int earlyOffset[earlyPairCount] = { 3, 7, 8, 2, 4, 6, 0, 1, 5 };

// The left chain's lengths by [stage][slot]. The right chain's stage k, slot j
// has the length of the left chain's stage j, slot 5 - k (0-based): the same
// 36 lines, grouped the other way round.
constexpr std::int32_t tankLength[tankStageCount][tankSlotCount] = {
    {   17,  204,  173,   29,  151,  372 },
    { 1090,  132,   71,  215, 1558,   61 },
    {   32,   71,  938, 1695,  129,   11 },
    {  131, 1682,  103,  107,  109,  113 },
    {  800,   60,   40,  157,  149, 1580 },
    {  157, 1645,   28,    6,  179,  600 },
};
// clang-format on

// The longest length each early pair can take is its row-27 entry: the table
// is ascending, so the last window holds every pair's largest value.
constexpr std::int32_t earlyMaxLength(int pair) { return early[27 + earlyOffset[pair]]; }

constexpr std::int32_t tankLengthL(int stage, int slot) { return tankLength[stage][slot]; }
constexpr std::int32_t tankLengthR(int stage, int slot) { return tankLength[slot][5 - stage]; }

// A line that can be L long uses cells 0..L; two cells of slack keep every
// buffer a little larger than it has to be, as the reset zeroes 0..L + 1.
constexpr int lineCells(std::int32_t maxLength) { return maxLength + 5; }

constexpr int earlyLineOffset(int pair)
{
    int offset = 0;
    for (int k = 0; k < pair; ++k) offset += lineCells(earlyMaxLength(k));
    return offset;
}
constexpr int earlyMemorySize = earlyLineOffset(earlyPairCount);

// Both chains are stored in chain order, stage by stage, slot by slot.
constexpr int tankLineOffsetL(int stage, int slot)
{
    int offset = 0;
    for (int line = 0; line < stage * tankSlotCount + slot; ++line)
        offset += lineCells(tankLengthL(line / tankSlotCount, line % tankSlotCount));
    return offset;
}
constexpr int tankLineOffsetR(int stage, int slot)
{
    int offset = 0;
    for (int line = 0; line < stage * tankSlotCount + slot; ++line)
        offset += lineCells(tankLengthR(line / tankSlotCount, line % tankSlotCount));
    return offset;
}
constexpr int tankMemorySize = tankLineOffsetL(tankStageCount, 0);
static_assert(tankMemorySize == tankLineOffsetR(tankStageCount, 0),
              "both chains hold the same 36 lengths");
static_assert(tankMemorySize == 14595 + 36 * 5, "the 36 lengths add up to 14595");

} // namespace cindervault
