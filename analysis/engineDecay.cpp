// The engine's own decay of a setting; see engineDecay.h.
#include "analysis/engineDecay.h"

#include "analysis/TailDetector.h"
#include "analysis/decay.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace cindervault::analysis
{
namespace
{

// The renderer drives the plug-in in blocks of this many frames; the engine's
// output does not depend on the split, the polling of keepGoing does.
constexpr std::int32_t blockFrames = 512;

// Two copies of the engine in step: `response` hears the impulse, `twin` only
// silence; what is kept is their difference, as the renderer forms it (in
// single precision, the plug-in's output format).
struct EnginePair
{
    EngineState response;
    EngineState twin;
    float input[2][blockFrames] = {};
    float silence[2][blockFrames] = {};
    float output[2][blockFrames] = {};
    float twinOutput[2][blockFrames] = {};
};

DecaySummary summarise(const DecayAnalysis& decay, std::size_t frames, double sampleRate, bool cutByCap)
{
    DecaySummary summary;
    summary.sampleRate = sampleRate;
    summary.measurable = decay.hasReverberationTime;
    summary.rt60Seconds = decay.hasReverberationTime ? decay.reverberationTimeSeconds : 0.0;
    for (const BandDecay& band : decay.bands)
        summary.bands.push_back({band.centreHz, band.fit.hasReverberationTime,
                                 band.fit.hasReverberationTime ? band.fit.reverberationTimeSeconds : 0.0});
    summary.initialTimeGapSeconds = decay.initialTimeGapSeconds;
    summary.curveStepSeconds = summaryCurveStepSeconds;
    const double framesPerPoint = summaryCurveStepSeconds * sampleRate;
    for (double at = 0.0; at < static_cast<double>(frames); at += framesPerPoint)
        summary.curveDb.push_back(static_cast<float>(decay.decayCurveDb[static_cast<std::size_t>(at)]));
    summary.analysedSeconds = static_cast<double>(frames) / sampleRate;
    summary.longerThanAnalysed = cutByCap;
    return summary;
}

} // namespace

double warmUpSeconds(double sampleRate, float downRez)
{
    return warmUpTicks * static_cast<double>(cycleLengthFor(sampleRate, downRez)) / sampleRate;
}

CLibraryDraws::CLibraryDraws(unsigned seed)
{
    // The generator takes seed 0 as seed 1.
    std::int32_t word = static_cast<std::int32_t>(seed == 0 ? 1u : seed);
    std::uint32_t first[34];
    first[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < 31; ++i)
    {
        // 16807 * word modulo 2^31 - 1, without overflow (Schrage's method).
        const std::int64_t high = word / 127773;
        const std::int64_t low = word % 127773;
        word = static_cast<std::int32_t>(16807 * low - 2836 * high);
        if (word < 0) word += 2147483647;
        first[i] = static_cast<std::uint32_t>(word);
    }
    for (int i = 31; i < 34; ++i) first[i] = first[i - 31];
    std::copy(first + 3, first + 34, words_);
    for (int i = 0; i < 310; ++i) next();
}

std::uint32_t CLibraryDraws::next()
{
    // Each word is the sum of the ones 31 and 3 places back; a draw is its top 31 bits.
    const std::uint32_t word = words_[oldest_] + words_[(oldest_ + 28) % 31];
    words_[oldest_] = word;
    oldest_ = (oldest_ + 1) % 31;
    return word >> 1;
}

DecaySummary measureEngineDecay(const float (&values)[parameterCount], double sampleRate, double capSeconds,
                                const std::function<bool()>& keepGoing)
{
    DecaySummary abandoned;
    abandoned.abandoned = true;
    std::copy(values, values + parameterCount, abandoned.values);
    abandoned.sampleRate = sampleRate;

    // A rate no host runs at (zero, negative, not a number, absurd) has no response to measure.
    if (!(sampleRate >= 1.0 && sampleRate <= 10e6))
    {
        DecaySummary none;
        std::copy(values, values + parameterCount, none.values);
        none.sampleRate = sampleRate;
        none.curveStepSeconds = summaryCurveStepSeconds;
        for (std::size_t b = 0; b < octaveCentresHz.size(); ++b) none.bands.push_back({octaveCentresHz[b], false, 0.0});
        return none;
    }

    float wet[parameterCount];
    for (int i = 0; i < parameterCount; ++i) wet[i] = sanitizeParameter(i, values[i]);
    wet[parameterDryWet] = 1.0f;

    // The plug-in's creation: every memory cleared, then the two seeds drawn.
    const auto engines = std::make_unique<EnginePair>();
    clearEngineKeepingNoise(engines->response);
    CLibraryDraws draws(rendererDefaultSeed);
    seedNoiseStates(
        engines->response, [](void* source) { return static_cast<CLibraryDraws*>(source)->next(); }, &draws);

    // The warm-up on silence: the twin would do the same, so it starts as a copy.
    const std::int64_t warmUpFrames = std::llround(warmUpSeconds(sampleRate, wet[parameterDownRez]) * sampleRate);
    float* const inputL = engines->input[0];
    float* const inputR = engines->input[1];
    for (std::int64_t done = 0; done < warmUpFrames; done += blockFrames)
    {
        if (!keepGoing()) return abandoned;
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(blockFrames, warmUpFrames - done));
        processBlock(engines->response, sampleRate, wet, inputL, inputR, engines->output[0], engines->output[1],
                     frames);
    }
    engines->twin = engines->response;

    // The impulse, then silence until the response has died away or the cap.
    std::vector<double> left, right;
    TailDetector tail(sampleRate, true);
    const std::int64_t capFrames = std::llround(std::max(0.0, capSeconds) * sampleRate);
    const std::int64_t lastFrame = 1 + capFrames;
    std::int64_t produced = 0;
    inputL[0] = 1.0f;
    inputR[0] = 1.0f;
    while (produced == 0 || (!tail.diedAway() && produced < lastFrame))
    {
        if (!keepGoing()) return abandoned;
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(blockFrames, lastFrame - produced));
        processBlock(engines->response, sampleRate, wet, inputL, inputR, engines->output[0], engines->output[1],
                     frames);
        processBlock(engines->twin, sampleRate, wet, engines->silence[0], engines->silence[1], engines->twinOutput[0],
                     engines->twinOutput[1], frames);
        const std::size_t start = left.size();
        for (std::int32_t i = 0; i < frames; ++i)
        {
            left.push_back(static_cast<double>(engines->output[0][i] - engines->twinOutput[0][i]));
            right.push_back(static_cast<double>(engines->output[1][i] - engines->twinOutput[1][i]));
        }
        // The impulse is the whole input: it ends after its first frame.
        std::int64_t observed = 0;
        if (produced == 0)
        {
            tail.observe(left.data(), right.data(), 1);
            tail.inputEnded(false);
            observed = 1;
        }
        tail.observe(left.data() + start + observed, right.data() + start + observed, frames - observed);
        produced += frames;
        inputL[0] = 0.0f;
        inputR[0] = 0.0f;
    }
    const bool cutByCap = !tail.diedAway() && capFrames > 0;
    const auto frames =
        static_cast<std::size_t>(cutByCap ? produced : std::clamp<std::int64_t>(tail.soundingUntil(), 1, produced));
    left.resize(frames);
    right.resize(frames);
    const DecayAnalysis decay = analyseImpulseResponse(left, right, sampleRate, cutByCap, keepGoing);
    if (!keepGoing()) return abandoned;
    DecaySummary summary = summarise(decay, frames, sampleRate, cutByCap);
    std::copy(values, values + parameterCount, summary.values);
    return summary;
}

} // namespace cindervault::analysis
