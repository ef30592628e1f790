// Which output channels of a block are silent, for the formats whose hosts
// may skip work downstream of a silent channel: a channel counts only when
// every sample is exactly zero (either sign), so a faint tail is never
// reported as silence. The scan stops at the first sample that is not zero,
// so a block with sound costs a sample or two per channel.
#pragma once

#include <cstdint>

namespace cindervault
{

template <typename Sample> bool isSilent(const Sample* samples, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (samples[i] != Sample{0}) return false;
    return true;
}

// Bit c set when channel c of the pair is silent.
template <typename Sample> std::uint64_t silentChannels(const Sample* left, const Sample* right, std::uint32_t count)
{
    return (isSilent(left, count) ? 1u : 0u) | (isSilent(right, count) ? 2u : 0u);
}

} // namespace cindervault
