// One plug-in instance as every format wraps it: the reverb engine's state, the
// sample rate, what each of the format's host events does to the reverb's
// memory, and, for the formats that leave the values to us, the five
// parameter values as the host sets them.
#pragma once

#include "engine/engine.h"
#include "plugin/ParameterStore.h"
#include "plugin/parameters.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace cindervault
{

enum class PluginFormat
{
    vst2,
    vst3,
    clap,
    lv2,
    audioUnit
};
constexpr int pluginFormatCount = static_cast<int>(PluginFormat::audioUnit) + 1;

// What a host event does to the reverb's memory (its delay lines, filters,
// cascades, clock and modulation walks).
enum class MemoryRule
{
    keep,             // the tail carries on
    clear,            // back to the reset values, the noise generators running on
    clearWithNewSeeds // back to the reset values, fresh noise seeds from rand (which may lock)
};

// The host events that may touch the memory: the instance's creation, the
// host's activation (after creation or after a deactivation) and the host's
// explicit reset, which not every format has. Deactivating touches nothing in
// any format.
struct ResetRules
{
    MemoryRule onCreate;
    MemoryRule onActivate;
    std::optional<MemoryRule> onReset; // empty: the format has no reset event
};

// One row per format, in PluginFormat's order.
// - VST 2.4: resume is the activation, and the tail survives it, suspend, a
//   new rate and a chunk load; there is no reset event. This is the
//   plug-in's defined behaviour.
// - VST 3: setActive(true) clears, as hosts expect when they re-initialise a
//   plug-in (after an export, on un-bypass); the first activation after
//   creation clears too, which changes nothing (nothing has been processed).
//   The interface has no reset of its own.
// - CLAP: activate clears (the first one, too, harmlessly); the host's reset
//   clears on the audio thread, so the noise runs on (rand may lock).
// - LV2: activate, after instantiate or deactivate, must reset every memory
//   that depends on the instance's history (the core standard's rule); there
//   is no other reset.
// - Audio Unit: the engine is first seeded by Initialize; Initialize and the
//   host's Reset (also switching bypass off) draw fresh seeds.
constexpr ResetRules resetTable[] = {
    {MemoryRule::clearWithNewSeeds, MemoryRule::keep, std::nullopt},                   // vst2
    {MemoryRule::clearWithNewSeeds, MemoryRule::clear, std::nullopt},                  // vst3
    {MemoryRule::clearWithNewSeeds, MemoryRule::clear, MemoryRule::clear},             // clap
    {MemoryRule::clearWithNewSeeds, MemoryRule::clear, std::nullopt},                  // lv2
    {MemoryRule::clear, MemoryRule::clearWithNewSeeds, MemoryRule::clearWithNewSeeds}, // audioUnit
};
static_assert(std::size(resetTable) == pluginFormatCount, "one row of reset rules per format");

constexpr const ResetRules& resetRulesOf(PluginFormat format) { return resetTable[static_cast<int>(format)]; }

enum class HostEvent
{
    activate,
    reset
};

// What the event does in the format; empty where the format has no such event.
constexpr std::optional<MemoryRule> memoryRuleFor(PluginFormat format, HostEvent event)
{
    const ResetRules& rules = resetRulesOf(format);
    return event == HostEvent::activate ? std::optional<MemoryRule>(rules.onActivate) : rules.onReset;
}

// A host's buffers for one block, in one precision. Inputs and outputs may be
// the same memory.
template <typename Sample> struct StereoBuffers
{
    const Sample* inputL;
    const Sample* inputR;
    Sample* outputL;
    Sample* outputR;
};

// A parameter value a host sends for a frame of the block: its own double,
// brought into the plug-in's float by parameterFromHost.
struct ParameterChange
{
    std::uint32_t frame;
    std::uint32_t index;
    double value;
};

// For blocks without timed changes.
struct NoChanges
{
    bool next(ParameterChange&) { return false; }
};

// The reverb of one plug-in instance: the engine's state, the sample rate, and
// what each of the format's host events does to the memory. The values come
// with each block: this is all a format holds that keeps them itself (LV2's
// control ports, the Audio Unit's parameter element).
class EngineInstance
{
public:
    // The memory as the format's creation rule says. The rate is the format's
    // usual until the host gives its own.
    explicit EngineInstance(PluginFormat format);

    EngineInstance(const EngineInstance&) = delete;
    EngineInstance& operator=(const EngineInstance&) = delete;

    // The engine takes any rate; formats whose set-up calls may refuse one
    // refuse what isUsableSampleRate does not accept.
    void setSampleRate(double newRate) { rate.store(newRate, std::memory_order_relaxed); }
    double sampleRate() const { return rate.load(std::memory_order_relaxed); }
    static bool isUsableSampleRate(double candidate);

    // Applies the format's rule for the event; an event the format does not
    // have (memoryRuleFor is empty) does nothing. Not during a processing call.
    void hostEvent(HostEvent event);

    // One block with these values, whatever the format stores.
    template <typename Sample>
    void processWithValues(const StereoBuffers<Sample>& audio, std::uint32_t frames,
                           const float (&values)[parameterCount])
    {
        render(audio, 0, frames, values);
    }

    // For tests in the same process.
    EngineState& engineState() { return engine; }

protected:
    template <typename Sample>
    void render(const StereoBuffers<Sample>& audio, std::uint32_t from, std::uint32_t to,
                const float (&values)[parameterCount])
    {
        if (__builtin_expect(to - from > longestCall, 0))
            renderInPieces(audio, from, to, values);
        else if (to > from)
            renderCall(audio, from, static_cast<std::int32_t>(to - from), values);
    }

private:
    // The engine counts frames in 32 signed bits; a longer stretch runs as
    // consecutive pieces, which join seamlessly. The usual stretch is one
    // call with nothing kept around it: hosts that process a frame a call pay
    // for every instruction here.
    static constexpr auto longestCall = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

    template <typename Sample>
    __attribute__((noinline)) void renderInPieces(const StereoBuffers<Sample>& audio, std::uint32_t from,
                                                  std::uint32_t to, const float (&values)[parameterCount])
    {
        for (; to - from > longestCall; from += longestCall)
            renderCall(audio, from, static_cast<std::int32_t>(longestCall), values);
        renderCall(audio, from, static_cast<std::int32_t>(to - from), values);
    }

    template <typename Sample>
    void renderCall(const StereoBuffers<Sample>& audio, std::uint32_t from, std::int32_t frames,
                    const float (&values)[parameterCount])
    {
        if constexpr (sizeof(Sample) == sizeof(float))
            processBlock(engine, sampleRate(), values, audio.inputL + from, audio.inputR + from, audio.outputL + from,
                         audio.outputR + from, frames, singlePrecision);
        else
            processBlock(engine, sampleRate(), values, audio.inputL + from, audio.inputR + from, audio.outputL + from,
                         audio.outputR + from, frames);
    }

    void apply(MemoryRule rule);

    const PluginFormat pluginFormat;
    const Arithmetic singlePrecision;
    // Set by the host's set-up calls, which formats allow only while no block
    // runs; atomic all the same, as some hosts set a rate from another thread.
    std::atomic<double> rate;
    EngineState engine;
};

// The instance of a format whose values are ours to hold (VST 2.4, VST 3,
// CLAP): the reverb, the five values as the host sets them, and what follows
// from them: the tail time and the saved state. A front end holds one and is
// format glue over it: it translates its host's calls, buffers, events and
// streams, and decides nothing about the sound.
class PluginInstance : public EngineInstance
{
public:
    // The parameters at their defaults.
    explicit PluginInstance(PluginFormat format) : EngineInstance(format) {}

    // The values hosts set and read from any thread.
    ParameterStore parameters;

    // One block with the stored values (one snapshot): a single engine call
    // for any block the engine can count, as a VST 2.4 host's call is.
    template <typename Sample> void process(const StereoBuffers<Sample>& audio, std::uint32_t frames)
    {
        float values[parameterCount];
        parameters.snapshot(values);
        render(audio, 0, frames, values);
    }

    // One block with the host's timed changes. `changes.next(change)` yields
    // them in time order; the block is split at each change's frame, so that
    // every value applies from its own sample on, and a block without changes
    // is one engine call. A change dated at or beyond the block's end applies
    // after its last frame; one dated before a change already applied takes
    // effect where the block is. Unknown indices are ignored. Every change
    // also reaches the store. With no frames (a host's flush) only the
    // changes are taken, and the buffers are never read.
    template <typename Sample, typename Changes>
    void process(const StereoBuffers<Sample>& audio, std::uint32_t frames, Changes& changes)
    {
        float values[parameterCount];
        parameters.snapshot(values);
        std::uint32_t done = 0;
        ParameterChange change{};
        while (changes.next(change))
        {
            if (change.index >= static_cast<std::uint32_t>(parameterCount)) continue;
            const std::uint32_t at = change.frame < frames ? change.frame : frames;
            if (at > done)
            {
                render(audio, done, at, values);
                done = at;
            }
            const int index = static_cast<int>(change.index);
            values[index] = parameterFromHost(index, change.value);
            parameters.set(index, values[index]);
        }
        if (frames > done) render(audio, done, frames, values);
    }

    // The time the tail takes to die away at the stored settings and the rate,
    // in frames, rounded up and at least 1: never "no tail" (a host could cut
    // the reverb off). `infinite` is the format's value for a tail without
    // end, returned where the decay is longer than a host could sensibly
    // wait; every finite answer is below it.
    std::uint32_t tailFrames(std::uint32_t infinite) const;

    // The saved state of the formats whose state is ours (VST 3, CLAP); see
    // plugin/state.h.
    template <typename Write> bool saveState(Write&& write) const;
    template <typename Read> bool loadState(Read&& read);
};

static_assert(std::atomic<double>::is_always_lock_free, "the rate must be lock-free");

// Every front end's object is made and ended here: on the heap (the engine
// is far too large for a stack), aligned as its type needs, null where there
// is no memory or the constructor fails.
template <typename Object, typename... Arguments> Object* newPluginObject(Arguments&&... arguments) noexcept
{
    try
    {
        return new (std::nothrow) Object(std::forward<Arguments>(arguments)...);
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace cindervault

#include "plugin/state.h"

namespace cindervault
{

template <typename Write> bool PluginInstance::saveState(Write&& write) const
{
    return writeState(parameters, std::forward<Write>(write));
}

template <typename Read> bool PluginInstance::loadState(Read&& read)
{
    return readState(std::forward<Read>(read), parameters);
}

} // namespace cindervault
