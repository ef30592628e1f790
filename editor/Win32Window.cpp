// The Win32 back end: a WS_CHILD window of the host's HWND, painted from the
// view's canvas with StretchDIBits (a top-down 32-bit DIB), the pointer
// captured while dragging, and a timer of the window's own for the ticks.
// The host's message loop drives it.
#include "editor/EditorView.h"
#include "editor/NativeWindow.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace cindervault::editor
{

namespace
{

// Passed to SetTimer and KillTimer, and matched in WM_TIMER so that a timer with another id falls
// through to DefWindowProcW.
constexpr UINT_PTR tickTimer = 1;

// One window class per module (each plug-in file registers its own), kept
// while any of its windows lives.
int classUsers = 0;
ATOM windowClass = 0;

// Looks the module up by the address of a function inside it, because GetModuleHandle(nullptr)
// would name the host's executable instead of the plug-in. The unchanged-refcount flag means there
// is no reference to give back.
HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// The module's address makes the name differ between modules loaded in one process: a module at
// 0x10000000 gives "CindervaultEditor268435456". The destructor rebuilds the same name to
// unregister the class.
std::wstring classNameFor(HINSTANCE module)
{
    return L"CindervaultEditor" + std::to_wstring(reinterpret_cast<std::uintptr_t>(module));
}

unsigned modifiersOf(WPARAM keys)
{
    unsigned modifiers = modifierNone;
    if ((keys & MK_SHIFT) != 0) modifiers |= modifierShift;
    if ((keys & MK_CONTROL) != 0) modifiers |= modifierControl;
    return modifiers;
}

// The cast to short keeps the sign. While the pointer is captured it can be left of or above the
// window, and a low word of 0xFFFB must read as -5, not 65531.
double xOf(LPARAM position) { return static_cast<short>(LOWORD(position)); }
double yOf(LPARAM position) { return static_cast<short>(HIWORD(position)); }

// Messages reach the object through the window's user data: procedure stores the pointer at
// WM_NCCREATE and forwards to the private handle, which calls the view and then invalidates the
// window if the view repainted. The pixels go to the screen only in WM_PAINT. The view is held by
// reference and must outlive this object.
class Win32Window final : public NativeWindow
{
public:
    explicit Win32Window(EditorView& editorView) : view(editorView) {}

    bool open(HWND parent)
    {
        module = thisModule();
        const std::wstring name = classNameFor(module);
        if (classUsers == 0)
        {
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            description.lpfnWndProc = &Win32Window::procedure;
            description.hInstance = module;
            description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            description.lpszClassName = name.c_str();
            windowClass = RegisterClassExW(&description);
            if (windowClass == 0) return false;
        }
        ++classUsers;
        // Set as soon as the count is raised, so that the destructor lowers it even when
        // CreateWindowExW fails below, and leaves it alone when registration failed above.
        registered = true;
        // Passing this as the last argument is how procedure finds the object, and messages
        // already arrive through it before the call returns and window is assigned.
        window = CreateWindowExW(0, name.c_str(), L"Cindervault", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                 view.width(), view.height(), parent, nullptr, module, this);
        if (window == nullptr) return false;
        SetTimer(window, tickTimer, static_cast<UINT>(Editor::timerMilliseconds), nullptr);
        return true;
    }

    ~Win32Window() override
    {
        // Destroying the host's parent window destroys this child too, so the handle may already
        // be dead here.
        if (window != nullptr && IsWindow(window))
        {
            KillTimer(window, tickTimer);
            // DestroyWindow sends messages before it returns. With the user data cleared they go
            // to DefWindowProcW and not into an object being destroyed.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        if (registered && --classUsers == 0)
        {
            UnregisterClassW(classNameFor(module).c_str(), module);
            windowClass = 0;
        }
    }

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(window); }
    int eventDescriptor() const override { return -1; }
    void processEvents() override {} // the host's message loop delivers them

    void present() override
    {
        RECT client{};
        GetClientRect(window, &client);
        if (client.right != view.width() || client.bottom != view.height())
            SetWindowPos(window, nullptr, 0, 0, view.width(), view.height(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window, nullptr, FALSE);
    }

    void setVisible(bool visible) override { ShowWindow(window, visible ? SW_SHOW : SW_HIDE); }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Covers messages that come before WM_NCCREATE has stored the pointer and those after the
        // destructor has cleared it.
        if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
        return self->handle(hwnd, message, wParam, lParam);
    }

    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message)
        {
        case WM_ERASEBKGND:
            // Nonzero tells Windows the background is dealt with; the canvas is drawn over it, so
            // erasing first would only flicker.
            return 1;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_TIMER:
            if (wParam != tickTimer) break;
            view.tick();
            repaintIfNeeded();
            return 0;
        case WM_LBUTTONDOWN:
            // With the capture, moves and the release still arrive when a drag leaves the window.
            SetCapture(hwnd);
            view.pointerDown(xOf(lParam), yOf(lParam), modifiersOf(wParam),
                             static_cast<std::uint32_t>(GetMessageTime()));
            repaintIfNeeded();
            return 0;
        case WM_LBUTTONUP:
            view.pointerUp(xOf(lParam), yOf(lParam), modifiersOf(wParam));
            // ReleaseCapture sends WM_CAPTURECHANGED to this window before it returns, so the view
            // gets the release at its true position first, then a second pointerUp at the last
            // move's position.
            if (GetCapture() == hwnd) ReleaseCapture();
            repaintIfNeeded();
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the pointer mid-drag: the gesture ends where it was.
            view.pointerUp(lastX, lastY, modifierNone);
            repaintIfNeeded();
            return 0;
        case WM_MOUSEMOVE:
            // A leave request is good for one WM_MOUSELEAVE, which clears the flag so that the
            // next move asks again. If the request fails, the flag stays false and the next move
            // retries.
            if (!tracking)
            {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                tracking = TrackMouseEvent(&track) != FALSE;
            }
            lastX = xOf(lParam);
            lastY = yOf(lParam);
            view.pointerMove(lastX, lastY, modifiersOf(wParam));
            repaintIfNeeded();
            return 0;
        case WM_MOUSELEAVE:
            tracking = false;
            view.pointerLeave();
            repaintIfNeeded();
            return 0;
        case WM_MOUSEWHEEL:
        {
            // Unlike the other pointer messages, the wheel's carries screen coordinates.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ScreenToClient(hwnd, &at);
            // The high word is signed, in units of WHEEL_DELTA (120): -120 gives -1.0, and a fine
            // wheel's 60 gives 0.5. The keys are in the low word alone, hence the LOWORD below.
            const double notches = static_cast<short>(HIWORD(wParam)) / static_cast<double>(WHEEL_DELTA);
            view.wheel(at.x, at.y, notches, modifiersOf(LOWORD(wParam)));
            repaintIfNeeded();
            return 0;
        }
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void repaintIfNeeded()
    {
        if (view.paint()) InvalidateRect(window, nullptr, FALSE);
    }

    void paint(HWND hwnd)
    {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as valid; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        const Canvas& canvas = view.pixels();
        BITMAPINFO bitmap{};
        bitmap.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bitmap.bmiHeader.biWidth = canvas.width;
        bitmap.bmiHeader.biHeight = -canvas.height; // top down
        bitmap.bmiHeader.biPlanes = 1;
        bitmap.bmiHeader.biBitCount = 32;
        bitmap.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, 0, 0, canvas.width, canvas.height, 0, 0, canvas.width, canvas.height, canvas.pixels.data(),
                      &bitmap, DIB_RGB_COLORS, SRCCOPY);
        EndPaint(hwnd, &ps);
    }

    EditorView& view;
    HINSTANCE module = nullptr;
    HWND window = nullptr;
    bool registered = false;
    bool tracking = false;
    // The last move's position, kept because WM_CAPTURECHANGED carries none.
    double lastX = 0.0;
    double lastY = 0.0;
};

} // namespace

bool nativeWindowSupports(NativeParent::System system) { return system == NativeParent::System::win32; }

std::unique_ptr<NativeWindow> openNativeWindow(const NativeParent& parent, EditorView& view)
{
    const auto parentWindow = reinterpret_cast<HWND>(parent.handle);
    if (parent.system != NativeParent::System::win32 || parentWindow == nullptr || !IsWindow(parentWindow))
        return nullptr;
    auto window = std::make_unique<Win32Window>(view);
    // On failure the unique_ptr runs the destructor, which undoes whatever open had managed: the
    // window, if made, and the class registration.
    if (!window->open(parentWindow)) return nullptr;
    return window;
}

} // namespace cindervault::editor
