// A one-line progress bar on stderr, with the speed as a real-time factor.
// It appears only when stderr is a terminal and only once a render has taken
// more than two seconds, so short renders and scripts see nothing.
#pragma once

#include <chrono>
#include <cstdint>

namespace cindervault::render
{

class Progress
{
public:
    Progress(bool enabled, double sampleRate, std::int64_t inputFrames, std::int64_t tailCapFrames);
    ~Progress();

    // Cheap enough to call once per block: it redraws ten times a second at most.
    void update(std::int64_t inputFramesDone, std::int64_t tailFramesDone);
    // Clears the line.
    void finish();

    static bool stderrIsTerminal();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    double sampleRate_;
    std::int64_t inputFrames_;
    std::int64_t tailCapFrames_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace cindervault::render
