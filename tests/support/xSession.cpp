// See xSession.h.
#include "tests/support/xSession.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cindervault::testsupport
{

// Gives tests a private X display and the means to act on it as a host, a user and an observer.
// The constructor starts Xvfb, learns its display number through a pipe and puts it in DISPLAY,
// which XOpenDisplay(nullptr) and the command-line tools started later read; so the server must be
// up before a HostWindow is made or the pointer moved. HostLoop calls back the descriptors and
// timers its source lists. Pointer and picture functions run xdotool and ImageMagick through the
// shell, and the pointer ones call `between` so that the caller can let the editor react.
XServer::XServer()
{
    if (const char* current = std::getenv("DISPLAY"))
    {
        // Kept apart from the text so that the destructor can tell an unset DISPLAY from an empty
        // one.
        hadDisplay = true;
        previousDisplay = current;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0)
    {
        close(pipeEnds[0]);
        // The write end stays open across exec, so Xvfb can be given its number and report the
        // display it chose.
        const std::string fd = std::to_string(pipeEnds[1]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    // With the parent's copy closed, the read below sees end of file if the child dies without
    // answering; left open, it would wait forever.
    close(pipeEnds[1]);
    char number[32] = {};
    std::size_t length = 0;
    // The number may come in pieces, such as "9" and then "9\n", so reading goes on to the
    // newline. One byte is held back to keep the zero at the end.
    while (length + 1 < sizeof number)
    {
        const ssize_t got = read(pipeEnds[0], number + length, sizeof number - 1 - length);
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
        if (std::memchr(number, '\n', length) != nullptr) break;
    }
    close(pipeEnds[0]);
    if (length == 0)
    {
        std::fputs("no private X server: the editor tests need Xvfb and xdotool "
                   "(bash scripts/install-deps.sh editor)\n",
                   stderr);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return;
    }
    pid = child;
    // Cuts at the newline: "99\n" gives ":99".
    name = ":" + std::string(number, std::strcspn(number, "\n"));
    setenv("DISPLAY", name.c_str(), 1);
}

XServer::~XServer()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        // Waiting reaps the child and makes sure the server has gone before DISPLAY is restored.
        waitpid(pid, nullptr, 0);
    }
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

HostWindow::HostWindow(unsigned width, unsigned height)
{
    // Debian 12's X server now and then resets a new connection when another
    // client has just hung up with requests unanswered (about 1 in 50 in a
    // loop of opening and closing). Our clients wait for their answers before
    // they close; a reset caused by another program's client is tried again.
    for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt)
    {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) return;
    const int screen = DefaultScreen(display);
    // At the origin and without a border, so a point in the window has the same coordinates on the
    // screen, which is what xdotool takes.
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0x101010);
    XMapWindow(display, window);
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    if (display == nullptr) return;
    if (window != 0) XDestroyWindow(display, window);
    XSync(display, False); // answered before the connection closes (see above)
    XCloseDisplay(display);
}

std::vector<XWindowId> HostWindow::children() const
{
    std::vector<XWindowId> result;
    if (display == nullptr) return result;
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &list, &count) != 0)
    {
        // A window without children gives a null list and count 0, which leaves the result empty.
        result.assign(list, list + count);
        if (list != nullptr) XFree(list);
    }
    return result;
}

void HostWindow::childSize(XWindowId child, unsigned& width, unsigned& height) const
{
    // Zero by zero is the answer when the size can't be had.
    width = 0;
    height = 0;
    XWindowAttributes attributes;
    if (display != nullptr && XGetWindowAttributes(display, child, &attributes) != 0)
    {
        width = static_cast<unsigned>(attributes.width);
        height = static_cast<unsigned>(attributes.height);
    }
}

// Each round asks the source for the current watches and timers, fires what is due, then sleeps in
// poll until the next due time or the end. A duration of zero returns before any callback.
void HostLoop::run(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + duration;
    for (;;)
    {
        std::vector<Watch> watches;
        std::vector<Timer> timers;
        source_(watches, timers);
        const Clock::time_point now = Clock::now();
        if (now >= end) return;
        // Timers beyond the known ones are due at once; the others keep their due time, even from
        // one run() to the next.
        due_.resize(timers.size(), now);
        Clock::time_point next = end;
        for (std::size_t i = 0; i < timers.size(); ++i)
        {
            if (due_[i] <= now)
            {
                // Set before the call, because the list is refilled after it, and from now, so
                // missed periods are not made up.
                due_[i] = now + std::chrono::milliseconds(timers[i].periodMilliseconds);
                ++timerCalls_;
                timers[i].onTimer();
                source_(watches, timers); // the call may have changed them
                if (i >= timers.size()) break;
            }
            next = std::min(next, due_[i]);
        }
        std::vector<pollfd> fds;
        for (const Watch& watch : watches) fds.push_back({watch.fd, POLLIN, 0});
        // Rounded up: a wait cut to zero would spin until the timer is due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        // A due time that passed during the callbacks gives a negative wait, which poll would take
        // as no limit; the floor of 0 makes it return at once.
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
        if (ready <= 0) continue;
        // Hang-up and error count as readable too, so the owner's read can find out about them.
        for (std::size_t i = 0; i < fds.size() && i < watches.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) watches[i].onReadable();
    }
}

namespace
{

// True only for exit status 0, so a tool that isn't installed counts as failure.
bool runCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

std::string at(int x, int y) { return " mousemove " + std::to_string(x) + " " + std::to_string(y); }

} // namespace

// The button stays down between the separate xdotool runs, so the editor sees a press, four moves
// and a release. A drag of 60 moves to 15, 30, 45 and 60; multiplying before dividing makes the
// last step land exactly on the target.
bool pointerDrag(int fromX, int fromY, int toX, int toY, const std::function<void()>& between)
{
    if (!runCommand("xdotool" + at(fromX, fromY) + " mousedown 1")) return false;
    between();
    constexpr int steps = 4;
    for (int step = 1; step <= steps; ++step)
    {
        if (!runCommand("xdotool" + at(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps)))
            return false;
        between();
    }
    // The result is held back so that `between` runs after the release whether or not it
    // succeeded.
    const bool released = runCommand("xdotool mouseup 1");
    between();
    return released;
}

bool pointerClick(int x, int y, const std::function<void()>& between)
{
    const bool clicked = runCommand("xdotool" + at(x, y) + " click 1");
    between();
    return clicked;
}

bool screenshot(const std::string& path) { return runCommand("import -window root " + path); }

// The tool writes its count of differing pixels to stderr, hence the redirection into the pipe.
// Text that doesn't start with a number gives -1, so a failed comparison can't pass for 0
// differences.
long differingPixels(const std::string& a, const std::string& b, const std::string& crop)
{
    const std::string text = commandOutput("compare -metric AE \\( " + a + " -crop " + crop + " \\) \\( " + b +
                                           " -crop " + crop + " \\) null: 2>&1");
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? count : -1;
}

long pixelAt(const std::string& path, int x, int y)
{
    const std::string text = commandOutput("convert " + path + " -format '%[hex:p{" + std::to_string(x) + "," +
                                           std::to_string(y) + "}]' info:- 2>/dev/null");
    char* end = nullptr;
    const long colour = std::strtol(text.c_str(), &end, 16);
    // Six hex digits are the least that make a colour: "FF8000" gives 0xFF8000, while empty output
    // from a failed command gives -1.
    return end != text.c_str() && text.size() >= 6 ? (colour & 0xFFFFFF) : -1;
}

// The name is returned unchanged, so a relative one lands in the working directory.
std::string outputPath(const std::string& name) { return name; }

} // namespace cindervault::testsupport
