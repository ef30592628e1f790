// The plug-in's own editor, as every format that can show one embeds it: the
// five controls, the factory presets, and the decay of the current settings.
// One platform-neutral editor draws into a pixel buffer of its own; a thin
// window back end (X11 or Win32) puts it in a child of the host's window. It
// makes no thread for its window: the host's GUI loop drives it (on X11
// through the connection's descriptor and a timer the format's glue
// registers with the host; on Win32 through the window's own messages and
// timer). Every call below, and every call it makes back, is on that thread.
#pragma once

#include <cstdint>
#include <memory>

namespace cindervault::editor
{

// What the editor asks of the format it is shown in.
class EditorHost
{
public:
    // The value the plug-in holds now: the editor follows host changes
    // (automation, a preset or state the host loads) on its timer.
    virtual float parameterValue(int index) = 0;
    // One gesture: begin, one or more values, end (VST 3 begin/perform/
    // endEdit, CLAP gesture and value events, LV2 touch and port writes).
    virtual void beginEdit(int index) = 0;
    virtual void performEdit(int index, float value) = 0;
    virtual void endEdit(int index) = 0;
    // The musician chose a factory preset (an index into the core's presets):
    // applied as the user's edit, as the format does it.
    virtual void choosePreset(int preset) = 0;

protected:
    ~EditorHost() = default;
};

// How the format shows a value.
enum class ValueText
{
    sixDecimalsTruncated, // "0.699999"
    threeDecimalsRounded  // "0.700"
};

// The host's window the editor becomes a child of.
struct NativeParent
{
    enum class System
    {
        x11,  // an X11 Window id
        win32 // an HWND
    };
    System system;
    std::uintptr_t handle;
};

class Editor
{
public:
    // The size at scale 1, in pixels.
    static constexpr int baseWidth = 600;
    static constexpr int baseHeight = 320;
    // The period the glue asks its host's timer for.
    static constexpr int timerMilliseconds = 30;

    // Cheap: no window, no connection, no thread until open().
    Editor(EditorHost& host, ValueText rule, double sampleRate);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Whether this build can embed in such a window.
    static bool supports(NativeParent::System system);

    // 1 to 4; the size follows. Before or after open().
    void setScale(double scale);
    double scale() const;
    // The window's size in physical pixels at the current scale.
    void size(std::uint32_t& width, std::uint32_t& height) const;

    void setSampleRate(double sampleRate);

    // Makes the child window (shown). False, with nothing left behind, when
    // there is no display or the parent is not a usable window.
    bool open(const NativeParent& parent);
    void close(); // also done by the destructor
    bool isOpen() const;
    std::uintptr_t window() const; // the child window (X11 id or HWND), 0 when closed
    void show();
    void hide();

    // X11: the connection's descriptor for the host's loop to watch for
    // reading (-1 on Win32 or when closed), and the call for when it is
    // readable. The timer call follows the host's values and the decay
    // worker, and repaints only what changed.
    int eventDescriptor() const;
    void onEvents();
    void onTimer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace cindervault::editor
