// The Distance cascades: one partial averaging stage weighted by the fraction,
// then `distanceStages` + 1 whole averaging stages, entered at the highest and
// left from stage 0. One runs on the tank's output at each tick, one on the
// curve at every sample.
#pragma once

#include "EngineState.h"
#include "Pair.h"
#include "controls.h"

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace cindervault
{

// At fraction 0 the partial stage passes its input through (still updating its
// state); as the fraction nears 1 it nears a whole stage.
static inline Pair fractionalStage(Pair x, double* state, const BlockControls& c)
{
    const Pair s = (x + loadPair(state)) * 0.5;
    storePair(state, s);
    return c.distanceComplement * x + c.distanceFraction * s;
}

// One averaging stage: the sum first, then the halving; its output is its new state.
static inline Pair averagingStage(Pair y, double* stage)
{
    y = (y + loadPair(stage)) * 0.5;
    storePair(stage, y);
    return y;
}

// Whole stages count, count - 1, ..., 0: a jump into a straight run of stages
// that ends at stage 0, with no loop counter. A count outside 0..25 runs no
// whole stage (not with parameters in 0..1).
static inline Pair wholeStages(Pair y, double (*stages)[2], std::int32_t count)
{
    switch (count)
    {
        // clang-format off
    case 25: y = averagingStage(y, stages[25]); [[fallthrough]];
    case 24: y = averagingStage(y, stages[24]); [[fallthrough]];
    case 23: y = averagingStage(y, stages[23]); [[fallthrough]];
    case 22: y = averagingStage(y, stages[22]); [[fallthrough]];
    case 21: y = averagingStage(y, stages[21]); [[fallthrough]];
    case 20: y = averagingStage(y, stages[20]); [[fallthrough]];
    case 19: y = averagingStage(y, stages[19]); [[fallthrough]];
    case 18: y = averagingStage(y, stages[18]); [[fallthrough]];
    case 17: y = averagingStage(y, stages[17]); [[fallthrough]];
    case 16: y = averagingStage(y, stages[16]); [[fallthrough]];
    case 15: y = averagingStage(y, stages[15]); [[fallthrough]];
    case 14: y = averagingStage(y, stages[14]); [[fallthrough]];
    case 13: y = averagingStage(y, stages[13]); [[fallthrough]];
    case 12: y = averagingStage(y, stages[12]); [[fallthrough]];
    case 11: y = averagingStage(y, stages[11]); [[fallthrough]];
    case 10: y = averagingStage(y, stages[10]); [[fallthrough]];
    case 9: y = averagingStage(y, stages[9]); [[fallthrough]];
    case 8: y = averagingStage(y, stages[8]); [[fallthrough]];
    case 7: y = averagingStage(y, stages[7]); [[fallthrough]];
    case 6: y = averagingStage(y, stages[6]); [[fallthrough]];
    case 5: y = averagingStage(y, stages[5]); [[fallthrough]];
    case 4: y = averagingStage(y, stages[4]); [[fallthrough]];
    case 3: y = averagingStage(y, stages[3]); [[fallthrough]];
    case 2: y = averagingStage(y, stages[2]); [[fallthrough]];
    case 1: y = averagingStage(y, stages[1]); [[fallthrough]];
    case 0: y = averagingStage(y, stages[0]); break;
    default: break;
        // clang-format on
    }
    return y;
}

static inline Pair tickCascade(EngineState& state, const BlockControls& c, Pair tankOut)
{
    return wholeStages(fractionalStage(tankOut, state.tickFraction, c), state.tickStage, c.distanceStages);
}

static inline Pair outputCascade(EngineState& state, const BlockControls& c, Pair curveOut)
{
    return wholeStages(fractionalStage(curveOut, state.outputFraction, c), state.outputStage, c.distanceStages);
}

// The two ends of a wavefront over G stages and at least G - 1 frames, where
// only some stages have a frame: the steps before the first full one and
// after the last. The ramp up, steps 0 .. G - 2: at step t stages 0 .. t take
// frames t .. 0, so that frame f has run through stages 0 .. G - 2 - f and each
// stage's state is the value the stage above takes at the first full step. The
// ramp down, the G - 1 steps after the last full one: at each, one stage fewer
// at the bottom goes on, and the last stage leaves the next frame. Step by
// step, not frame by frame, so that the operations of a step, which are
// independent, stand together for the processor to overlap.
template <int G> static inline void rampUp(Pair* s, const Pair* values)
{
#pragma GCC unroll 32
    for (int t = 0; t < G - 1; ++t)
    {
#pragma GCC unroll 32
        for (int g = t; g > 0; --g) s[g] = (s[g - 1] + s[g]) * 0.5;
        s[0] = (values[t] + s[0]) * 0.5;
    }
}

template <int G> static inline void rampDown(Pair* s, Pair* values, std::int32_t frames)
{
#pragma GCC unroll 32
    for (int u = 1; u < G; ++u)
    {
#pragma GCC unroll 32
        for (int g = G - 1; g >= u; --g) s[g] = (s[g - 1] + s[g]) * 0.5;
        values[frames - G + u] = s[G - 1];
    }
}

// G consecutive whole stages of a cascade over `frames` values in place,
// `stage[0]` the first of them to see a value. Frame by frame, each value runs
// through the stages in series before the next may start: a chain of one
// addition and one halving per stage. Here the G stages run as a wavefront
// instead: at step t stage g takes frame t - g, the value stage g - 1 gave at
// the step before, so the G operations of a step are independent and only each
// stage's own previous value ties one step to the next. Every stage still sees
// its frames in order with the same operands: the values and end states are
// those of the frame-by-frame form.
template <int G> static inline void wavefrontStages(Pair* stage, Pair* values, std::int32_t frames)
{
    Pair s[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) s[g] = stage[g];
    if (frames < G - 1)
    {
        // Too short for a full step: value by value.
        for (std::int32_t f = 0; f < frames; ++f)
        {
            Pair y = values[f];
#pragma GCC unroll 16
            for (int g = 0; g < G; ++g) y = s[g] = (y + s[g]) * 0.5;
            values[f] = y;
        }
    }
    else
    {
        rampUp<G>(s, values);
        for (std::int32_t t = G - 1; t < frames; ++t)
        {
#pragma GCC unroll 16
            for (int g = G - 1; g > 0; --g) s[g] = (s[g - 1] + s[g]) * 0.5;
            s[0] = (values[t] + s[0]) * 0.5;
            values[t - (G - 1)] = s[G - 1];
        }
        rampDown<G>(s, values, frames);
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) stage[g] = s[g];
}

#if defined(__AVX__)
constexpr std::int32_t wideWavefrontStages = 26;
// Below this many frames the ramps, a step each for 25 of the stages at both
// ends, cost more than the wide steps save.
constexpr std::int32_t wideWavefrontFrom = 256;

// wavefrontStages for 26 stages at once in thirteen 256-bit registers, for long
// runs (at least 26 frames): register j holds stage j in its low half and stage
// j + 13 in its high half, so at each step register j takes what register
// j - 1 held at the step before, half for half, and only register 0 needs a
// shuffle (the run's next value below, stage 12 above). Each lane runs exactly
// the additions and halvings of its stage, in the same order. The ramps at
// both ends go step by step in 128 bits (rampUp, rampDown).
static inline void wideWavefront(Pair* stage, Pair* values, std::int32_t frames)
{
    constexpr int last = wideWavefrontStages - 1;
    constexpr int half = wideWavefrontStages / 2;
    rampUp<wideWavefrontStages>(stage, values);
    __m256d s[half];
#pragma GCC unroll 16
    for (int j = 0; j < half; ++j) s[j] = _mm256_insertf128_pd(_mm256_castpd128_pd256(stage[j]), stage[j + half], 1);
    const __m256d halving = _mm256_set1_pd(0.5);
    for (std::int32_t t = last; t < frames; ++t)
    {
        // The run's next value below, stage 12 above.
        const __m256d in =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(values[t]), _mm256_castpd256_pd128(s[half - 1]), 1);
#pragma GCC unroll 16
        for (int j = half - 1; j > 0; --j) s[j] = _mm256_mul_pd(_mm256_add_pd(s[j - 1], s[j]), halving);
        s[0] = _mm256_mul_pd(_mm256_add_pd(in, s[0]), halving);
        values[t - last] = _mm256_extractf128_pd(s[half - 1], 1);
    }
#pragma GCC unroll 16
    for (int j = 0; j < half; ++j)
    {
        stage[j] = _mm256_castpd256_pd128(s[j]);
        stage[j + half] = _mm256_extractf128_pd(s[j], 1);
    }
    rampDown<wideWavefrontStages>(stage, values, frames);
}
#endif

// The most stages one 128-bit wavefront holds in registers (26 in two passes).
constexpr int widestWavefront = 13;

// From this many stages a cascade takes a run at once. Where the tick is
// slow (no fused multiply-add instruction, no 256-bit registers) it hides a
// short serial cascade, and the run passes pay only from more stages.
#if defined(__AVX__)
constexpr std::int32_t cascadeRunFrom = 4;
#else
constexpr std::int32_t cascadeRunFrom = 8;
#endif

// A cascade's whole stages over a run of values in place, with exactly the bits
// of running them value by value, as wavefronts of up to thirteen stages (as
// many as the registers hold: 26 stages in two passes), or with 256-bit
// registers all 26 stages of a long run in one. The partial stage, a
// serial chain of its own, is left to the pass that makes the values, where
// it overlaps that pass's work. `stages` are the cascade's own.
static inline void wholeStagesRun(double (*stages)[2], const BlockControls& c, Pair* values, std::int32_t count)
{
    if (count <= 0) return;
    // A short run or a short cascade: value by value costs less than the ramps
    // of the wavefronts.
    if (count < cascadeRunFrom || c.distanceStages < cascadeRunFrom)
    {
        for (std::int32_t i = 0; i < count; ++i) values[i] = wholeStages(values[i], stages, c.distanceStages);
        return;
    }
    // Whole stages in the order a value meets them: count, count - 1, ..., 0.
    const std::int32_t whole =
        c.distanceStages >= 0 && c.distanceStages < distanceStageCount ? c.distanceStages + 1 : 0;
    Pair stage[distanceStageCount];
    for (std::int32_t j = 0; j < whole; ++j) stage[j] = loadPair(stages[whole - 1 - j]);
    std::int32_t j = 0;
#if defined(__AVX__)
    if (count >= wideWavefrontFrom)
        for (; whole - j >= wideWavefrontStages; j += wideWavefrontStages) wideWavefront(stage + j, values, count);
#endif
    for (; whole - j >= widestWavefront; j += widestWavefront)
        wavefrontStages<widestWavefront>(stage + j, values, count);
    // The rest in one pass: a pass costs a step's latency per frame, however
    // few its stages.
    switch (whole - j)
    {
        // clang-format off
    case 12: wavefrontStages<12>(stage + j, values, count); break;
    case 11: wavefrontStages<11>(stage + j, values, count); break;
    case 10: wavefrontStages<10>(stage + j, values, count); break;
    case 9: wavefrontStages<9>(stage + j, values, count); break;
    case 8: wavefrontStages<8>(stage + j, values, count); break;
    case 7: wavefrontStages<7>(stage + j, values, count); break;
    case 6: wavefrontStages<6>(stage + j, values, count); break;
    case 5: wavefrontStages<5>(stage + j, values, count); break;
    case 4: wavefrontStages<4>(stage + j, values, count); break;
    case 3: wavefrontStages<3>(stage + j, values, count); break;
    case 2: wavefrontStages<2>(stage + j, values, count); break;
    case 1: wavefrontStages<1>(stage + j, values, count); break;
    default: break;
        // clang-format on
    }
    for (std::int32_t k = 0; k < whole; ++k) storePair(stages[whole - 1 - k], stage[k]);
}

// The output cascade's whole stages over a run of frames that have been
// through its partial stage: with it, outputCascade frame by frame.
static inline void outputStagesRun(EngineState& state, const BlockControls& c, Pair* wet, std::int32_t frames)
{
    wholeStagesRun(state.outputStage, c, wet, frames);
}

// The tick cascade's whole stages over a run of ticks that have been through
// its partial stage: with it, tickCascade tick by tick.
static inline void tickStagesRun(EngineState& state, const BlockControls& c, Pair* cascaded, std::int32_t ticks)
{
    wholeStagesRun(state.tickStage, c, cascaded, ticks);
}

// When the count rises above every count used since the reset, the stages from
// the previous highest one up are filled: the tick stages with silence, the
// output stages with the current curve sample. Lowering Distance changes nothing.
static inline void primeStages(EngineState& state, std::int32_t count, Pair curveOut)
{
    const std::int32_t primed = state.primedStages;
    if (count <= primed) return;
    if (primed >= 0 && primed < distanceStageCount)
    {
        for (std::int32_t k = primed; k < distanceStageCount; ++k)
        {
            storePair(state.tickStage[k], Pair{0.0, 0.0});
            storePair(state.outputStage[k], curveOut);
        }
    }
    state.primedStages = count;
}

} // namespace cindervault
