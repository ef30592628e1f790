// Fixed tables of the reverb: the early delay lengths, the tank's line lengths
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
// Position picks a window of nine consecutive sorted lengths, starting at row
// 0 .. 27.
constexpr int lastPositionRow = tankLineCount - earlyPairCount;
constexpr int tankCursorCount = 40; // the tank's positions, padded to a multiple of 8

// clang-format off
// The 36 tank lengths, sorted: the early stage's lengths, nine consecutive
// entries from the Position row on.
constexpr std::int32_t sortedTankLengths[tankLineCount] = {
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

// The longest length each early pair can take is its entry in the last row:
// the table is ascending, so the last window holds every pair's largest value.
constexpr std::int32_t earlyMaxLength(int pair) { return sortedTankLengths[lastPositionRow + earlyOffset[pair]]; }

// An early line that can be L long uses cells 0..L, a tank line cells
// 0..L - 1; the slack keeps every buffer a little larger than it has to be.
constexpr int lineCells(std::int32_t maxLength) { return maxLength + 5; }

constexpr int earlyLineOffset(int pair)
{
    int offset = 0;
    for (int k = 0; k < pair; ++k) offset += lineCells(earlyMaxLength(k));
    return offset;
}
constexpr int earlyMemoryCells = earlyLineOffset(earlyPairCount);

// Tank lines in grid order: place g = s * 6 + j is the left chain's line
// (s, j), whose length the right chain's line (5 - j, s) shares.
constexpr std::int32_t gridLength(int place) { return tankLength[place / tankSlotCount][place % tankSlotCount]; }
constexpr int gridPlace(int stage, int slot) { return stage * tankSlotCount + slot; }
constexpr int gridPlaceOfRight(int stage, int slot) { return gridPlace(slot, 5 - stage); }

constexpr int tankLineOffset(int place)
{
    int offset = 0;
    for (int g = 0; g < place; ++g) offset += lineCells(gridLength(g));
    return offset;
}
constexpr int tankMemoryCells = tankLineOffset(tankLineCount);
static_assert(tankMemoryCells == 14595 + 36 * 5, "the 36 lengths add up to 14595");

// The same offsets as tables, for indices known only at run time.
template <int count, int (*offsetOf)(int)> struct OffsetTable
{
    int offset[count];
    constexpr OffsetTable() : offset{}
    {
        for (int i = 0; i < count; ++i) offset[i] = offsetOf(i);
    }
};
constexpr OffsetTable<earlyPairCount, earlyLineOffset> earlyOffsets{};
constexpr OffsetTable<tankLineCount, tankLineOffset> tankOffsets{};

} // namespace cindervault
