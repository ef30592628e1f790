// What the editor tests share on Linux: a private X server (Xvfb, its display
// chosen by the server through -displayfd, never a fixed number), the host's
// window an editor is embedded in, a poll() loop on the test's own thread that
// serves the descriptors and timers an editor registers, the pointer driven
// by xdotool and screenshots by ImageMagick's import.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace cindervault::testsupport
{

// An X11 window id (Xlib's Window, kept out of this header: its macros clash
// with the test framework's names).
using XWindowId = unsigned long;

// A private X server for this process: DISPLAY names it while it lives.
class XServer
{
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // False (and a reason) if Xvfb could not be started.
    bool running() const { return pid > 0; }
    const std::string& display() const { return name; }

private:
    int pid = -1;
    std::string name;
    std::string previousDisplay;
    bool hadDisplay = false;
};

// A top-level window at the screen's origin, the host's parent for an editor,
// on a connection of the host's own.
class HostWindow
{
public:
    HostWindow(unsigned width, unsigned height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    bool valid() const { return window != 0; }
    XWindowId id() const { return window; }
    // The children of the window (the editor's), as the server sees them.
    std::vector<XWindowId> children() const;
    // A child's size, or 0 x 0.
    void childSize(XWindowId child, unsigned& width, unsigned& height) const;

private:
    _XDisplay* display = nullptr;
    XWindowId window = 0;
};

// The host's loop: what is registered is served from poll() on the calling
// thread, which is the thread that made the host (the "GUI thread").
class HostLoop
{
public:
    struct Watch
    {
        int fd;
        std::function<void()> onReadable;
    };
    struct Timer
    {
        int periodMilliseconds;
        std::function<void()> onTimer;
    };
    // The registrations as the host keeps them now (asked again each turn:
    // an editor may register and unregister from within its calls).
    using Source = std::function<void(std::vector<Watch>&, std::vector<Timer>&)>;

    explicit HostLoop(Source source) : source_(std::move(source)) {}
    // Serves for this long; timers fire at their periods.
    void run(std::chrono::milliseconds duration);
    int timerCalls() const { return timerCalls_; }

private:
    Source source_;
    std::vector<std::chrono::steady_clock::time_point> due_;
    int timerCalls_ = 0;
};

// The pointer through xdotool, in screen coordinates (the host's window is at
// the origin): a press, moves in steps, a release; a click; the wheel.
bool pointerDrag(int fromX, int fromY, int toX, int toY, const std::function<void()>& between);
bool pointerClick(int x, int y, const std::function<void()>& between);

// The whole screen as PNG; the crop's pixel count that differs between two
// (ImageMagick's compare -metric AE), -1 if it could not be measured.
bool screenshot(const std::string& path);
long differingPixels(const std::string& a, const std::string& b, const std::string& crop);
// The colour of one pixel of a PNG as 0xRRGGBB, -1 if unreadable.
long pixelAt(const std::string& path, int x, int y);

// A directory for this test's files, in the build tree's working directory.
std::string outputPath(const std::string& name);

} // namespace cindervault::testsupport
