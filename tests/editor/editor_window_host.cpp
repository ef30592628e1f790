// A host window for the editor's window tests, for X11 and for Win32 (built
// with mingw-w64 and run under wine): it opens the editor in a parent window
// of its own at the screen's top left, serves it as a format's glue would
// (the connection's descriptor and a timer from a poll loop on X11, the
// message loop on Win32), and prints every call the editor makes back, with
// whether it came on the main thread:
//   main begin 0 / main perform 0 0.750000 / main end 0 / main preset 4
// It prints "ready" once the editor is shown and stops when the file named
// by its argument exists.
//   editor_window_host <stop file> [scale]
#include "editor/Editor.h"
#include "plugin/presets.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/stat.h>
#endif

namespace
{

using cindervault::editor::Editor;
using cindervault::editor::NativeParent;

const std::thread::id mainThread = std::this_thread::get_id();

class PrintingHost final : public cindervault::editor::EditorHost
{
public:
    PrintingHost()
    {
        for (int i = 0; i < cindervault::parameterCount; ++i) values[i] = cindervault::parameterDefaults[i];
    }
    float parameterValue(int index) override { return values[index]; }
    void beginEdit(int index) override { print("begin " + std::to_string(index)); }
    void performEdit(int index, float value) override
    {
        values[index] = value;
        print("perform " + std::to_string(index) + " " + std::to_string(value));
    }
    void endEdit(int index) override { print("end " + std::to_string(index)); }
    void choosePreset(int preset) override
    {
        for (int i = 0; i < cindervault::parameterCount; ++i) values[i] = cindervault::factoryPresets[preset].values[i];
        print("preset " + std::to_string(preset));
    }

private:
    static void print(const std::string& line)
    {
        std::printf("%s %s\n", std::this_thread::get_id() == mainThread ? "main" : "other", line.c_str());
        std::fflush(stdout);
    }
    float values[cindervault::parameterCount];
};

bool exists(const char* path)
{
#ifdef _WIN32
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat info;
    return stat(path, &info) == 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: editor_window_host <stop file> [scale]\n");
        return 2;
    }
    const char* stopFile = argv[1];
    PrintingHost host;
    Editor editor(host, cindervault::editor::ValueText::sixDecimalsTruncated, 48000.0);
    if (argc > 2) editor.setScale(std::atof(argv[2]));
    std::uint32_t width = 0, height = 0;
    editor.size(width, height);

#ifdef _WIN32
    WNDCLASSW description{};
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"EditorTestParent";
    RegisterClassW(&description);
    HWND parent =
        CreateWindowExW(0, L"EditorTestParent", L"editor test", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(width),
                        static_cast<int>(height), nullptr, nullptr, description.hInstance, nullptr);
    if (parent == nullptr || !editor.open({NativeParent::System::win32, reinterpret_cast<std::uintptr_t>(parent)}))
    {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!exists(stopFile))
    {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(Editor::timerMilliseconds), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    editor.close();
    DestroyWindow(parent);
#else
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window parent = XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display, parent);
    XSync(display, False);
    if (!editor.open({NativeParent::System::x11, parent}))
    {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    auto nextTick = std::chrono::steady_clock::now();
    while (!exists(stopFile))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick)
        {
            editor.onTimer();
            nextTick = now + std::chrono::milliseconds(Editor::timerMilliseconds);
        }
        pollfd watched{editor.eventDescriptor(), POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count();
        if (poll(&watched, 1, static_cast<int>(wait)) > 0) editor.onEvents();
        while (XPending(display) > 0)
        {
            XEvent ignored;
            XNextEvent(display, &ignored);
        }
    }
    editor.close();
    XDestroyWindow(display, parent);
    XSync(display, False); // see tests/support/xSession.cpp
    XCloseDisplay(display);
#endif
    return 0;
}
