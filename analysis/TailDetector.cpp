// Deciding when a tail has died away; see TailDetector.h.
#include "analysis/TailDetector.h"

#include <algorithm>
#include <cmath>

namespace cindervault::analysis
{
namespace
{

double decibelsOfPower(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -400.0; }

} // namespace

TailDetector::TailDetector(double sampleRate, bool floorRemoved)
    : hopFrames_(std::max<std::int64_t>(1, std::llround(sampleRate / hopsPerSecond))), floorRemoved_(floorRemoved)
{
}

void TailDetector::inputEnded(bool inputWasSilent)
{
    judging_ = true;
    inputEndFrame_ = observedFrames_;
    if (inputWasSilent) diedAway_ = true;
}

template <typename Sample> void TailDetector::observe(const Sample* left, const Sample* right, std::int64_t frames)
{
    std::int64_t done = 0;
    while (done < frames)
    {
        const std::int64_t run = std::min(frames - done, hopFrames_ - currentFrames_);
        const Sample* l = left + done;
        const Sample* r = right + done;
        // Four sums, so the additions do not wait on one another.
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        std::int64_t i = 0;
        for (; i + 2 <= run; i += 2)
        {
            const double l0 = static_cast<double>(l[i]), r0 = static_cast<double>(r[i]);
            const double l1 = static_cast<double>(l[i + 1]), r1 = static_cast<double>(r[i + 1]);
            sums[0] += l0 * l0;
            sums[1] += r0 * r0;
            sums[2] += l1 * l1;
            sums[3] += r1 * r1;
        }
        for (; i < run; ++i)
        {
            const double l0 = static_cast<double>(l[i]), r0 = static_cast<double>(r[i]);
            sums[0] += l0 * l0;
            sums[1] += r0 * r0;
        }
        currentEnergy_ += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        currentFrames_ += run;
        observedFrames_ += run;
        done += run;
        if (currentFrames_ == hopFrames_) hopCompleted();
    }
}

template void TailDetector::observe<float>(const float*, const float*, std::int64_t);
template void TailDetector::observe<double>(const double*, const double*, std::int64_t);

double TailDetector::meanSquare(int hopsBack, int hops) const
{
    double sum = 0.0;
    for (int i = 0; i < hops; ++i)
    {
        const int index = ((newestHop_ - hopsBack - i) % historyHops + historyHops) % historyHops;
        sum += hopEnergy_[static_cast<std::size_t>(index)];
    }
    return sum / (2.0 * static_cast<double>(hops) * static_cast<double>(hopFrames_));
}

double TailDetector::lastSecondLevelDb() const
{
    if (completedHops_ == 0 || peakMeanSquare_ <= 0.0) return -400.0;
    return decibelsOfPower(meanSquare(0, hopsPerSecond) / peakMeanSquare_);
}

void TailDetector::hopCompleted()
{
    newestHop_ = (newestHop_ + 1) % historyHops;
    hopEnergy_[static_cast<std::size_t>(newestHop_)] = currentEnergy_;
    currentEnergy_ = 0.0;
    currentFrames_ = 0;
    ++completedHops_;
    // Hops before the first count as silence (the history starts zeroed).
    peakMeanSquare_ = std::max(peakMeanSquare_, meanSquare(0, hopsPerSecond));
    if (diedAway_) return;
    if (hopEnergy_[static_cast<std::size_t>(newestHop_)] / (2.0 * static_cast<double>(hopFrames_)) >
        peakMeanSquare_ * std::pow(10.0, -deadBelowPeakDb / 10.0))
        lastSoundingHopEnd_ = observedFrames_;
    // Output that has not sounded yet has no tail to die away: the input is
    // still on its way through (at a slow clock, for seconds).
    if (!judging_ || peakMeanSquare_ <= 0.0) return;

    const double levelNow = lastSecondLevelDb();
    if (levelNow <= -deadBelowPeakDb)
    {
        diedAway_ = true;
        return;
    }
    // A response without a floor that falls slowly is still falling: only a floor stops falling.
    if (floorRemoved_) return;
    const double absoluteLevelNow = decibelsOfPower(meanSquare(0, hopsPerSecond));
    const bool quietEnough = levelNow <= -floorBelowPeakDb || absoluteLevelNow <= floorCeilingDbfs;
    if (completedHops_ >= fallingSpanHops + hopsPerSecond && quietEnough)
    {
        const double levelBefore = decibelsOfPower(meanSquare(fallingSpanHops, hopsPerSecond) / peakMeanSquare_);
        if (levelNow > levelBefore - stillFallingDb) diedAway_ = true;
    }
}

} // namespace cindervault::analysis
