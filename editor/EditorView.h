// The platform-neutral editor: the layout, the controls, the preset menu and
// the decay panel, drawn into a pixel buffer of its own; pointer events in,
// edits out through EditorHost. A window back end feeds it events in physical
// pixels and blits its canvas; the glue calls tick() on its timer.
#pragma once

#include "analysis/DecayWorker.h"
#include "editor/Canvas.h"
#include "editor/Editor.h"
#include "editor/Font.h"
#include "plugin/presets.h"

#include <cmath>
#include <cstdint>

namespace cindervault::editor
{

using analysis::DecaySummary;
using analysis::DecayWorker;

enum Modifier : unsigned
{
    modifierNone = 0,
    modifierShift = 1, // fine adjustment
    modifierControl = 2
};

// What a control's rectangle, the preset button or a menu row is, in units of
// the layout at scale 1.
struct Box
{
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class EditorView
{
public:
    // Units of the layout a drag moves a value from 0 to 1, and with Shift.
    static constexpr double dragUnitsForRange = 200.0;
    static constexpr double fineDragUnitsForRange = 2000.0;
    // One wheel notch, and with Shift.
    static constexpr float wheelStep = 0.01f;
    static constexpr float fineWheelStep = 0.001f;
    // Two presses on one control within this time make a double-click.
    static constexpr std::uint32_t doubleClickMilliseconds = 400;

    EditorView(EditorHost& host, ValueText rule, double sampleRate);

    void setScale(double scale);
    double scale() const { return scaleFactor; }
    // The size in physical pixels at the current scale.
    int width() const { return static_cast<int>(std::lround(Editor::baseWidth * scaleFactor)); }
    int height() const { return static_cast<int>(std::lround(Editor::baseHeight * scaleFactor)); }
    void setSampleRate(double sampleRate);

    // Positions in physical pixels; the time of a press (milliseconds, any
    // origin, wrapping) tells a double-click.
    void pointerDown(double x, double y, unsigned modifiers, std::uint32_t timeMilliseconds);
    void pointerMove(double x, double y, unsigned modifiers);
    void pointerUp(double x, double y, unsigned modifiers);
    void pointerLeave();
    // Notches of the wheel: positive away from the user (up).
    void wheel(double x, double y, double notches, unsigned modifiers);

    // Follows the host's values and the decay worker; marks what changed.
    void tick();
    // Repaints the canvas if anything shown changed since the last paint;
    // true if it did.
    bool paint();
    bool needsPaint() const { return dirty; }
    // The next paint() draws everything again.
    void invalidate() { dirty = true; }
    const Canvas& pixels() const { return canvas; }
    std::uint64_t paintCount() const { return paints; }

    // For the glue and the tests: what is shown.
    float shownValue(int index) const { return shown[index]; }
    int currentPreset() const { return preset; }
    bool presetModified() const;
    bool presetMenuOpen() const { return menuOpen; }
    int hoveredControl() const { return hovered; }
    // A decay is being measured for what is shown (the panel shows the last one, dimmed).
    bool decayIsPending() const { return decayPending; }

    // The layout, at scale 1.
    static Box controlBox(int index);
    static Box presetButtonBox();
    static Box presetMenuRowBox(int preset);

private:
    void drawHeader();
    void drawControl(int index);
    void drawDecayPanel();
    void drawPresetMenu();
    void setHovered(int control, bool overPresetButton, int menuRow);
    void sendGestureValue(int index, float value);
    void followPresets();
    int controlAt(double ux, double uy) const;
    int menuRowAt(double ux, double uy) const;

    EditorHost& host;
    ValueText rule;
    double rate;
    double scaleFactor = 1.0;
    Canvas canvas;
    Font font;

    float shown[parameterCount];
    int preset = 0;
    bool menuOpen = false;
    int hovered = -1;
    bool hoveredPresetButton = false;
    int hoveredMenuRow = -1;

    int dragging = -1;
    double dragAnchorY = 0.0; // units
    float dragAnchorValue = 0.0f;
    unsigned dragModifiers = 0;
    float lastSent = 0.0f;
    int lastPressControl = -1;
    std::uint32_t lastPressTime = 0;
    bool pressWasDoubleClick = false;

    DecayWorker worker;
    DecaySummary decay{};
    bool haveDecay = false;
    bool decayPending = false;
    float requested[parameterCount];
    double requestedRate = 0.0;

    bool dirty = true;
    std::uint64_t paints = 0;
};

} // namespace cindervault::editor
