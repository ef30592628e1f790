// The five parameter values of one plug-in instance, shared between the
// host's threads: the host sets and reads them from its main or any other
// thread while the audio thread takes one snapshot per processing call. Each
// value is written and read whole (relaxed atomics are plain 32-bit loads and
// stores on our targets), and every value is in range once stored.
#pragma once

#include "plugin/parameters.h"

#include <atomic>

namespace cindervault
{

class ParameterStore
{
public:
    ParameterStore()
    {
        for (int i = 0; i < parameterCount; ++i) values[i].store(parameterDefaults[i], std::memory_order_relaxed);
    }

    // Out of range is clamped and NaN is the default; an index that is not a
    // parameter's is ignored.
    void set(int index, float value)
    {
        if (index < 0 || index >= parameterCount) return;
        values[index].store(sanitizeParameter(index, value), std::memory_order_relaxed);
    }

    float get(int index) const
    {
        if (index < 0 || index >= parameterCount) return 0.0f;
        return values[index].load(std::memory_order_relaxed);
    }

    // One read of each value, for one block (unrolled: some hosts call once a frame).
    void snapshot(float (&parameters)[parameterCount]) const
    {
#pragma GCC unroll 8
        for (int i = 0; i < parameterCount; ++i) parameters[i] = values[i].load(std::memory_order_relaxed);
    }

private:
    std::atomic<float> values[parameterCount];
};

static_assert(std::atomic<float>::is_always_lock_free, "parameter values must be lock-free");

} // namespace cindervault
