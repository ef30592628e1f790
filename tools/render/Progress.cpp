// The progress bar; see Progress.h.
#include "tools/render/Progress.h"

#include "tools/render/PendingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

// Turns frame counts that may arrive from several threads into one redrawn line on stderr. Each
// enabled advance adds to atomic totals and then tries to draw; draw decides by the clock whether
// to show anything, picks a text and lets progressLine fit it to the terminal. The mutex guards
// drawn_ and lastDraw_, and finish takes it too before erasing the line, so finish belongs after
// the last advance.
constexpr double showAfterSeconds = 2.0;
constexpr double redrawEverySeconds = 0.1;
constexpr int barWidth = 30;

} // namespace

std::string progressLine(int columns, double fraction, const std::string& text)
{
    // One column stays free: a line that fills the last one wraps on some terminals.
    const int room = columns - 1;
    // The 3 covers the two brackets and the space. With 60 columns and 40 characters of text, room
    // is 59 and the bar gets 16; below 5 the bar is dropped and the text cut to room.
    const int bar = std::min(barWidth, room - static_cast<int>(text.size()) - 3);
    if (bar < 5) return text.substr(0, static_cast<std::size_t>(std::max(0, room)));
    const auto filled = static_cast<std::size_t>(std::clamp(static_cast<int>(fraction * bar), 0, bar));
    return "[" + std::string(filled, '#') + std::string(static_cast<std::size_t>(bar) - filled, '.') + "] " + text;
}

bool Progress::stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(bool enabled, double inputSeconds, int files)
    : enabled_(enabled), inputSeconds_(inputSeconds), files_(files), start_(Clock::now()), lastDraw_(start_)
{
}

Progress::~Progress() { finish(); }

void Progress::advance(std::int64_t frames, double sampleRate, bool ofInput)
{
    if (!enabled_) return;
    const auto microseconds = static_cast<std::int64_t>(std::llround(static_cast<double>(frames) / sampleRate * 1e6));
    // Added before the input total, while draw reads the input total first, so the tail time
    // shown, rendered minus input, cannot come out negative.
    renderedMicroseconds_ += microseconds;
    if (ofInput) inputMicroseconds_ += microseconds;
    draw();
}

void Progress::fileDone()
{
    ++filesDone_;
    if (enabled_) draw();
}

void Progress::draw()
{
    // A thread that finds another one drawing skips its redraw instead of waiting, so rendering is
    // not held up; its counts are already in the totals.
    const std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < showAfterSeconds) return;
    if (drawn_ && std::chrono::duration<double>(now - lastDraw_).count() < redrawEverySeconds) return;
    lastDraw_ = now;
    drawn_ = true;

    const double input = static_cast<double>(inputMicroseconds_.load()) * 1e-6;
    const double rendered = static_cast<double>(renderedMicroseconds_.load()) * 1e-6;
    const double fraction = inputSeconds_ > 0.0 ? std::min(1.0, input / inputSeconds_) : 1.0;
    // The bar counts the inputs; the tails' lengths are not known in advance.
    char text[160];
    if (files_ > 1)
        std::snprintf(text, sizeof text, "%d of %d files  %.1f s rendered  %.1fx real time", filesDone_.load(), files_,
                      rendered, rendered / elapsed);
    else if (input < inputSeconds_)
        std::snprintf(text, sizeof text, "%.1f of %.1f s  %.1fx real time", input, inputSeconds_, rendered / elapsed);
    else
        std::snprintf(text, sizeof text, "tail %.1f s  %.1fx real time", rendered - input, rendered / elapsed);
    struct winsize size = {};
    const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    clearLineOnSignal(true);
    std::fprintf(stderr, "\r%s\033[K", progressLine(columns, fraction, text).c_str());
    std::fflush(stderr);
}

void Progress::finish()
{
    const std::lock_guard<std::mutex> lock(drawing_);
    // Makes a second call harmless, such as the destructor's after an explicit finish, and leaves
    // stderr untouched if no line was drawn.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    clearLineOnSignal(false);
    drawn_ = false;
}

} // namespace cindervault::render
