// The editor's edits on their way to the host: the editor (main thread) puts
// each gesture begin, value and end here, and the plug-in's next flush or
// process call (never both at once) hands them to the host's out events. A
// fixed ring, lock-free and allocation-free on both sides.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace cindervault
{

struct EditorEdit
{
    enum class Kind : std::uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };
    Kind kind;
    std::uint32_t parameter;
    double value;
};

class EditQueue
{
public:
    // False when the host has not taken the last `capacity` edits: the edit
    // is dropped (its value is in the store already).
    bool push(const EditorEdit& edit)
    {
        const std::uint32_t tail = written.load(std::memory_order_relaxed);
        if (tail - taken.load(std::memory_order_acquire) == capacity) return false;
        ring[tail % capacity] = edit;
        written.store(tail + 1, std::memory_order_release);
        return true;
    }

    // The oldest edit not yet taken, or null; take() moves past it.
    const EditorEdit* oldest() const
    {
        const std::uint32_t head = taken.load(std::memory_order_relaxed);
        return head == written.load(std::memory_order_acquire) ? nullptr : &ring[head % capacity];
    }
    void take() { taken.store(taken.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    static constexpr std::uint32_t capacity = 1024; // divides 2^32: the counters wrap cleanly
    std::array<EditorEdit, capacity> ring{};
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> taken{0};
};

} // namespace cindervault
