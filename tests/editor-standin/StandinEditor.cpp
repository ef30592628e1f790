// The stand-in editor: five horizontal bars (drag to set, wheel steps), nine
// preset buttons below them, a highlight under the pointer. Geometry at scale
// 1: bar i spans x 20..380, y 20 + 40 i .. 50 + 40 i; preset j spans x
// 20 + 62 j .. 78 + 62 j, y 240..270.
#include "editor/Editor.h"

#include "plugin/parameters.h"
#include "plugin/presets.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#if !defined(_WIN32)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace cindervault::editor
{

// Draws the bars and presets into a pixel buffer, shows it in an X11 child window and turns
// pointer events into calls on the EditorHost. open makes a display connection of its own, and a
// non-null display is what marks the editor as open until close resets it. onEvents carries edits
// from the window to the host; onTimer carries changed host values back and then runs onEvents
// too. Both end in paint, which redraws the whole picture from shown and hovered. On Windows open
// returns false, so only scale and size have an effect.
struct Editor::Impl
{
    EditorHost& host;
    ValueText rule;
    double rate;
    double scale = 1.0;
    // The values as drawn. open fills them from the host, then edits and onTimer keep them up to
    // date, so paint never has to ask the host.
    float shown[parameterCount] = {};
    // The bar held by button 1, or -1. While it is set, pointer motion goes to this bar and
    // onTimer leaves its value alone.
    int dragging = -1;
    int hovered = -1;
    bool visible = true;
#if !defined(_WIN32)
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    // Points into pixels without owning that memory, so its data pointer must be cleared before
    // XDestroyImage, which would free it.
    XImage* image = nullptr;
#endif
    std::vector<std::uint32_t> pixels;

    Impl(EditorHost& h, ValueText r, double sr) : host(h), rule(r), rate(sr) {}

    int width() const { return static_cast<int>(std::lround(baseWidth * scale)); }
    int height() const { return static_cast<int>(std::lround(baseHeight * scale)); }
    // Drawing and hit testing both round through here, so their edges agree: at scale 1.5, 20
    // becomes 30 and 380 becomes 570.
    int px(double v) const { return static_cast<int>(std::lround(v * scale)); }

    int barAt(int x, int y) const
    {
        // Upper edges are exclusive and the gaps belong to no bar: at scale 1, y 49 is bar 0, y 50
        // to 59 gives -1 and y 60 is bar 1.
        for (int i = 0; i < parameterCount; ++i)
            if (x >= px(20) && x < px(380) && y >= px(20 + 40 * i) && y < px(50 + 40 * i)) return i;
        return -1;
    }
    int presetAt(int x, int y) const
    {
        for (int j = 0; j < static_cast<int>(factoryPresetCount); ++j)
            if (x >= px(20 + 62 * j) && x < px(78 + 62 * j) && y >= px(240) && y < px(270)) return j;
        return -1;
    }
    float valueAt(int x) const
    {
        // At scale 1, x 200 gives 180 / 360 = 0.5. A drag may run past the ends of the bar, hence
        // the clamp: x 400 gives 1.
        const double v = (x - px(20)) / static_cast<double>(px(380) - px(20));
        return static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
    }

    void fill(int x0, int y0, int x1, int y1, std::uint32_t colour)
    {
        const int w = width();
        const int h = height();
        // Clips to the picture, since the index is not checked otherwise. pixels must already have
        // the size for the current scale, which paint sees to first.
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < h; ++y)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < w; ++x) pixels[static_cast<std::size_t>(y * w + x)] = colour;
    }

    void paint()
    {
        // Resizes to the current scale and clears to the background. The storage may move here,
        // which is why the XImage is rebuilt below on each paint.
        pixels.assign(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()), 0x202830u);
        for (int i = 0; i < parameterCount; ++i)
        {
            const int top = px(20 + 40 * i);
            const int bottom = px(50 + 40 * i);
            fill(px(20), top, px(380), bottom, i == hovered ? 0x505a68u : 0x3a4450u);
            // At scale 1 a value of 0.25 ends at 20 + 90 = 110; a value of 0 gives an empty span
            // and draws nothing.
            const int end = px(20) + static_cast<int>(std::lround(shown[i] * (px(380) - px(20))));
            fill(px(20), top, end, bottom, 0xe08a30u);
        }
        for (int j = 0; j < static_cast<int>(factoryPresetCount); ++j)
            fill(px(20 + 62 * j), px(240), px(78 + 62 * j), px(270), 0x4a6a8au);
#if !defined(_WIN32)
        if (display == nullptr) return;
        if (image != nullptr)
        {
            image->data = nullptr;
            XDestroyImage(image);
        }
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        image = XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))),
                             ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width()),
                             static_cast<unsigned>(height()), 32, 0);
        if (image == nullptr) return;
        XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width()),
                  static_cast<unsigned>(height()));
        XFlush(display);
#endif
    }
};

Editor::Editor(EditorHost& host, ValueText rule, double sampleRate)
    : impl(std::make_unique<Impl>(host, rule, sampleRate))
{
}

Editor::~Editor() { close(); }

bool Editor::supports(NativeParent::System system)
{
#if defined(_WIN32)
    (void)system;
    return false;
#else
    return system == NativeParent::System::x11;
#endif
}

void Editor::setScale(double scale)
{
    // Held within 1 to 4, so 0.5 becomes 1. With no window open the scale is just stored, and open
    // creates the window at that size.
    impl->scale = scale < 1.0 ? 1.0 : (scale > 4.0 ? 4.0 : scale);
#if !defined(_WIN32)
    if (impl->display != nullptr)
    {
        XResizeWindow(impl->display, impl->window, static_cast<unsigned>(impl->width()),
                      static_cast<unsigned>(impl->height()));
        impl->paint();
    }
#endif
}

double Editor::scale() const { return impl->scale; }

void Editor::size(std::uint32_t& width, std::uint32_t& height) const
{
    width = static_cast<std::uint32_t>(impl->width());
    height = static_cast<std::uint32_t>(impl->height());
}

void Editor::setSampleRate(double sampleRate) { impl->rate = sampleRate; }

#if !defined(_WIN32)
namespace
{
bool badWindowSeen = false;
// Stands in for Xlib's default handler, which would end the process on a bad window. Xlib passes
// no user pointer, so the result goes through a file-level flag.
int noteError(Display*, XErrorEvent*)
{
    badWindowSeen = true;
    return 0;
}
} // namespace
#endif

bool Editor::open(const NativeParent& parent)
{
#if defined(_WIN32)
    (void)parent;
    return false;
#else
    if (impl->display != nullptr || parent.system != NativeParent::System::x11 || parent.handle == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    badWindowSeen = false;
    XErrorHandler previous = XSetErrorHandler(noteError);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, static_cast<Window>(parent.handle), &attributes);
    // Waits for the server's replies, so that an error arrives while noteError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (status == 0 || badWindowSeen)
    {
        // impl has not been touched yet, so a failed open leaves the editor closed and it can be
        // tried again.
        XCloseDisplay(display);
        return false;
    }
    impl->display = display;
    impl->window =
        XCreateSimpleWindow(display, static_cast<Window>(parent.handle), 0, 0, static_cast<unsigned>(impl->width()),
                            static_cast<unsigned>(impl->height()), 0, 0, 0);
    XSelectInput(display, impl->window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask);
    impl->gc = XCreateGC(display, impl->window, 0, nullptr);
    // Must come before the first paint, which draws from shown.
    for (int i = 0; i < parameterCount; ++i) impl->shown[i] = impl->host.parameterValue(i);
    XMapWindow(display, impl->window);
    impl->paint();
    return true;
#endif
}

void Editor::close()
{
#if !defined(_WIN32)
    if (impl->display == nullptr) return;
    if (impl->image != nullptr)
    {
        impl->image->data = nullptr;
        XDestroyImage(impl->image);
        impl->image = nullptr;
    }
    // The host may have destroyed its window, and ours with it, already.
    XSync(impl->display, False);
    XErrorHandler previous = XSetErrorHandler(noteError);
    XFreeGC(impl->display, impl->gc);
    XDestroyWindow(impl->display, impl->window);
    // Brings in errors from the two requests above before the previous handler is put back.
    XSync(impl->display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(impl->display);
    impl->display = nullptr;
    impl->window = 0;
#endif
}

bool Editor::isOpen() const
{
#if defined(_WIN32)
    return false;
#else
    return impl->display != nullptr;
#endif
}

std::uintptr_t Editor::window() const
{
#if defined(_WIN32)
    return 0;
#else
    return impl->window;
#endif
}

void Editor::show()
{
#if !defined(_WIN32)
    if (impl->display == nullptr) return;
    XMapWindow(impl->display, impl->window);
    XFlush(impl->display);
#endif
}

void Editor::hide()
{
#if !defined(_WIN32)
    if (impl->display == nullptr) return;
    XUnmapWindow(impl->display, impl->window);
    XFlush(impl->display);
#endif
}

int Editor::eventDescriptor() const
{
#if defined(_WIN32)
    return -1;
#else
    return impl->display != nullptr ? ConnectionNumber(impl->display) : -1;
#endif
}

void Editor::onEvents()
{
#if !defined(_WIN32)
    Impl& e = *impl;
    if (e.display == nullptr) return;
    bool repaint = false;
    // XNextEvent blocks on an empty queue, so XPending is asked first. The whole queue is drained
    // before a single repaint: ten motions in a drag make ten performEdit calls but one paint.
    while (XPending(e.display) > 0)
    {
        XEvent event;
        XNextEvent(e.display, &event);
        switch (event.type)
        {
        case Expose:
            repaint = true;
            break;
        case ButtonPress:
        {
            const int x = event.xbutton.x;
            const int y = event.xbutton.y;
            const int bar = e.barAt(x, y);
            if (event.xbutton.button == Button1)
            {
                if (bar >= 0)
                {
                    e.dragging = bar;
                    // Opens an edit that stays open until button 1 is released. A press at x 200
                    // and a release, at scale 1, give begin, perform 0.5, end.
                    e.host.beginEdit(bar);
                    e.shown[bar] = e.valueAt(x);
                    e.host.performEdit(bar, e.shown[bar]);
                    repaint = true;
                }
                else if (const int preset = e.presetAt(x, y); preset >= 0)
                    e.host.choosePreset(preset);
            }
            else if ((event.xbutton.button == Button4 || event.xbutton.button == Button5) && bar >= 0)
            {
                // X reports wheel steps as buttons 4 and 5. Each step is a complete edit of its
                // own, clamped at the ends: 0.995 goes up to 1.
                const float step = event.xbutton.button == Button4 ? 0.01f : -0.01f;
                float value = e.shown[bar] + step;
                value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
                e.host.beginEdit(bar);
                e.host.performEdit(bar, value);
                e.host.endEdit(bar);
                e.shown[bar] = value;
                repaint = true;
            }
            break;
        }
        case MotionNotify:
            // Only x counts during a drag, so the pointer may leave the bar vertically without
            // losing it; the highlight stays put meanwhile.
            if (e.dragging >= 0)
            {
                e.shown[e.dragging] = e.valueAt(event.xmotion.x);
                e.host.performEdit(e.dragging, e.shown[e.dragging]);
                repaint = true;
            }
            else if (const int bar = e.barAt(event.xmotion.x, event.xmotion.y); bar != e.hovered)
            {
                e.hovered = bar;
                repaint = true;
            }
            break;
        case ButtonRelease:
            // A release after a preset click has no open edit to end, so it is ignored.
            if (event.xbutton.button == Button1 && e.dragging >= 0)
            {
                e.host.endEdit(e.dragging);
                e.dragging = -1;
            }
            break;
        case LeaveNotify:
            if (e.hovered >= 0)
            {
                e.hovered = -1;
                repaint = true;
            }
            break;
        default:
            break;
        }
    }
    if (repaint) e.paint();
#endif
}

// Polls the host for values that changed without an edit here. This is also how the bars follow a
// chosen preset, since the click itself leaves shown alone.
void Editor::onTimer()
{
    Impl& e = *impl;
    if (!isOpen()) return;
    bool changed = false;
    for (int i = 0; i < parameterCount; ++i)
    {
        // The pointer sets this bar for now; a value polled from the host must not pull it away
        // mid-drag.
        if (i == e.dragging) continue;
        const float value = e.host.parameterValue(i);
        if (value != e.shown[i])
        {
            e.shown[i] = value;
            changed = true;
        }
    }
    if (changed) e.paint();
    onEvents();
}

} // namespace cindervault::editor
