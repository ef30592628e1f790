// The progress bar; see Progress.h.
#include "tools/render/Progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

constexpr double showAfterSeconds = 2.0;
constexpr double redrawEverySeconds = 0.1;
constexpr int barWidth = 30;

} // namespace

bool Progress::stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(bool enabled, double sampleRate, std::int64_t inputFrames, std::int64_t tailCapFrames)
    : enabled_(enabled), sampleRate_(sampleRate), inputFrames_(inputFrames), tailCapFrames_(tailCapFrames),
      start_(Clock::now()), lastDraw_(start_)
{
}

Progress::~Progress() { finish(); }

void Progress::update(std::int64_t inputFramesDone, std::int64_t tailFramesDone)
{
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < showAfterSeconds) return;
    if (drawn_ && std::chrono::duration<double>(now - lastDraw_).count() < redrawEverySeconds) return;
    lastDraw_ = now;
    drawn_ = true;

    const double renderedSeconds = static_cast<double>(inputFramesDone + tailFramesDone) / sampleRate_;
    const double speed = renderedSeconds / elapsed;
    const std::int64_t total = inputFrames_ + tailCapFrames_;
    // The tail's length is not known in advance: the bar counts the input
    // and the tail's cap, and the text says which part is running.
    const double fraction =
        total > 0 ? static_cast<double>(inputFramesDone + tailFramesDone) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(static_cast<std::size_t>(barWidth), '.');
    for (int i = 0; i < filled && i < barWidth; ++i) bar[static_cast<std::size_t>(i)] = '#';
    if (tailFramesDone == 0)
        std::fprintf(stderr, "\r[%s] %5.1f of %.1f s  %.1fx real time   ", bar.c_str(), renderedSeconds,
                     static_cast<double>(inputFrames_) / sampleRate_, speed);
    else
        std::fprintf(stderr, "\r[%s] tail %.1f s (at most %.1f s)  %.1fx real time   ", bar.c_str(),
                     static_cast<double>(tailFramesDone) / sampleRate_,
                     static_cast<double>(tailCapFrames_) / sampleRate_, speed);
    std::fflush(stderr);
}

void Progress::finish()
{
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", 78, "");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace cindervault::render
