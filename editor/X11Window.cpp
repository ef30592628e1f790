// The X11 back end: a child of the host's window on a connection of the
// editor's own, painted from the view's canvas with XPutImage. The host's
// loop watches the connection's descriptor; nothing here makes a thread.
#include "editor/EditorView.h"
#include "editor/NativeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace cindervault::editor
{

namespace
{

// X errors on the editor's connection (a parent that is gone, a window the
// host destroyed under us) are noted and never reach the host's handler,
// which may treat any error as fatal. The handler is the process's: it is
// set only while the editor calls into Xlib, and the one before it restored.
Display* trappedDisplay = nullptr;
bool trappedError = false;
int (*handlerBefore)(Display*, XErrorEvent*) = nullptr;

int noteError(Display* display, XErrorEvent* event)
{
    if (display == trappedDisplay)
    {
        trappedError = true;
        return 0;
    }
    return handlerBefore != nullptr ? handlerBefore(display, event) : 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : outerDisplay(trappedDisplay), outerError(trappedError)
    {
        trappedDisplay = display;
        trappedError = false;
        previous = XSetErrorHandler(noteError);
        if (previous != noteError) handlerBefore = previous;
    }
    ~ErrorTrap()
    {
        XSetErrorHandler(previous);
        trappedDisplay = outerDisplay;
        trappedError = outerError;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server's answers to everything asked so far.
    bool failed(Display* display)
    {
        XSync(display, False);
        return trappedError;
    }

private:
    int (*previous)(Display*, XErrorEvent*) = nullptr;
    Display* outerDisplay;
    bool outerError;
};

unsigned modifiersOf(unsigned state)
{
    unsigned modifiers = modifierNone;
    if ((state & ShiftMask) != 0) modifiers |= modifierShift;
    if ((state & ControlMask) != 0) modifiers |= modifierControl;
    return modifiers;
}

// The canvas is 0x00RRGGBB in the machine's byte order: a TrueColor visual
// with exactly those masks takes it as it is.
bool visualTakesCanvas(Display* display, int screen)
{
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    return visual != nullptr && visual->c_class == TrueColor && (depth == 24 || depth == 32) &&
           visual->red_mask == 0xff0000ul && visual->green_mask == 0x00ff00ul && visual->blue_mask == 0x0000fful;
}

class X11Window final : public NativeWindow
{
public:
    X11Window(Display* connection, EditorView& editorView) : display(connection), view(editorView) {}

    bool open(Window parent)
    {
        ErrorTrap trap(display);
        XWindowAttributes parentAttributes;
        if (XGetWindowAttributes(display, parent, &parentAttributes) == 0 || trap.failed(display)) return false;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.colormap = DefaultColormap(display, screen);
        attributes.background_pixel = 0x16181dul;
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
        width = view.width();
        height = view.height();
        window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                               CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
        // Version 0, mapped: a GTK socket keeps a child without the flag unmapped.
        const Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
        const long embed[2] = {0, 1};
        XChangeProperty(display, window, embedInfo, embedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(embed), 2);
        gc = XCreateGC(display, window, 0, nullptr);
        XMapWindow(display, window);
        if (trap.failed(display)) return false;
        return makeImage();
    }

    ~X11Window() override
    {
        {
            ErrorTrap trap(display);
            dropImage();
            if (gc != nullptr) XFreeGC(display, gc);
            if (window != 0) XDestroyWindow(display, window);
            trap.failed(display);
        }
        XCloseDisplay(display);
    }

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    std::uintptr_t handle() const override { return static_cast<std::uintptr_t>(window); }
    int eventDescriptor() const override { return ConnectionNumber(display); }

    void processEvents() override
    {
        ErrorTrap trap(display);
        bool exposed = false;
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xany.window != window) continue;
            switch (event.type)
            {
            case Expose:
                exposed = true;
                break;
            case ButtonPress:
                if (event.xbutton.button == Button1)
                    view.pointerDown(event.xbutton.x, event.xbutton.y, modifiersOf(event.xbutton.state),
                                     static_cast<std::uint32_t>(event.xbutton.time));
                else if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
                    view.wheel(event.xbutton.x, event.xbutton.y, event.xbutton.button == Button4 ? 1.0 : -1.0,
                               modifiersOf(event.xbutton.state));
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1)
                    view.pointerUp(event.xbutton.x, event.xbutton.y, modifiersOf(event.xbutton.state));
                break;
            case MotionNotify:
                // Only the newest of the motions queued together: a fast mouse
                // sends hundreds a second, the host needs one value a batch.
                if (XEventsQueued(display, QueuedAlready) > 0)
                {
                    XEvent next;
                    XPeekEvent(display, &next);
                    if (next.type == MotionNotify && next.xmotion.window == window) break;
                }
                view.pointerMove(event.xmotion.x, event.xmotion.y, modifiersOf(event.xmotion.state));
                break;
            case EnterNotify:
                view.pointerMove(event.xcrossing.x, event.xcrossing.y, modifiersOf(event.xcrossing.state));
                break;
            case LeaveNotify:
                if (event.xcrossing.mode == NotifyNormal) view.pointerLeave();
                break;
            default:
                break; // a larger parent shows the window's background beyond the editor
            }
        }
        if (exposed && !view.needsPaint()) putImage();
    }

    void present() override
    {
        ErrorTrap trap(display);
        if (view.width() != width || view.height() != height)
        {
            width = view.width();
            height = view.height();
            XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
            dropImage();
            if (!makeImage()) return;
        }
        putImage();
    }

    void setVisible(bool visible) override
    {
        ErrorTrap trap(display);
        if (visible)
            XMapWindow(display, window);
        else
            XUnmapWindow(display, window);
        XFlush(display);
    }

private:
    bool makeImage()
    {
        const int screen = DefaultScreen(display);
        // The image borrows the canvas's pixels; they are never freed through it.
        auto* pixels = const_cast<std::uint32_t*>(view.pixels().pixels.data());
        image =
            XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                         ZPixmap, 0, reinterpret_cast<char*>(pixels), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
        if (image == nullptr) return false;
        if (image->bits_per_pixel != 32)
        {
            dropImage();
            return false;
        }
        // The canvas is in this machine's order; Xlib converts for a server of the other.
        image->byte_order = LSBFirst;
        return true;
    }

    void dropImage()
    {
        if (image == nullptr) return;
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }

    void putImage()
    {
        if (image == nullptr) return;
        image->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(view.pixels().pixels.data()));
        XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display);
    }

    Display* display;
    EditorView& view;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    int width = 0;
    int height = 0;
};

} // namespace

bool nativeWindowSupports(NativeParent::System system) { return system == NativeParent::System::x11; }

namespace
{

// The X server can reset a new connection when another client has just hung
// up with requests unanswered (Debian 12's server, about 1 in 50 when a client
// opens and closes in a loop), so a refusal is tried again a few times; where
// no display is named there is nothing to wait for. The editor itself waits
// for its answers before it closes.
Display* connectToServer()
{
    const char* name = std::getenv("DISPLAY");
    const int tries = name != nullptr && name[0] != '\0' ? 5 : 1;
    for (int attempt = 1;; ++attempt)
    {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (attempt == tries) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

} // namespace

std::unique_ptr<NativeWindow> openNativeWindow(const NativeParent& parent, EditorView& view)
{
    if (parent.system != NativeParent::System::x11 || parent.handle == 0) return nullptr;
    Display* display = connectToServer();
    if (display == nullptr) return nullptr;
    if (!visualTakesCanvas(display, DefaultScreen(display)))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    auto window = std::make_unique<X11Window>(display, view);
    if (!window->open(static_cast<Window>(parent.handle))) return nullptr; // the destructor closes the display
    return window;
}

} // namespace cindervault::editor
