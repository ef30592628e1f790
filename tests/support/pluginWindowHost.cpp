// A host window for the plug-in's editor as a format embeds it, for X11 and
// for Win32 (built with mingw-w64 and run under wine): it loads the plug-in
// of this tree (VST 3 with CINDERVAULT_WINDOW_HOST_VST3, else CLAP), opens its
// editor in a parent window of its own at the screen's top left, drives it as
// the format's host does (on X11 the run loop or the fd and timer services
// from a poll loop; on Win32 the message loop) and prints each edit the host
// receives, with whether it came on the main thread, as the editor's window
// test reads them (tests/editor/window-test.sh):
//   main begin 0 / main perform 0 0.750000 / main end 0
// It prints "ready" once the editor is shown and stops when the file named
// by its argument exists.
//   <host> <stop file>
#include "plugin/parameters.h"

#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#if defined(CINDERVAULT_WINDOW_HOST_VST3)
#include "tools/vst3host/Vst3Host.h"
#else
#include "tools/claphost/ClapHost.h"
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <vector>
#endif

namespace
{

// Opens one plug-in's editor inside a window this process owns and turns a loop until the stop
// file appears. Parent holds that window and the loop; run(), in one form for each plug-in format,
// sets the plug-in up, embeds the editor, then calls turn() and exists() alternately. On X11 run()
// copies the descriptors and timers the plug-in registered into Parent, whose turn() calls them
// back. Edits end in print(), which compares the calling thread with the id stored here: static
// initialisation runs on the thread that later enters main. The editor must be taken down before
// Parent destroys the window around it.
const std::thread::id mainThread = std::this_thread::get_id();

void print(const std::string& line)
{
    // The line is flushed at once because stdout into a file or pipe is block buffered, and a
    // script following the output would otherwise see edits late.
    std::printf("%s %s\n", std::this_thread::get_id() == mainThread ? "main" : "other", line.c_str());
    std::fflush(stdout);
}

bool exists(const char* path)
{
#ifdef _WIN32
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat info;
    return stat(path, &info) == 0;
#endif
}

// The parent window at the screen's top left, and the host's loop around it.
struct Parent
{
#ifdef _WIN32
    // Stays null if creation fails, which the destructor checks.
    HWND window = nullptr;
    Parent(std::uint32_t width, std::uint32_t height)
    {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"PluginTestParent";
        RegisterClassW(&description);
        // WS_POPUP gives a window without caption or border, so its client area is exactly width
        // by height and begins at the screen's corner.
        window = CreateWindowExW(0, L"PluginTestParent", L"plug-in test", WS_POPUP | WS_VISIBLE, 0, 0,
                                 static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                 description.hInstance, nullptr);
    }
    ~Parent()
    {
        if (window != nullptr) DestroyWindow(window);
    }
    void* handle() const { return window; }
    // One turn of the message loop, at most `milliseconds` long.
    void turn(int milliseconds)
    {
        // With no handles to wait for, this sleeps until a message arrives or the time is up, so
        // an idle loop uses little processor time.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds), QS_ALLINPUT);
        MSG message;
        // The null window filter takes messages for all windows of this thread, so those of an
        // editor window created on it are dispatched here too, timer messages included.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
#else
    Display* display = nullptr;
    Window window = 0;
    Parent(std::uint32_t width, std::uint32_t height)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        XSetWindowAttributes attributes{};
        // Override-redirect keeps a window manager from moving or framing the window, so it stays
        // at 0,0 and positions inside it equal screen positions.
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display, window);
        // Waits until the server has handled the creation. Without it the id could reach the
        // plug-in while the request is still in this connection's buffer, and another connection
        // would not find the window.
        XSync(display, False);
    }
    ~Parent()
    {
        if (display == nullptr) return;
        XDestroyWindow(display, window);
        XSync(display, False); // see tests/support/xSession.cpp
        XCloseDisplay(display);
    }
    // An X window is a number, not an address; it is only carried in the pointer type that both
    // platforms share, and the CLAP run() casts it back.
    void* handle() const { return reinterpret_cast<void*>(window); }
    // One turn of the loop: the watched descriptors, then every due timer.
    struct Timer
    {
        std::function<void()> call;
        int period;
        // A value-initialised due time is the clock's epoch, which has passed, so a new timer
        // fires in the first turn.
        std::chrono::steady_clock::time_point due;
    };
    std::vector<std::pair<int, std::function<void()>>> watches;
    std::vector<Timer> timers;
    void turn(int milliseconds)
    {
        // Rebuilt each turn in the order of `watches`, so index i means the same descriptor in
        // both lists.
        std::vector<pollfd> fds;
        for (const auto& watch : watches) fds.push_back({watch.first, POLLIN, 0});
        // A timeout or a failed poll gives 0 or less: the descriptors are skipped and the timers
        // still get their turn.
        if (poll(fds.data(), fds.size(), milliseconds) > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0) watches[i].second();
        const auto now = std::chrono::steady_clock::now();
        for (Timer& timer : timers)
            if (now >= timer.due)
            {
                // Counted from now, not from the missed due time, so a late timer fires once
                // instead of catching up. With a period of 16 ms, a call made at 25 is followed by
                // one due at 41, not 32.
                timer.due = now + std::chrono::milliseconds(timer.period);
                timer.call();
            }
        // Empties this connection's own queue, whose events the host has no use for; XPending also
        // sends requests still buffered.
        while (XPending(display) > 0)
        {
            XEvent ignored;
            XNextEvent(display, &ignored);
        }
    }
#endif
};

#ifndef CINDERVAULT_WINDOW_HOST_PLUGIN
#define CINDERVAULT_WINDOW_HOST_PLUGIN ""
#endif

#if defined(CINDERVAULT_WINDOW_HOST_VST3)

// Prints the edits as they come.
class PrintingHandler final : public vst3::IComponentHandler
{
public:
    // Offers no further interfaces; the result pointer is cleared as COM-style callers expect on
    // refusal.
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID, void** obj) override
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    // The counts are constants because the handler is a local of run(): a release must never
    // delete it, and its lifetime ends with that function.
    vst3::uint32 VST3_CALL addRef() override { return 2; }
    vst3::uint32 VST3_CALL release() override { return 1; }
    vst3::tresult VST3_CALL beginEdit(vst3::ParamID id) override
    {
        print("begin " + std::to_string(id));
        return vst3::kResultOk;
    }
    vst3::tresult VST3_CALL performEdit(vst3::ParamID id, vst3::ParamValue value) override
    {
        // Six decimals come from std::to_string, so 0.75 prints as 0.750000. The CLAP run()
        // narrows to float in the same way, which keeps the lines of both formats alike.
        print("perform " + std::to_string(id) + " " + std::to_string(static_cast<float>(value)));
        return vst3::kResultOk;
    }
    vst3::tresult VST3_CALL endEdit(vst3::ParamID id) override
    {
        print("end " + std::to_string(id));
        return vst3::kResultOk;
    }
    vst3::tresult VST3_CALL restartComponent(vst3::int32) override { return vst3::kResultOk; }
};

int run(const char* stopFile)
{
    using namespace cindervault::vst3host;
    std::string error;
    // Declared before the instance, so it is destroyed after it: the plug-in's code must stay
    // loaded while its objects exist.
    std::unique_ptr<Module> module = Module::open(CINDERVAULT_WINDOW_HOST_PLUGIN, error);
    if (!module) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    vst3::PClassInfo info{};
    // Takes the factory's first class, so the component has to be registered at index 0.
    module->factory()->getClassInfo(0, &info);
    std::unique_ptr<Instance> instance = Instance::create(*module->factory(), info.cid, error);
    if (!instance) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    HostApplication application;
    // Declared after the instance and so destroyed before it, like the application and the frame
    // below. That is why the handler and frame are detached and both halves terminated before this
    // function returns normally.
    PrintingHandler handler;
    instance->component().initialize(&application);
    instance->controller().initialize(&application);
    instance->controller().setComponentHandler(&handler);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
    instance->processor().setupProcessing(setup);
    PlugFrame frame;
    vst3::IPlugView* view = instance->controller().createView("editor");
    if (view == nullptr) return std::fprintf(stderr, "no view\n"), 1;
    view->setFrame(&frame);
    vst3::ViewRect rect{};
    view->getSize(&rect);
    {
        // The view reports edges, the window needs a size: left 0 and right 640 give a width of
        // 640. The block ends Parent's life before the view is released, but after removed().
        Parent parent(static_cast<std::uint32_t>(rect.right - rect.left),
                      static_cast<std::uint32_t>(rect.bottom - rect.top));
#ifdef _WIN32
        const char* type = vst3::kPlatformTypeHWND;
#else
        const char* type = vst3::kPlatformTypeX11EmbedWindowID;
#endif
        if (view->attached(parent.handle(), type) != vst3::kResultOk) return std::fprintf(stderr, "not attached\n"), 1;
#ifndef _WIN32
        // Read after attached(), during which the view can register with the frame. The list is
        // copied once, and each callback keeps its own copy of the entry.
        for (const PlugFrame::Watch& watch : frame.watches())
            parent.watches.emplace_back(watch.fd, [watch] { watch.handler->onFDIsSet(watch.fd); });
        for (const PlugFrame::Timer& timer : frame.timers())
            parent.timers.push_back({[timer] { timer.handler->onTimer(); }, static_cast<int>(timer.milliseconds), {}});
#endif
        // Printed without print(), so it carries no thread word and can't be mistaken for an edit.
        std::printf("ready\n");
        std::fflush(stdout);
        while (!exists(stopFile)) parent.turn(10);
        // The view leaves while the parent window still exists; closing the block first would
        // destroy the window under the editor.
        view->removed();
    }
    view->setFrame(nullptr);
    view->release();
    instance->controller().setComponentHandler(nullptr);
    instance->component().terminate();
    instance->controller().terminate();
    return 0;
}

#else

int run(const char* stopFile)
{
    using namespace cindervault::claphost;
    std::string error;
    std::unique_ptr<Module> module = Module::load(CINDERVAULT_WINDOW_HOST_PLUGIN, error);
    if (!module) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    // Must outlive the instance, which is created with it, and therefore comes first.
    Host host;
    std::unique_ptr<Instance> instance = Instance::create(*module, host, "com.brackenfold.cindervault", error);
    if (!instance || instance->gui() == nullptr)
        return std::fprintf(stderr, "no instance or gui: %s\n", error.c_str()), 1;
    const clap::clap_plugin_gui& gui = *instance->gui();
    const clap::clap_plugin* plugin = &instance->plugin();
#ifdef _WIN32
    const char* api = clap::windowApiWin32;
#else
    const char* api = clap::windowApiX11;
#endif
    if (!instance->activate(48000.0)) return std::fprintf(stderr, "not activated\n"), 1;
    instance->deactivate(); // the rate stays; the edits come from flush
    // The last argument asks for an embedded window, not a floating one, so set_parent() has to
    // follow before show().
    if (!gui.create(plugin, api, false)) return std::fprintf(stderr, "no gui\n"), 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    gui.get_size(plugin, &width, &height);
    {
        Parent parent(width, height);
        // The window handle sits in a union; `api` tells the plug-in which member to read, so the
        // two must be set to match.
        clap::clap_window window{};
        window.api = api;
#ifdef _WIN32
        window.win32 = parent.handle();
#else
        window.x11 = reinterpret_cast<unsigned long>(parent.handle());
#endif
        if (!gui.set_parent(plugin, &window) || !gui.show(plugin)) return std::fprintf(stderr, "not embedded\n"), 1;
#ifndef _WIN32
        const auto* fdCalls = static_cast<const clap::clap_plugin_posix_fd_support*>(
            plugin->get_extension(plugin, clap::extPosixFdSupport));
        const auto* timerCalls =
            static_cast<const clap::clap_plugin_timer_support*>(plugin->get_extension(plugin, clap::extTimerSupport));
        // Captured by value: the loop variable is gone when turn() makes the call. The plug-in is
        // told only that the descriptor is readable.
        for (const Host::Descriptor& d : host.descriptors())
            parent.watches.emplace_back(d.fd, [=] { fdCalls->on_fd(plugin, d.fd, clap::posixFdRead); });
        for (const Host::Timer& t : host.timers())
            parent.timers.push_back(
                {[=] { timerCalls->on_timer(plugin, t.id); }, static_cast<int>(t.periodMilliseconds), {}});
#endif
        std::printf("ready\n");
        std::fflush(stdout);
        // The number of flush requests already served. Comparing it with the host's count shows
        // whether the plug-in asked again.
        int flushed = 0;
        while (!exists(stopFile))
        {
            parent.turn(10);
            if (host.flushRequests() == flushed) continue;
            // Taken before flushing, so a request made during the flush still differs from it and
            // is served next turn. Several requests within one turn need one flush: a count going
            // from 3 to 5 is served once.
            flushed = host.flushRequests();
            EventList none;
            OutEvents out;
            instance->flush(none, &out);
            // Gesture begin and end are told apart by type; any other event prints as a perform
            // with its value.
            for (const OutEvents::Event& event : out.events())
                print(event.type == clap::eventParamGestureBegin ? "begin " + std::to_string(event.param)
                      : event.type == clap::eventParamGestureEnd ? "end " + std::to_string(event.param)
                                                                 : "perform " + std::to_string(event.param) + " " +
                                                                       std::to_string(static_cast<float>(event.value)));
        }
        // Destroyed inside the block, while the parent window it is embedded in still exists.
        gui.destroy(plugin);
    }
    return 0;
}

#endif

} // namespace

// Exit status 2 means a missing argument, 1 that loading or embedding failed, and 0 that the stop
// file ended the run.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <stop file>\n", argv[0]);
        return 2;
    }
    return run(argv[1]);
}
