// A window back end: the child window of the host's window that shows an
// EditorView's canvas and feeds it the pointer. One implementation per
// system (X11Window.cpp, Win32Window.cpp); the build compiles the one for
// its target.
#pragma once

#include "editor/Editor.h"

#include <cstdint>
#include <memory>

namespace cindervault::editor
{

class EditorView;

class NativeWindow
{
public:
    virtual ~NativeWindow() = default;
    virtual std::uintptr_t handle() const = 0;
    virtual int eventDescriptor() const = 0; // -1 where the system has none
    virtual void processEvents() = 0;
    // The view's canvas changed (its size too, perhaps): show it.
    virtual void present() = 0;
    virtual void setVisible(bool visible) = 0;
};

bool nativeWindowSupports(NativeParent::System system);

// Null, with nothing left behind, where the window cannot be made.
std::unique_ptr<NativeWindow> openNativeWindow(const NativeParent& parent, EditorView& view);

} // namespace cindervault::editor
