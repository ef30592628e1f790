/*
 * Turns pointer, wheel and timer calls into parameter edits for the host and paints the result
 * into a canvas. Events come in physical pixels and are divided by scaleFactor before hit-testing;
 * drawing multiplies the same layout units by it. Input handlers and tick() change the state and
 * raise dirty, and paint() redraws the whole canvas only when dirty is set. The array shown links
 * the parts: gestures write it, tick() refreshes it from the host, and the knobs, the preset name
 * and the decay requests follow it. A drag opens its edit in pointerDown() and closes it only in
 * pointerUp(), so each press needs its release delivered.
 */
#include "editor/EditorView.h"

#include "plugin/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace cindervault::editor
{

namespace
{

// The palette: embers on slate.
constexpr Colour background{22, 24, 29};
constexpr Colour card{31, 35, 42};
constexpr Colour cardHover{39, 44, 53};
constexpr Colour track{54, 60, 71};
constexpr Colour accent{255, 138, 61};
constexpr Colour accentDim{255, 138, 61, 70};
constexpr Colour textBright{232, 234, 238};
constexpr Colour textDim{139, 147, 161};
constexpr Colour grid{48, 54, 64};
constexpr Colour knobFace{44, 49, 59};

constexpr double pi = 3.14159265358979323846;
// The knob's sweep: from lower left, clockwise over the top, to lower right.
constexpr double knobFrom = pi * 0.75;
// Kept above 2 pi instead of wrapped to 0.25 pi, so that the angle grows steadily over 270
// degrees. A value of 0.5 gives 1.5 pi, which points straight up because y grows downwards.
constexpr double knobTo = pi * 2.25;

constexpr double controlsTop = 52.0;
constexpr double controlsBottom = 182.0;
constexpr double marginX = 12.0;
// The layout width is the literal 600 here and again in drawDecayPanel(), so a change of width has
// to touch both.
constexpr double cellWidth = (600.0 - 2.0 * marginX) / parameterCount;
constexpr double menuRowHeight = 24.0;
// The rates a decay is measured at.
constexpr double minimumSampleRate = 8000.0;
// Both ends are included. Outside them tick() sends no request and the panel leaves the rate out
// of its heading.
constexpr double maximumSampleRate = 768000.0;

// Equal to the bit: -0 is not 0, and a NaN is itself.
bool sameBits(float a, float b)
{
    // Copying the bytes reads the bits without breaking the aliasing rules. With == a NaN would
    // differ from itself, and tick() would see a change on every call.
    std::uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Into 0..1 for drawing and as a drag's start; not a number counts as 0.
float clampUnit(float v)
{
    // Tested first, since both comparisons below are false for a NaN and would let it through.
    if (std::isnan(v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A number with a fixed count of decimals, independent of the C locale.
std::string fixed(double value, int decimals)
{
    // The limit also keeps the scaled number inside a long long: with six decimals 1e12 becomes
    // 1e18, which still fits.
    if (!std::isfinite(value) || std::fabs(value) > 1e12) return "\xE2\x80\x93";
    double scaleUp = 1.0;
    for (int i = 0; i < decimals; ++i) scaleUp *= 10.0;
    // Rounding happens before the split, so a carry reaches the whole part: 1.996 with two
    // decimals becomes 200 units and reads 2.00. A tiny negative such as -0.001 rounds to 0 units
    // and loses its sign.
    const long long units = std::llround(std::fabs(value) * scaleUp);
    const long long whole = units / static_cast<long long>(scaleUp);
    std::string text = (value < 0.0 && units != 0 ? "-" : "") + std::to_string(whole);
    if (decimals > 0)
    {
        std::string fraction = std::to_string(units % static_cast<long long>(scaleUp));
        // Restores leading zeros lost in the conversion: 1.05 is 105 units, the remainder 5
        // becomes 05. The remainder has at most as many digits as there are decimals, so the count
        // cannot go below zero.
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += "." + fraction;
    }
    return text;
}

// Seconds as the panel shows them: three figures.
std::string seconds(double s)
{
    if (s < 10.0) return fixed(s, 2) + " s";
    return fixed(s, 1) + " s";
}

// A round length for the time axis that holds `span` seconds.
double niceSpan(double span)
{
    // The steps must stay in ascending order, as the first one that fits is taken: 2.3 gives 3.
    // Beyond 60 the span goes up to whole minutes, so 61 gives 120.
    const double steps[] = {0.25, 0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 15.0, 20.0, 30.0, 60.0};
    for (double step : steps)
        if (span <= step) return step;
    return std::ceil(span / 60.0) * 60.0;
}

std::string bandLabel(double centreHz)
{
    // From 1000 Hz up the label is in whole thousands, so 2000 reads 2k while 125 stays 125.
    if (centreHz >= 1000.0) return std::to_string(std::lround(centreHz / 1000.0)) + "k";
    return std::to_string(std::lround(centreHz));
}

} // namespace

EditorView::EditorView(EditorHost& editorHost, ValueText valueRule, double sampleRate)
    : host(editorHost), rule(valueRule), rate(sampleRate)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        shown[i] = host.parameterValue(i);
        // Although requested starts equal to shown, the first tick() with a usable rate still asks
        // for a decay, because requestedRate starts at 0.
        requested[i] = shown[i];
    }
    followPresets();
}

void EditorView::setScale(double newScale)
{
    // std::clamp would hand a NaN straight back, and every later division by the scale would carry
    // it on. Anything not finite therefore becomes 1, while 6 becomes 4. The canvas itself is
    // resized in the next paint().
    const double s = std::isfinite(newScale) ? std::clamp(newScale, 1.0, 4.0) : 1.0;
    if (s == scaleFactor) return;
    scaleFactor = s;
    dirty = true;
}

void EditorView::setSampleRate(double sampleRate)
{
    if (sampleRate == rate) return;
    // Only stored here; the next tick() finds it different from requestedRate and asks for a new
    // measurement.
    rate = sampleRate;
    dirty = true;
}

Box EditorView::controlBox(int index)
{
    const double x0 = marginX + cellWidth * index;
    // The inset of 3 units on each side leaves a gap of 6 between neighbours that belongs to no
    // control.
    return {x0 + 3.0, controlsTop, x0 + cellWidth - 3.0, controlsBottom};
}

Box EditorView::presetButtonBox() { return {300.0, 9.0, 588.0, 37.0}; }

Box EditorView::presetMenuRowBox(int row)
{
    const Box button = presetButtonBox();
    // The first 4 is the gap below the button, the second the padding inside the menu's frame. Row
    // 0 runs from 45 to 69 and row 1 starts at 69; Box::contains leaves out the lower edge, so a
    // shared border belongs to one row only.
    const double top = button.y1 + 4.0 + 4.0 + row * menuRowHeight;
    return {button.x0 + 4.0, top, button.x1 - 4.0, top + menuRowHeight};
}

int EditorView::controlAt(double ux, double uy) const
{
    for (int i = 0; i < parameterCount; ++i)
        if (controlBox(i).contains(ux, uy)) return i;
    return -1;
}

int EditorView::menuRowAt(double ux, double uy) const
{
    if (!menuOpen) return -1;
    for (int i = 0; i < static_cast<int>(factoryPresetCount); ++i)
        if (presetMenuRowBox(i).contains(ux, uy)) return i;
    return -1;
}

bool EditorView::presetModified() const
{
    // No preset at all counts as modified, which makes followPresets() search for a match.
    const FactoryPreset* p = factoryPresetAt(static_cast<std::size_t>(preset));
    for (int i = 0; i < parameterCount; ++i)
        if (p == nullptr || !sameBits(p->values[i], shown[i])) return true;
    return false;
}

// The preset shown is the one last chosen while the values are its own; values
// that are exactly another preset's (a program the host changed) name that one.
void EditorView::followPresets()
{
    // The current preset is tested first, so if two presets held the same values the chosen one
    // would keep its name. Otherwise the lowest matching index wins, and with no match the old
    // name stays and is shown as modified.
    if (!presetModified()) return;
    for (std::size_t p = 0; p < factoryPresetCount; ++p)
    {
        bool same = true;
        for (int i = 0; i < parameterCount; ++i) same = same && sameBits(factoryPresets[p].values[i], shown[i]);
        if (same)
        {
            preset = static_cast<int>(p);
            return;
        }
    }
}

void EditorView::setHovered(int control, bool overPresetButton, int menuRow)
{
    // Pointer moves that stay on the same target end here, so they cause no repaint.
    if (control == hovered && overPresetButton == hoveredPresetButton && menuRow == hoveredMenuRow) return;
    hovered = control;
    hoveredPresetButton = overPresetButton;
    hoveredMenuRow = menuRow;
    dirty = true;
}

void EditorView::sendGestureValue(int index, float value)
{
    // Call this only between beginEdit and endEdit, with lastSent already set for this gesture.
    // Repeats are dropped: a drag pushed beyond the top sends 1.0 once, however far the pointer
    // goes on.
    if (sameBits(value, lastSent)) return;
    lastSent = value;
    host.performEdit(index, value);
    shown[index] = value;
    dirty = true;
}

void EditorView::pointerDown(double x, double y, unsigned modifiers, std::uint32_t timeMilliseconds)
{
    // Into layout units: at scale 2 the pixel 600 is unit 300.
    const double ux = x / scaleFactor;
    const double uy = y / scaleFactor;
    if (dragging >= 0) return; // a second button while dragging
    if (menuOpen)
    {
        // Has to be asked before menuOpen is cleared, since menuRowAt() finds no rows in a closed
        // menu.
        const int row = menuRowAt(ux, uy);
        // Any press closes the menu and is used up by it, so a control lying under the list is not
        // grabbed. A press on the preset button just closes it.
        menuOpen = false;
        dirty = true;
        if (row >= 0)
        {
            // Only the choice is recorded here. The values in shown are left alone until tick()
            // reads them back from the host.
            preset = row;
            host.choosePreset(row);
        }
        // Forgetting the last press keeps one made before the menu was used from pairing with one
        // made after it.
        lastPressControl = -1;
        setHovered(-1, presetButtonBox().contains(ux, uy), -1);
        return;
    }
    if (presetButtonBox().contains(ux, uy))
    {
        menuOpen = true;
        dirty = true;
        lastPressControl = -1;
        setHovered(-1, true, menuRowAt(ux, uy));
        return;
    }
    const int control = controlAt(ux, uy);
    if (control < 0)
    {
        lastPressControl = -1;
        return;
    }
    // The unsigned subtraction survives a wrap of the clock: a press at 4294967200 followed by one
    // at 100 is 196 ms apart and still counts.
    const bool doubleClick = control == lastPressControl && timeMilliseconds - lastPressTime <= doubleClickMilliseconds;
    // Cleared after a double-click, so a quick third press starts a new pair instead of resetting
    // the value again.
    lastPressControl = doubleClick ? -1 : control;
    lastPressTime = timeMilliseconds;
    pressWasDoubleClick = doubleClick;
    host.beginEdit(control);
    // Starting from the shown value means that a press without movement sends no value, and
    // neither does a double-click on a control already at its default. The host still gets the
    // begin and the end.
    lastSent = shown[control];
    if (doubleClick)
    {
        sendGestureValue(control, parameterInfo[control].defaultValue);
        host.endEdit(control);
        // The gesture is already closed and dragging stays at -1, so the release that follows is
        // ignored by pointerUp().
        return;
    }
    dragging = control;
    dragAnchorY = uy;
    dragAnchorValue = clampUnit(shown[control]);
    // Only Shift is kept, so pressing Control during a drag does not start a new leg.
    dragModifiers = modifiers & modifierShift;
}

void EditorView::pointerMove(double x, double y, unsigned modifiers)
{
    const double ux = x / scaleFactor;
    const double uy = y / scaleFactor;
    if (dragging >= 0)
    {
        // Pressing or letting go of Shift mid-drag starts a new leg from here,
        // so that the value does not jump.
        const unsigned fine = modifiers & modifierShift;
        if (fine != dragModifiers)
        {
            dragModifiers = fine;
            dragAnchorY = uy;
            dragAnchorValue = clampUnit(shown[dragging]);
            return;
        }
        const double range = fine != 0 ? fineDragUnitsForRange : dragUnitsForRange;
        // Measured from the anchor and not from the previous event, so rounding does not pile up.
        // From 0.5, moving up 40 units gives 0.7, or 0.52 with Shift. The anchor stays put at the
        // limits: from 0.9, going 60 units up stops at 1.0, and the pointer must come back 40
        // units before the value falls.
        const double moved = (dragAnchorY - uy) / range;
        const float value = clampUnit(static_cast<float>(static_cast<double>(dragAnchorValue) + moved));
        sendGestureValue(dragging, value);
        return;
    }
    // The open list hangs over the controls, so none of them lights up beneath it.
    setHovered(menuOpen ? -1 : controlAt(ux, uy), presetButtonBox().contains(ux, uy), menuRowAt(ux, uy));
}

void EditorView::pointerUp(double x, double y, unsigned modifiers)
{
    if (dragging < 0) return;
    // Applies the release position as the last value of the gesture. It must run while dragging is
    // still set and before endEdit.
    pointerMove(x, y, modifiers);
    host.endEdit(dragging);
    // From here on tick() follows the host again for this control.
    dragging = -1;
    dirty = true;
    const double ux = x / scaleFactor;
    const double uy = y / scaleFactor;
    // Hovering was frozen during the drag and the pointer may have ended elsewhere. No menu row
    // can be hovered, because a press with the menu open never starts a drag.
    setHovered(controlAt(ux, uy), presetButtonBox().contains(ux, uy), -1);
}

void EditorView::pointerLeave()
{
    if (dragging >= 0) return; // the drag goes on outside the window
    setHovered(-1, false, -1);
}

void EditorView::wheel(double x, double y, double notches, unsigned modifiers)
{
    // Ignoring the wheel during a drag keeps a second beginEdit from falling inside the open one.
    if (dragging >= 0 || menuOpen || !std::isfinite(notches) || notches == 0.0) return;
    const int control = controlAt(x / scaleFactor, y / scaleFactor);
    if (control < 0) return;
    const float step = (modifiers & modifierShift) != 0 ? fineWheelStep : wheelStep;
    // The inner clamp gives a usable start when the host's value is out of range or a NaN. Parts
    // of a notch count in proportion: half a notch moves 0.005.
    const float value = clampUnit(clampUnit(shown[control]) + static_cast<float>(notches) * step);
    host.beginEdit(control);
    // At a limit the new value equals this one, so the host sees an empty gesture without a value.
    lastSent = shown[control];
    sendGestureValue(control, value);
    host.endEdit(control);
}

void EditorView::tick()
{
    bool changed = false;
    for (int i = 0; i < parameterCount; ++i)
    {
        // Values a drag sends are shown as sent, whatever the host echoes meanwhile.
        if (i == dragging) continue;
        const float value = host.parameterValue(i);
        if (!sameBits(value, shown[i]))
        {
            shown[i] = value;
            changed = true;
        }
    }
    if (changed)
    {
        // Runs only for values that came from the host. A gesture writes shown itself, so as long
        // as the host returns what it was sent, the preset keeps its name and is merely marked as
        // modified.
        followPresets();
        dirty = true;
    }
    // The worker is asked once for each new setting (or rate); the newest
    // request wins. A glue that knows no rate yet gets no measurement.
    const bool usableRate = rate >= minimumSampleRate && rate <= maximumSampleRate;
    // An unusable rate is treated as already asked, which holds back the request. Comparing bits
    // keeps a NaN value from being asked for on every tick.
    const bool asked = !usableRate || (requestedRate == rate && std::equal(std::begin(requested), std::end(requested),
                                                                           std::begin(shown), sameBits));
    if (!asked)
    {
        // Remembered before the request goes out, both to stop the next tick() from asking again
        // and to recognise the matching result below.
        std::copy(std::begin(shown), std::end(shown), std::begin(requested));
        requestedRate = rate;
        worker.request(requested, rate);
        if (!decayPending) dirty = true;
        decayPending = true;
    }
    DecaySummary result;
    // An abandoned result is dropped: the panel keeps the previous curve and stays pending.
    if (worker.takeResult(result) && !result.abandoned)
    {
        decay = std::move(result);
        haveDecay = true;
        // A result for an older setting is still displayed, but it remains dimmed until one
        // arrives whose rate and values match the newest request. The test reads decay because
        // result has just been moved from.
        decayPending = !(decay.sampleRate == requestedRate &&
                         std::equal(std::begin(requested), std::end(requested), std::begin(decay.values), sameBits));
        dirty = true;
    }
}

bool EditorView::paint()
{
    if (!dirty) return false;
    dirty = false;
    ++paints;
    // The buffer is made on the first paint: a view that is never shown costs little.
    if (canvas.width != width() || canvas.height != height()) resizeCanvas(canvas, width(), height());
    clearCanvas(canvas, background);
    drawHeader();
    for (int i = 0; i < parameterCount; ++i) drawControl(i);
    drawDecayPanel();
    // Drawn last, as the list overlaps the controls.
    if (menuOpen) drawPresetMenu();
    return true;
}

void EditorView::drawHeader()
{
    const double s = scaleFactor;
    font.draw(canvas, "Cindervault", 18.0 * s, 31.0 * s, 22.0 * s, textBright);
    // The dot and the subtitle are placed from the measured title, so they follow the font's real
    // width at any scale.
    const double titleEnd = 18.0 * s + font.measure("Cindervault", 22.0 * s);
    fillCircle(canvas, titleEnd + 10.0 * s, 24.0 * s, 3.0 * s, accent);
    font.draw(canvas, "reverb", titleEnd + 19.0 * s, 30.0 * s, 14.0 * s, textDim);

    const Box b = presetButtonBox();
    fillRoundedRect(canvas, b.x0 * s, b.y0 * s, b.x1 * s, b.y1 * s, 6.0 * s,
                    hoveredPresetButton || menuOpen ? cardHover : card);
    if (menuOpen) strokeRoundedRect(canvas, b.x0 * s, b.y0 * s, b.x1 * s, b.y1 * s, 6.0 * s, 1.0 * s, accentDim);
    const double baseline = 28.0 * s;
    font.draw(canvas, "Preset", (b.x0 + 12.0) * s, baseline, 12.0 * s, textDim);
    const FactoryPreset* p = factoryPresetAt(static_cast<std::size_t>(preset));
    const std::string name = p != nullptr ? p->name : "";
    const double nameX = (b.x0 + 62.0) * s;
    font.draw(canvas, name, nameX, baseline, 14.0 * s, textBright);
    if (presetModified())
    {
        const double after = nameX + font.measure(name, 14.0 * s) + 8.0 * s;
        font.draw(canvas, "modified", after, baseline, 12.0 * s, accent);
    }
    // A chevron pointing down.
    const double cx = (b.x1 - 16.0) * s;
    const double cy = 23.0 * s;
    strokePolyline(canvas, {{cx - 4.0 * s, cy - 2.0 * s}, {cx, cy + 2.0 * s}, {cx + 4.0 * s, cy - 2.0 * s}}, 1.6 * s,
                   textDim);
}

void EditorView::drawControl(int index)
{
    const double s = scaleFactor;
    const Box b = controlBox(index);
    const bool active = index == dragging;
    const bool lit = active || index == hovered;
    fillRoundedRect(canvas, b.x0 * s, b.y0 * s, b.x1 * s, b.y1 * s, 8.0 * s, lit ? cardHover : card);
    if (active) strokeRoundedRect(canvas, b.x0 * s, b.y0 * s, b.x1 * s, b.y1 * s, 8.0 * s, 1.0 * s, accentDim);

    const double cx = (b.x0 + b.x1) * 0.5 * s;
    const double cy = 98.0 * s;
    const double radius = 27.0 * s;
    const double value = static_cast<double>(clampUnit(shown[index]));
    strokeArc(canvas, cx, cy, radius, 5.0 * s, knobFrom, knobTo, track);
    const double angle = knobFrom + (knobTo - knobFrom) * value;
    // At 0 the arc would have no length, so it is left out and only the track shows.
    if (value > 0.0) strokeArc(canvas, cx, cy, radius, 5.0 * s, knobFrom, angle, accent);
    fillCircle(canvas, cx, cy, 19.0 * s, lit ? Colour{52, 58, 70} : knobFace);
    const Point tip{cx + std::cos(angle) * 14.0 * s, cy + std::sin(angle) * 14.0 * s};
    const Point root{cx + std::cos(angle) * 5.0 * s, cy + std::sin(angle) * 5.0 * s};
    strokeLine(canvas, root, tip, 3.0 * s, textBright);

    font.draw(canvas, parameterInfo[index].name, cx, 150.0 * s, 14.0 * s, textBright, Align::centre);
    // The rule given to the constructor picks the formatter. Both receive the value as it is held
    // in shown, not the clamped one that turns the knob.
    char text[parameterTextSize];
    if (rule == ValueText::sixDecimalsTruncated)
        formatParameterValue(shown[index], text);
    else
        formatRoundedParameterValue(shown[index], text);
    font.draw(canvas, text, cx, 170.0 * s, 13.0 * s, lit ? accent : textDim, Align::centre);
}

void EditorView::drawDecayPanel()
{
    const double s = scaleFactor;
    const Box panel{marginX + 3.0, 190.0, 600.0 - marginX - 3.0, 310.0};
    fillRoundedRect(canvas, panel.x0 * s, panel.y0 * s, panel.x1 * s, panel.y1 * s, 8.0 * s, card);
    font.draw(canvas, "Decay", 27.0 * s, 208.0 * s, 13.0 * s, textBright);
    std::string rateText = "fully wet";
    // A whole number of kilohertz goes without decimals: 48000 reads 48 kHz, while 44100 differs
    // from 44 times 1000 and reads 44.1 kHz.
    if (rate >= minimumSampleRate && rate <= maximumSampleRate)
        rateText += ", " + fixed(rate / 1000.0, rate == std::floor(rate / 1000.0) * 1000.0 ? 0 : 1) + " kHz";
    font.draw(canvas, rateText, 70.0 * s, 208.0 * s, 11.0 * s, textDim);
    if (decayPending) font.draw(canvas, "measuring\xE2\x80\xA6", 334.0 * s, 208.0 * s, 11.0 * s, textDim, Align::right);

    // The energy-decay curve, 0 to -60 dB.
    const Box graph{58.0, 216.0, 334.0, 292.0};
    for (int db = 0; db >= -60; db -= 20)
    {
        // 0 dB lies on the top edge and -60 dB on the bottom one; -20 dB falls a third of the way
        // down, at about 241.3. The curve below uses the same mapping.
        const double y = graph.y0 + (graph.y1 - graph.y0) * (-db / 60.0);
        fillRect(canvas, graph.x0 * s, (y - 0.5) * s, graph.x1 * s, (y + 0.5) * s, grid);
        font.draw(canvas, std::to_string(db), (graph.x0 - 6.0) * s, (y + 4.0) * s, 10.0 * s, textDim, Align::right);
    }
    const Colour curveColour = decayPending ? Colour{150, 110, 85} : accent;
    // Holds until there is a curve, so the empty graph still gets an axis from 0 to 1 s.
    double span = 1.0;
    if (haveDecay && !decay.curveDb.empty() && decay.curveStepSeconds > 0.0)
    {
        // The axis ends near the first point at or below -60 dB. A curve that never gets there, or
        // one flagged as longer than the analysis, uses the whole analysed time.
        double reach = decay.analysedSeconds;
        if (!decay.longerThanAnalysed)
            for (std::size_t i = 0; i < decay.curveDb.size(); ++i)
                if (decay.curveDb[i] <= -60.0f)
                {
                    reach = static_cast<double>(i) * decay.curveStepSeconds;
                    break;
                }
        span = niceSpan(std::max(reach, 0.05));
        std::vector<Point> line;
        // About one point per pixel of the graph.
        const double pointsInSpan = span / decay.curveStepSeconds;
        // With a span of 3 s, a step of 1 ms and scale 1, 3000 points over 276 pixels give a
        // stride of 10. It must be at least 1, or the loop below would not advance.
        const auto stride =
            static_cast<std::size_t>(std::max(1.0, std::floor(pointsInSpan / ((graph.x1 - graph.x0) * s))));
        // Down to -60 dB: the point that crosses it is drawn on the floor.
        for (std::size_t i = 0; i < decay.curveDb.size(); i += stride)
        {
            const double t = static_cast<double>(i) * decay.curveStepSeconds;
            if (t > span) break;
            // 0 to -60 dB; silence (minus infinity) or a point that is not a number on the floor.
            const double raw = static_cast<double>(decay.curveDb[i]);
            const double db = raw > -60.0 ? std::min(raw, 0.0) : -60.0;
            line.push_back({(graph.x0 + (graph.x1 - graph.x0) * (t / span)) * s,
                            (graph.y0 + (graph.y1 - graph.y0) * (-db / 60.0)) * s});
            if (db <= -60.0) break;
        }
        // Filled before the line is stroked, so the curve stays crisp on top of its tint.
        fillBelow(canvas, line, graph.y1 * s, Colour{curveColour.r, curveColour.g, curveColour.b, 40});
        strokePolyline(canvas, line, 1.8 * s, curveColour);
    }
    for (int i = 0; i <= 2; ++i)
    {
        const double t = span * i / 2.0;
        // The two decimals guarantee a point that stops the stripping of zeros: 10.00 becomes 10
        // and not 1, and 0.00 becomes 0.
        std::string label = fixed(t, 2);
        while (label.back() == '0') label.pop_back();
        if (label.back() == '.') label.pop_back();
        if (i == 2) label += " s";
        const double x = graph.x0 + (graph.x1 - graph.x0) * i / 2.0;
        font.draw(canvas, label, x * s, 304.0 * s, 10.0 * s, textDim,
                  i == 0 ? Align::left : (i == 2 ? Align::right : Align::centre));
    }

    // The figures: RT60 broadband and per octave band, and the initial time gap.
    const double fx = 352.0;
    font.draw(canvas, "RT60", fx * s, 210.0 * s, 11.0 * s, textDim);
    font.draw(canvas, "Initial gap", 478.0 * s, 210.0 * s, 11.0 * s, textDim);
    const Colour figure = decayPending ? textDim : textBright;
    if (haveDecay)
    {
        std::string rt = "\xE2\x80\x93";
        if (decay.longerThanAnalysed)
            rt = "longer than " + fixed(decay.analysedSeconds, 0) + " s";
        else if (decay.measurable)
            rt = seconds(decay.rt60Seconds);
        // The longer phrase gets the smaller size, as the next column starts only 126 units to the
        // right.
        font.draw(canvas, rt, fx * s, 234.0 * s, decay.longerThanAnalysed ? 13.0 * s : 21.0 * s, figure);
        const std::string gap =
            decay.initialTimeGapSeconds < 0.0 ? "\xE2\x80\x93" : fixed(decay.initialTimeGapSeconds * 1000.0, 1) + " ms";
        font.draw(canvas, gap, 478.0 * s, 234.0 * s, 17.0 * s, figure);

        // Bars are scaled to the longest band of this result, so heights compare bands with each
        // other and not one measurement with another.
        double longest = 0.0;
        for (const auto& band : decay.bands)
            if (band.measurable && std::isfinite(band.rt60Seconds)) longest = std::max(longest, band.rt60Seconds);
        const double columnWidth = (582.0 - fx) / 7.0;
        // There is room for seven columns; further bands would not be drawn.
        for (std::size_t i = 0; i < decay.bands.size() && i < 7; ++i)
        {
            const auto& band = decay.bands[i];
            const double cx = fx + columnWidth * (static_cast<double>(i) + 0.5);
            const double baseY = 292.0;
            // An infinite or NaN time was left out of longest and fails these comparisons too, so
            // it gets the placeholder instead of a bar.
            if (band.measurable && longest > 0.0 && band.rt60Seconds >= 0.0 && band.rt60Seconds <= longest)
            {
                // With a longest band of 2 s, 1 s gives 14 units; 0.05 s would give 0.7 and is
                // raised to 2 to stay visible.
                const double h = std::max(2.0, 28.0 * band.rt60Seconds / longest);
                fillRoundedRect(canvas, (cx - 8.0) * s, (baseY - h) * s, (cx + 8.0) * s, baseY * s, 2.0 * s,
                                decayPending ? track : Colour{accent.r, accent.g, accent.b, 190});
                font.draw(canvas, band.rt60Seconds < 10.0 ? fixed(band.rt60Seconds, 2) : fixed(band.rt60Seconds, 1),
                          cx * s, (baseY - h - 3.0) * s, 9.0 * s, figure, Align::centre);
            }
            else
                font.draw(canvas, "\xE2\x80\x93", cx * s, (baseY - 3.0) * s, 10.0 * s, textDim, Align::centre);
            font.draw(canvas, bandLabel(band.centreHz), cx * s, 304.0 * s, 10.0 * s, textDim, Align::centre);
        }
    }
}

void EditorView::drawPresetMenu()
{
    const double s = scaleFactor;
    const Box first = presetMenuRowBox(0);
    const Box last = presetMenuRowBox(static_cast<int>(factoryPresetCount) - 1);
    // Built from the same row boxes that menuRowAt() tests, so what is drawn and what can be hit
    // agree. The 4 units undo the padding in presetMenuRowBox().
    const Box menu{first.x0 - 4.0, first.y0 - 4.0, first.x1 + 4.0, last.y1 + 4.0};
    // A soft shadow under the list.
    fillRoundedRect(canvas, (menu.x0 - 2.0) * s, (menu.y0 + 1.0) * s, (menu.x1 + 2.0) * s, (menu.y1 + 4.0) * s, 9.0 * s,
                    Colour{0, 0, 0, 90});
    fillRoundedRect(canvas, menu.x0 * s, menu.y0 * s, menu.x1 * s, menu.y1 * s, 7.0 * s, Colour{36, 41, 49});
    strokeRoundedRect(canvas, menu.x0 * s, menu.y0 * s, menu.x1 * s, menu.y1 * s, 7.0 * s, 1.0 * s, track);
    for (int i = 0; i < static_cast<int>(factoryPresetCount); ++i)
    {
        const Box row = presetMenuRowBox(i);
        // The highlight goes down first, or it would cover the dot and the name.
        if (i == hoveredMenuRow)
            fillRoundedRect(canvas, row.x0 * s, row.y0 * s, row.x1 * s, row.y1 * s, 4.0 * s, Colour{52, 58, 70});
        if (i == preset) fillCircle(canvas, (row.x0 + 12.0) * s, (row.y0 + 12.0) * s, 3.0 * s, accent);
        font.draw(canvas, factoryPresets[i].name, (row.x0 + 24.0) * s, (row.y0 + 17.0) * s, 13.0 * s,
                  i == preset ? textBright : Colour{200, 204, 212});
    }
}

} // namespace cindervault::editor
