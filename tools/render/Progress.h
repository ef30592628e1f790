// A one-line progress bar on stderr with the speed as a real-time factor,
// shared by every render of a call; shown on a terminal after two seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace cindervault::render
{

// The line drawn: a bar (as wide as `columns` leaves room for, none on a
// narrow terminal) filled to `fraction`, then `text`; never more than
// `columns` - 1 characters.
std::string progressLine(int columns, double fraction, const std::string& text);

class Progress
{
public:
    // `inputSeconds`: the length of all the inputs together (the tails are
    // not known in advance); `files`: how many outputs the call renders.
    Progress(bool enabled, double inputSeconds, int files);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Cheap enough to call once per block from any thread: it redraws ten
    // times a second at most.
    void advance(std::int64_t frames, double sampleRate, bool ofInput);
    void fileDone();
    // Clears the line.
    void finish();

    static bool stderrIsTerminal();

private:
    using Clock = std::chrono::steady_clock;
    void draw();

    const bool enabled_;
    const double inputSeconds_;
    const int files_;
    std::atomic<std::int64_t> inputMicroseconds_{0};
    std::atomic<std::int64_t> renderedMicroseconds_{0};
    std::atomic<int> filesDone_{0};
    std::mutex drawing_;
    bool drawn_ = false;
    const Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace cindervault::render
