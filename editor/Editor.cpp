/*
 * Joins the view, which holds the state and paints it, to a native window that may or may not
 * exist. The view lives as long as the editor, so scale, size and sample rate work while closed;
 * window calls then do nothing or return 0 or -1. Events and timer calls run input first, then
 * paint, then present if paint reports a change.
 */
#include "editor/Editor.h"

#include "editor/EditorView.h"
#include "editor/NativeWindow.h"

namespace cindervault::editor
{

struct Editor::Impl
{
    Impl(EditorHost& host, ValueText rule, double sampleRate) : view(host, rule, sampleRate) {}
    EditorView view;
    // Null while closed. Declared after the view, which it is opened with, so it is destroyed
    // first.
    std::unique_ptr<NativeWindow> window;
};

Editor::Editor(EditorHost& host, ValueText rule, double sampleRate)
    : impl(std::make_unique<Impl>(host, rule, sampleRate))
{
}

Editor::~Editor() { close(); }

bool Editor::supports(NativeParent::System system) { return nativeWindowSupports(system); }

void Editor::setScale(double scale)
{
    impl->view.setScale(scale);
    if (impl->window)
    {
        // Presents whatever paint returns, unlike the event and timer calls.
        impl->view.paint();
        impl->window->present();
    }
}

double Editor::scale() const { return impl->view.scale(); }

void Editor::size(std::uint32_t& width, std::uint32_t& height) const
{
    width = static_cast<std::uint32_t>(impl->view.width());
    height = static_cast<std::uint32_t>(impl->view.height());
}

void Editor::setSampleRate(double sampleRate) { impl->view.setSampleRate(sampleRate); }

bool Editor::open(const NativeParent& parent)
{
    // A failed open therefore also leaves any earlier window closed.
    close();
    if (!nativeWindowSupports(parent.system) || parent.handle == 0) return false;
    // Ticks and paints first, so the window opens on a finished picture.
    impl->view.tick();
    impl->view.paint();
    impl->window = openNativeWindow(parent, impl->view);
    return impl->window != nullptr;
}

void Editor::close() { impl->window.reset(); }

bool Editor::isOpen() const { return impl->window != nullptr; }

std::uintptr_t Editor::window() const { return impl->window ? impl->window->handle() : 0; }

void Editor::show()
{
    if (impl->window) impl->window->setVisible(true);
}

void Editor::hide()
{
    if (impl->window) impl->window->setVisible(false);
}

int Editor::eventDescriptor() const { return impl->window ? impl->window->eventDescriptor() : -1; }

void Editor::onEvents()
{
    if (!impl->window) return;
    impl->window->processEvents();
    if (impl->view.paint()) impl->window->present();
}

void Editor::onTimer()
{
    impl->view.tick();
    if (!impl->window) return;
    impl->window->processEvents();
    if (impl->view.paint()) impl->window->present();
}

} // namespace cindervault::editor
