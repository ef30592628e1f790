// Where the editor's controls are, in its window's physical pixels, for the
// tests that drive it through a host with the pointer: the layout's own
// boxes, so that a test follows the layout. A test including this reaches
// into the editor (cindervault_reach_internals) and links it.
#pragma once

#include "editor/EditorView.h"
#include "plugin/parameters.h"
#include "tests/support/xSession.h"

#include <cmath>
#include <functional>
#include <string>

namespace cindervault::testsupport
{

struct Point
{
    int x;
    int y;
};

inline Point centreOf(const editor::Box& box, double scale)
{
    return {static_cast<int>(std::lround((box.x0 + box.x1) / 2.0 * scale)),
            static_cast<int>(std::lround((box.y0 + box.y1) / 2.0 * scale))};
}

inline Point controlCentre(int index, double scale = 1.0)
{
    return centreOf(editor::EditorView::controlBox(index), scale);
}
inline Point presetButton(double scale = 1.0) { return centreOf(editor::EditorView::presetButtonBox(), scale); }
inline Point presetMenuRow(int preset, double scale = 1.0)
{
    return centreOf(editor::EditorView::presetMenuRowBox(preset), scale);
}

// A control's box as ImageMagick's crop geometry, at scale 1.
inline std::string controlCrop(int index)
{
    const editor::Box box = editor::EditorView::controlBox(index);
    return std::to_string(static_cast<int>(box.x1 - box.x0)) + "x" + std::to_string(static_cast<int>(box.y1 - box.y0)) +
           "+" + std::to_string(static_cast<int>(box.x0)) + "+" + std::to_string(static_cast<int>(box.y0));
}

// The value a vertical drag of `pixels` upwards adds at scale 1.
inline double dragChange(int pixels) { return pixels / editor::EditorView::dragUnitsForRange; }

// The drag the host tests make: a control pulled down by this many pixels
// from its centre, with the pointer through xdotool; the value it gives from
// the control's default.
constexpr int dragPixels = 60;
inline bool dragControl(int index, const std::function<void()>& between)
{
    const Point from = controlCentre(index);
    return pointerDrag(from.x, from.y, from.x, from.y + dragPixels, between);
}
inline float draggedFromDefault(int index)
{
    const double value = static_cast<double>(parameterInfo[index].defaultValue) - dragChange(dragPixels);
    return static_cast<float>(value < 0.0 ? 0.0 : value);
}

// Opens the preset menu and chooses a row.
inline bool choosePresetWithThePointer(int preset, const std::function<void()>& between)
{
    const Point button = presetButton();
    const Point row = presetMenuRow(preset);
    return pointerClick(button.x, button.y, between) && pointerClick(row.x, row.y, between);
}

} // namespace cindervault::testsupport
