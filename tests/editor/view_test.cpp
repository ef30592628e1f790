// The platform-neutral editor driven by synthetic pointer events: the
// gestures it sends, what it shows, and when it repaints.
#include "RecordingHost.h"
#include "editor/EditorView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace cindervault::editor
{
namespace
{

using Calls = std::vector<std::string>;

// Ticks as a timer would until the decay of what is shown has been drawn.
void settle(EditorView& view)
{
    // The deadline bounds the wait, so a measurement that never arrives fails the test instead of
    // hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A tick is what starts a measurement, so asking decayIsPending before this one could end the
    // loop with nothing measured.
    view.tick();
    while (view.decayIsPending() && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        view.tick();
    }
    // A fatal assertion in a helper returns from the helper only: the paint below is skipped, but
    // the calling test goes on.
    ASSERT_FALSE(view.decayIsPending()) << "no decay within 20 s";
    // Painting here leaves nothing to draw, so a later paint or changed pixel comes from what the
    // test does next.
    view.paint();
}

struct ViewTest : ::testing::Test
{
    // The host must stay declared before the view: members are built in this order and destroyed
    // in reverse, and the view is constructed with the host and reads its values on later ticks.
    RecordingHost host;
    EditorView view{host, ValueText::sixDecimalsTruncated, 48000.0};

    // The centre of a control, in physical pixels at the view's scale.
    Point centreOf(int control) const
    {
        // Boxes are in unscaled units while pointer events are in physical pixels, hence the
        // multiplication below. At scale 2 the height 98 becomes 196.
        const Box b = EditorView::controlBox(control);
        return {(b.x0 + b.x1) * 0.5 * view.scale(), 98.0 * view.scale()};
    }
    // Presses at the control's centre, moves in four equal steps and releases where the last move
    // ended. A positive upUnits goes up, which is towards smaller y: 50 units at scale 1 give
    // moves 12.5, 25, 37.5 and 50 pixels above the press.
    void drag(int control, double upUnits, unsigned modifiers, std::uint32_t time = 1000)
    {
        const Point at = centreOf(control);
        view.pointerDown(at.x, at.y, modifiers, time);
        for (int step = 1; step <= 4; ++step)
            view.pointerMove(at.x, at.y - upUnits * view.scale() * step / 4.0, modifiers);
        view.pointerUp(at.x, at.y - upUnits * view.scale(), modifiers);
    }
};

TEST_F(ViewTest, aDragSendsOneGestureWithTheValuesOnTheWay)
{
    // The full range is 200 units, so each of the four steps adds 12.5 / 200 = 0.0625 to the
    // starting 0.5. These are exact binary fractions, which lets the texts and the final float be
    // compared for equality.
    drag(parameterRegen, 50.0, modifierNone); // a quarter of the range, up
    const Calls expected{
        "begin 0", "perform 0 0.562500", "perform 0 0.625000", "perform 0 0.687500", "perform 0 0.750000", "end 0"};
    // The release is at the position of the last move and must add no fifth perform, only the end.
    EXPECT_EQ(host.calls, expected);
    // No tick came in between: the view shows its own edit without waiting to read it back from
    // the host.
    EXPECT_EQ(view.shownValue(parameterRegen), 0.75f);
}

TEST_F(ViewTest, dragsAreFineWithShiftClampedAndTheSameAtEveryScale)
{
    // The distance is in unscaled units, so a case means the same movement at every scale; the
    // loop turns it into pixels.
    struct Case
    {
        double scale;
        int control;
        double upUnits;
        unsigned modifiers;
        float expected;
    };
    // Without Shift 200 units cover the range, with Shift 2000. The two clamped cases travel 400
    // and 300 units, more than the whole range, so they reach the end from any starting value.
    const Case cases[] = {
        {1.0, parameterDistance, 100.0, modifierShift, 0.30f}, // 0.25 + 100 / 2000
        {1.0, parameterDryWet, -400.0, modifierNone, 0.0f},    // down past the bottom
        {1.0, parameterRegen, 300.0, modifierNone, 1.0f},      // up past the top
        {2.0, parameterPosition, -30.0, modifierNone, 0.6f},   // 0.75 - 30 / 200, at twice the pixels
        {1.5, parameterPosition, 20.0, modifierShift, 0.76f},  // 0.75 + 20 / 2000
    };
    for (const Case& c : cases)
    {
        // A fresh host per case gives default values to start from and a call list whose first and
        // last entries belong to this case alone.
        RecordingHost fresh;
        EditorView scaled(fresh, ValueText::sixDecimalsTruncated, 48000.0);
        scaled.setScale(c.scale);
        const Box b = EditorView::controlBox(c.control);
        const double x = (b.x0 + b.x1) * 0.5 * c.scale;
        const double y = 98.0 * c.scale;
        scaled.pointerDown(x, y, c.modifiers, 0);
        // The whole distance is one move here. For the case at scale 2, -30 units are 60 pixels
        // down, and 60 / (200 * 2) takes 0.15 off 0.75.
        scaled.pointerMove(x, y - c.upUnits * c.scale, c.modifiers);
        scaled.pointerUp(x, y - c.upUnits * c.scale, c.modifiers);
        EXPECT_NEAR(fresh.values[c.control], c.expected, 1e-6) << "scale " << c.scale << ", control " << c.control;
        EXPECT_EQ(fresh.calls.front(), "begin " + std::to_string(c.control));
        EXPECT_EQ(fresh.calls.back(), "end " + std::to_string(c.control));
    }
}

TEST_F(ViewTest, pressingShiftMidDragDoesNotMakeTheValueJump)
{
    const Point at = centreOf(parameterRegen);
    view.pointerDown(at.x, at.y, modifierNone, 0);
    view.pointerMove(at.x, at.y - 20.0, modifierNone);  // 0.6
    // The change of modifier keeps the value at 0.6 and measures from this position on. Were the
    // fine rate applied to the whole distance from the press, the value would fall to 0.5 + 30 /
    // 2000 = 0.515.
    view.pointerMove(at.x, at.y - 30.0, modifierShift); // a new leg starts here
    view.pointerMove(at.x, at.y - 50.0, modifierShift); // 0.6 + 20 / 2000
    view.pointerUp(at.x, at.y - 50.0, modifierShift);
    EXPECT_NEAR(host.values[parameterRegen], 0.61f, 1e-6);
}

TEST_F(ViewTest, theWheelStepsOneGesturePerNotch)
{
    const Point at = centreOf(parameterDownRez);
    // A notch is worth 0.01, or 0.001 with Shift: 1.0 - 0.01 = 0.99, then two fine notches give
    // 0.988, then one up gives 0.998. A delta of two notches is still a single gesture with one
    // perform.
    view.wheel(at.x, at.y, -1.0, modifierNone);
    view.wheel(at.x, at.y, -2.0, modifierShift);
    view.wheel(at.x, at.y, 1.0, modifierNone); // already at the top... now below it
    const Calls expected{"begin 2", "perform 2 0.990000", "end 2", "begin 2", "perform 2 0.988000", "end 2",
                         "begin 2", "perform 2 0.998000", "end 2"};
    EXPECT_EQ(host.calls, expected);
    view.wheel(300.0, 250.0, 1.0, modifierNone); // over the decay panel: nothing
    EXPECT_EQ(host.calls.size(), expected.size());
}

TEST_F(ViewTest, aDoubleClickReturnsTheDefaultAndTwoSlowClicksDoNot)
{
    host.values[parameterDistance] = 0.9f;
    // The value was written straight into the host, so the view has to tick before it knows that
    // it left the default.
    view.tick();
    const Point at = centreOf(parameterDistance);
    view.pointerDown(at.x, at.y, modifierNone, 5000);
    view.pointerUp(at.x, at.y, modifierNone);
    // One millisecond more than the limit after the first press, so this press has to count as a
    // new first click.
    view.pointerDown(at.x, at.y, modifierNone, 5000 + EditorView::doubleClickMilliseconds + 1);
    view.pointerUp(at.x, at.y, modifierNone);
    EXPECT_EQ(host.values[parameterDistance], 0.9f) << "two clicks too far apart";
    // The slow clicks sent empty gestures of their own; clearing them leaves just the double click
    // for the comparison below.
    host.calls.clear();
    view.pointerDown(at.x, at.y, modifierNone, 9000);
    view.pointerUp(at.x, at.y, modifierNone);
    view.pointerDown(at.x, at.y, modifierNone, 9200);
    view.pointerUp(at.x, at.y, modifierNone);
    // The first click is a gesture without a value, since the pointer did not move. The second
    // press, 200 ms later, sends the default inside its own begin and end.
    const Calls expected{"begin 3", "end 3", "begin 3", "perform 3 0.250000", "end 3"};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(ViewTest, thePresetMenuChoosesAPresetAndNamesItUntilAValueDiffers)
{
    const Box button = EditorView::presetButtonBox();
    view.pointerDown(button.x0 + 10.0, button.y0 + 10.0, modifierNone, 0);
    ASSERT_TRUE(view.presetMenuOpen());
    const Box hall = EditorView::presetMenuRowBox(4);
    view.pointerMove(hall.x0 + 10.0, hall.y0 + 5.0, modifierNone);
    view.pointerDown(hall.x0 + 10.0, hall.y0 + 5.0, modifierNone, 100);
    view.pointerUp(hall.x0 + 10.0, hall.y0 + 5.0, modifierNone);
    EXPECT_FALSE(view.presetMenuOpen());
    // A preset goes to the host as one call, with no begin, perform or end for the parameters it
    // changes.
    EXPECT_EQ(host.calls, Calls{"preset 4"});
    // The new values reach the view through the host, so the name and the shown values are checked
    // after a tick.
    view.tick();
    EXPECT_EQ(view.currentPreset(), 4);
    EXPECT_FALSE(view.presetModified());
    EXPECT_EQ(view.shownValue(parameterRegen), factoryPresets[4].values[parameterRegen]);

    // One edited value marks the preset as modified but does not take its name away.
    const Point at = centreOf(parameterDryWet);
    view.wheel(at.x, at.y, 1.0, modifierNone);
    EXPECT_EQ(view.currentPreset(), 4);
    EXPECT_TRUE(view.presetModified());

    // A click beside an open menu closes it and chooses nothing.
    view.pointerDown(button.x0 + 10.0, button.y0 + 10.0, modifierNone, 2000);
    view.pointerDown(20.0, 300.0, modifierNone, 2100);
    EXPECT_FALSE(view.presetMenuOpen());
    // The last call is still the end of the wheel's gesture on Dry/Wet, so neither opening nor
    // closing the menu sent anything.
    EXPECT_EQ(host.calls.back(), "end 4");
}

TEST_F(ViewTest, valuesTheHostSetsToAnotherPresetNameThatPreset)
{
    // No choosePreset call is involved: the view has to recognise preset 6 from the values alone.
    for (int i = 0; i < parameterCount; ++i) host.values[i] = factoryPresets[6].values[i];
    view.tick();
    EXPECT_EQ(view.currentPreset(), 6);
    EXPECT_FALSE(view.presetModified());
}

TEST_F(ViewTest, hostChangesRedrawAndAnIdleEditorRepaintsNothing)
{
    // A measurement that finished during the loop would cause a repaint of its own, so it has to
    // be drawn before the count is taken.
    settle(view);
    const std::uint64_t settled = view.paintCount();
    const std::vector<std::uint32_t> before = view.pixels().pixels;
    for (int i = 0; i < 100; ++i)
    {
        view.tick();
        EXPECT_FALSE(view.paint()) << "tick " << i;
        // A move is checked apart from the tick, because either could mark the view for drawing.
        // The point lies on no control, so the highlight does not change.
        view.pointerMove(300.0, 5.0, modifierNone); // over nothing
        EXPECT_FALSE(view.paint()) << "a move over nothing, " << i;
    }
    EXPECT_EQ(view.paintCount(), settled);

    host.values[parameterDryWet] = 0.125f; // automation, say
    view.tick();
    EXPECT_EQ(view.shownValue(parameterDryWet), 0.125f);
    ASSERT_TRUE(view.paint());
    // Compared with the copy made before the loop, this shows that the paint changed pixels and
    // did not merely report that it ran.
    EXPECT_NE(view.pixels().pixels, before);
}

TEST_F(ViewTest, theDecayOfWhatIsShownIsMeasuredAndDrawn)
{
    view.tick();
    ASSERT_TRUE(view.paint());
    ASSERT_TRUE(view.decayIsPending());
    // Taken after a paint but before the result is in, so the picture has everything except the
    // finished figures.
    const std::vector<std::uint32_t> measuring = view.pixels().pixels;
    settle(view);
    EXPECT_NE(view.pixels().pixels, measuring) << "the figures were not drawn";
    // A change asks again; the old figures stay, dimmed, until the new ones come.
    host.values[parameterRegen] = 0.25f;
    // Until this tick the view has not seen the new Regen and has no reason to measure again.
    view.tick();
    EXPECT_TRUE(view.decayIsPending());
    settle(view);
}

TEST(ViewRates, noRateOrAnAbsurdOneAsksForNoMeasurement)
{
    // Zero, negative, NaN and far too large: the NaN needs its own case because every ordered
    // comparison with it is false, so a simple range check can let it through.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1e12})
    {
        RecordingHost host;
        EditorView view(host, ValueText::threeDecimalsRounded, rate);
        view.tick();
        EXPECT_FALSE(view.decayIsPending()) << rate;
        // The view still draws itself when it has no rate to measure with.
        EXPECT_TRUE(view.paint());
        view.setSampleRate(44100.0);
        // Setting the rate is followed by a tick here, as the tick is what asks for the
        // measurement.
        view.tick();
        EXPECT_TRUE(view.decayIsPending()) << "once the rate is known";
    }
}

TEST(ViewLifetime, aViewClosedWhileItsDecayIsMeasuredStopsAtOnce)
{
    // The view is destroyed at the end of each pass, right after the tick that asked for a
    // measurement. Nothing is asserted: the test is over only once the destructors have returned.
    for (int preset : {7, 6})
    {
        RecordingHost host;
        for (int i = 0; i < parameterCount; ++i) host.values[i] = factoryPresets[preset].values[i];
        EditorView view(host, ValueText::threeDecimalsRounded, 96000.0);
        view.tick(); // the measurement starts on the worker; the view goes at once
    }
    RecordingHost host;
    // The destructor must also cope with a view that never asked for anything.
    EditorView neverTicked(host, ValueText::threeDecimalsRounded, 48000.0); // no worker started
}

TEST_F(ViewTest, valuesOutOfRangeAreDrawnClampedAndEditedFromThere)
{
    // In index order: NaN for Regen, a value below the range, one above it, infinity for Distance,
    // and negative zero for Dry/Wet.
    const float odd[parameterCount] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, 7.0f,
                                       std::numeric_limits<float>::infinity(), -0.0f};
    std::copy(std::begin(odd), std::end(odd), std::begin(host.values));
    view.tick();
    ASSERT_TRUE(view.paint());
    const Point at = centreOf(parameterRegen);
    view.pointerDown(at.x, at.y, modifierNone, 0);
    // Twenty units are 20 / 200 = 0.1, added to the 0 that stands in for NaN.
    view.pointerMove(at.x, at.y - 20.0, modifierNone);
    view.pointerUp(at.x, at.y - 20.0, modifierNone);
    EXPECT_NEAR(host.values[parameterRegen], 0.1f, 1e-6) << "a drag from NaN starts at 0";
    const Point distance = centreOf(parameterDistance);
    // Infinity counts as 1, and one notch down from there gives 0.99.
    view.wheel(distance.x, distance.y, -1.0, modifierNone);
    EXPECT_EQ(host.values[parameterDistance], 0.99f);
}

TEST_F(ViewTest, theControlUnderThePointerIsHighlighted)
{
    // With the decay already drawn, the highlight is the only thing that can change the pixels
    // compared below.
    settle(view);
    const std::vector<std::uint32_t> plain = view.pixels().pixels;
    const Point at = centreOf(parameterPosition);
    view.pointerMove(at.x, at.y, modifierNone);
    EXPECT_EQ(view.hoveredControl(), parameterPosition);
    ASSERT_TRUE(view.paint());
    EXPECT_NE(view.pixels().pixels, plain);
    view.pointerLeave();
    EXPECT_EQ(view.hoveredControl(), -1);
    ASSERT_TRUE(view.paint());
    // Leaving must restore every pixel, so the highlight may leave no trace behind.
    EXPECT_EQ(view.pixels().pixels, plain);
}

// Pixels that differ from the background: what was drawn.
std::size_t inkedPixels(const Canvas& canvas)
{
    std::size_t inked = 0;
    // The first pixel is the top left corner and serves as the background colour, so nothing may
    // be drawn there.
    for (std::uint32_t p : canvas.pixels) inked += p != canvas.pixels.front() ? 1u : 0u;
    return inked;
}

TEST_F(ViewTest, scaleTwoDrawsTheSameAtTwiceThePixels)
{
    settle(view);
    const std::size_t atOne = inkedPixels(view.pixels());
    view.setScale(2.0);
    EXPECT_EQ(view.width(), 2 * Editor::baseWidth);
    EXPECT_EQ(view.height(), 2 * Editor::baseHeight);
    ASSERT_TRUE(view.paint());
    const double ratio = static_cast<double>(inkedPixels(view.pixels())) / static_cast<double>(atOne);
    // Twice the width and twice the height make four times the pixels. The margin is there because
    // edges do not fall on the pixel grid in the same way at both scales.
    EXPECT_NEAR(ratio, 4.0, 0.2);
    // A press at twice the coordinates reaches the same control.
    const Point at = centreOf(parameterDryWet);
    // centreOf reads the view's current scale, so this point lies at y = 196, not 98.
    view.wheel(at.x, at.y, 1.0, modifierNone);
    EXPECT_EQ(host.calls.front(), "begin 4");
}

TEST_F(ViewTest, theValueTextFollowsTheFormatsRule)
{
    // As a float 0.7 is slightly less than 0.7, about 0.69999999, so cutting it after six decimals
    // and rounding it to three give visibly different texts.
    host.values[parameterRegen] = 0.7f;
    RecordingHost roundedHost;
    roundedHost.values[parameterRegen] = 0.7f;
    EditorView rounded(roundedHost, ValueText::threeDecimalsRounded, 48000.0);
    settle(view);
    settle(rounded);
    // The two rules draw different value texts ("0.699999" and "0.700"), and
    // nothing else differs.
    const Box cell = EditorView::controlBox(parameterRegen);
    // The row reaches across all 600 units because the other controls show value texts too, and
    // those also differ between the rules.
    const Box row{0.0, cell.y0, 600.0, cell.y1};
    std::size_t differing = 0, outside = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
        {
            // Pixels are stored row by row. Both views have the same scale, so one index names the
            // same place in each.
            const std::size_t i = static_cast<std::size_t>(y * view.width() + x);
            if (view.pixels().pixels[i] == rounded.pixels().pixels[i]) continue;
            if (cell.contains(x, y)) ++differing;
            if (!row.contains(x, y)) ++outside;
        }
    // More than 20 pixels means that a text differs, not just a stray dot.
    EXPECT_GT(differing, 20u);
    EXPECT_EQ(outside, 0u);
}

} // namespace
} // namespace cindervault::editor
