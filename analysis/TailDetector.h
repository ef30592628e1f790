// When a reverb's tail has died away (the README tells why and the figures).
// A plug-in may keep a faint steady floor on silence, so the tail is judged
// against the loudest one-second RMS of the output so far, not an absolute
// threshold (nor a sample peak: an impulse's says nothing of its response):
// 60 dB below it, or no longer falling (less than 1 dB in two seconds) 30 dB
// below it or below -50 dBFS (a floor; not for an impulse response without
// one, below). Judged on hops of a tenth of a second counted
// from the first frame, so the end does not depend on the block size.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace cindervault::analysis
{

class TailDetector
{
public:
    // `floorRemoved`: the output is a difference from the plug-in's own
    // output on silence (--impulse), so however faint, it is all response,
    // and it has no floor to sink into: it is followed until it is 60 dB
    // below its loudest second (or the caller's cap), however slowly it
    // falls, so that its decay can be measured over that range. No absolute
    // bound applies, and a response still building up far below -50 dBFS (at
    // a slow clock, for tens of seconds) is waited for.
    explicit TailDetector(double sampleRate, bool floorRemoved = false);

    // From here on the tail is judged; `inputWasSilent`: there is nothing to ring out.
    void inputEnded(bool inputWasSilent);

    template <typename Sample> void observe(const Sample* left, const Sample* right, std::int64_t frames);

    bool diedAway() const { return diedAway_; }
    // The output frames, counted from the first observed, that belong to the
    // input or to a tail still sounding: once diedAway(), where the output ends.
    std::int64_t soundingUntil() const { return std::max(inputEndFrame_, lastSoundingHopEnd_); }
    // The last second's RMS in dB relative to the peak level (very low
    // numbers for silence).
    double lastSecondLevelDb() const;

    static constexpr double deadBelowPeakDb = 60.0;
    static constexpr double floorBelowPeakDb = 30.0;
    static constexpr double stillFallingDb = 1.0;
    static constexpr double floorCeilingDbfs = -50.0;

private:
    void hopCompleted();
    // Mean square per sample over `hops` hops ending `hopsBack` hops ago.
    double meanSquare(int hopsBack, int hops) const;

    static constexpr int hopsPerSecond = 10;
    static constexpr int historyHops = 4 * hopsPerSecond;
    static constexpr int fallingSpanHops = 2 * hopsPerSecond;

    std::int64_t hopFrames_;
    std::array<double, historyHops> hopEnergy_ = {};
    int newestHop_ = -1;
    std::int64_t completedHops_ = 0;
    double currentEnergy_ = 0.0;
    std::int64_t currentFrames_ = 0;
    double peakMeanSquare_ = 0.0;
    std::int64_t observedFrames_ = 0;
    std::int64_t inputEndFrame_ = 0;
    std::int64_t lastSoundingHopEnd_ = 0;
    bool floorRemoved_;
    bool judging_ = false;
    bool diedAway_ = false;
};

} // namespace cindervault::analysis
