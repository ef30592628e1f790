// The CLAP editor as a Linux host embeds it: the gui extension in Qtractor's
// order (set_parent before get_size, no set_scale), the host's descriptor and
// timer services served from this thread's poll() loop under a private X
// server, the pointer driven through xdotool. Edits must come back as gesture
// begin, values, gesture end in the out events of the flush (inactive) or
// process (active) call the plug-in asked for with request_flush.
#include "plugin/presets.h"
#include "tests/support/hostTest.h"
#include "tests/support/editorLayout.h"
#include "tests/support/xServerTest.h"
#include "tests/support/xSession.h"
#include "tools/claphost/ClapHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using cindervault::claphost::EventList;
using cindervault::claphost::Host;
using cindervault::claphost::Instance;
using cindervault::claphost::Module;
using cindervault::claphost::OutEvents;
using cindervault::testsupport::HostLoop;
using cindervault::testsupport::HostWindow;

// SetUp and the bare-host test both create their instances under this id. If the module does not
// know it, creation fails in SetUp and no test body runs.
constexpr const char* pluginId = "com.brackenfold.cindervault";

using cindervault::testsupport::choosePresetWithThePointer;
using cindervault::testsupport::dragControl;
using cindervault::testsupport::draggedFromDefault;

#ifndef CINDERVAULT_DEFAULT_PLUGIN
// Lets the file compile when the build passes no path. Whatever is defined goes to
// pathFromEnvironment beside the variable's name.
#define CINDERVAULT_DEFAULT_PLUGIN ""
#endif

// Loads the module and creates an inactive instance for each test, then checks on the way out that
// the plug-in has withdrawn what it registered with the host. A test opens the editor through
// open(), lets it work only inside serve(), and collects its edits with flushed() or a process
// call of its own.
class ClapEditor : public cindervault::testsupport::XServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure here or below skips the test body, but googletest still calls TearDown,
        // which therefore has to cope with a null instance.
        ASSERT_TRUE(serverRunning()) << "Xvfb did not start";
        std::string error;
        module = Module::load(
            cindervault::testsupport::pathFromEnvironment("CINDERVAULT_CLAP_PLUGIN", CINDERVAULT_DEFAULT_PLUGIN),
            error);
        ASSERT_NE(module, nullptr) << error;
        instance = Instance::create(*module, host, pluginId, error);
        ASSERT_NE(instance, nullptr) << error;
        // gui() dereferences this pointer without looking, so the fixture settles here that it
        // exists.
        ASSERT_NE(instance->gui(), nullptr);
    }

    void TearDown() override
    {
        // Also runs after tests that made no editor or have already destroyed theirs, so the
        // plug-in's destroy has to accept being called with nothing to destroy. The instance is
        // null when SetUp failed or the test itself reset it.
        if (instance && instance->gui() != nullptr) gui().destroy(plugin());
        // The instance has to go before the host is looked at: any descriptor or timer still
        // listed after this is one the plug-in never unregistered.
        instance.reset();
        EXPECT_TRUE(host.descriptors().empty());
        EXPECT_TRUE(host.timers().empty());
        // The count covers the whole test, including the one that calls process from a second
        // thread.
        EXPECT_EQ(host.callsOffMainThread(), 0) << "the editor called its host off the main thread";
    }

    // Valid only between a successful SetUp and the reset of the instance, as is plugin() below.
    const clap::clap_plugin_gui& gui() const { return *instance->gui(); }
    const clap::clap_plugin* plugin() const { return &instance->plugin(); }

    // Qtractor's order: create, set_parent, then get_size and show.
    bool open(HostWindow& window)
    {
        // Each refused step records a non-fatal failure naming itself and ends the sequence with
        // false. Callers wrap the call in ASSERT_TRUE so that they do not go on without an editor.
        if (!window.valid()) return fail("the host's window");
        if (!gui().is_api_supported(plugin(), clap::windowApiX11, false)) return fail("is_api_supported");
        if (!gui().create(plugin(), clap::windowApiX11, false)) return fail("create");
        clap::clap_window parent{};
        parent.api = clap::windowApiX11;
        parent.x11 = window.id();
        if (!gui().set_parent(plugin(), &parent)) return fail("set_parent");
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // Made for its place in the order only, so neither the result nor the size is checked
        // here; the tests below check sizes.
        gui().get_size(plugin(), &width, &height);
        // When show succeeds, fail is not evaluated; when it refuses, fail records the step and
        // its false becomes the result.
        return gui().show(plugin()) || fail("show");
    }
    static bool fail(const char* step)
    {
        ADD_FAILURE() << "refused: " << step;
        return false;
    }

    // Translates what the plug-in has registered with the host into the loop's watches and timers.
    // It reads the host's lists afresh on each call, so registrations made or withdrawn by the
    // editor are picked up without the fixture keeping a copy.
    HostLoop loop{
        [this](std::vector<HostLoop::Watch>& watches, std::vector<HostLoop::Timer>& timers)
        {
            // Both lists are refilled from nothing; without clearing them a second call would add
            // each descriptor and timer again.
            watches.clear();
            timers.clear();
            // These pointers are used only in callbacks built for a registered descriptor or
            // timer, so with nothing registered neither is touched.
            const auto* descriptors = static_cast<const clap::clap_plugin_posix_fd_support*>(
                plugin()->get_extension(plugin(), clap::extPosixFdSupport));
            const auto* timerCalls = static_cast<const clap::clap_plugin_timer_support*>(
                plugin()->get_extension(plugin(), clap::extTimerSupport));
            // A local copy, so that the callbacks below capture the plug-in pointer itself and not
            // the fixture.
            const clap::clap_plugin* p = plugin();
            for (const Host::Descriptor& d : host.descriptors())
                watches.push_back({d.fd, [=] { descriptors->on_fd(p, d.fd, clap::posixFdRead); }});
            for (const Host::Timer& t : host.timers())
                timers.push_back({static_cast<int>(t.periodMilliseconds), [=] { timerCalls->on_timer(p, t.id); }});
        }};
    // No descriptor or timer callback runs between calls to this, so a test has to serve after
    // opening the editor and after a change before it can expect anything new on the screen.
    void serve(std::chrono::milliseconds duration = 100ms) { loop.run(duration); }

    // What an inactive plug-in hands over when the host flushes it.
    std::vector<OutEvents::Event> flushed()
    {
        // The input list is empty, so whatever lands in out comes from the plug-in's own edits.
        // The flush also empties the plug-in's queue: a second call straight after gives nothing.
        EventList none;
        OutEvents out;
        instance->flush(none, &out);
        return out.events();
    }

    // Members are destroyed in reverse order, so the instance goes before the module holding its
    // code, and both go before the host they call. Keep the three in this sequence.
    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instance;
};

// Works without any window: the size, the resize rules and the scale are answered from create
// alone, before set_parent.
TEST_F(ClapEditor, EmbedsInX11OnlyAndTellsItsSizeFromCreate)
{
    EXPECT_TRUE(gui().is_api_supported(plugin(), clap::windowApiX11, false));
    EXPECT_FALSE(gui().is_api_supported(plugin(), clap::windowApiX11, true)) << "no floating window";
    EXPECT_FALSE(gui().is_api_supported(plugin(), clap::windowApiWin32, false));
    EXPECT_FALSE(gui().is_api_supported(plugin(), "cocoa", false));
    EXPECT_FALSE(gui().is_api_supported(plugin(), nullptr, false));
    const char* api = nullptr;
    // Both variables start with the opposite of the expected answer, so the call passes only if it
    // writes them.
    bool floating = true;
    EXPECT_TRUE(gui().get_preferred_api(plugin(), &api, &floating));
    EXPECT_STREQ(api, clap::windowApiX11);
    EXPECT_FALSE(floating);
    // A refused floating create must leave nothing behind, or the embedded create on the next line
    // would be turned down as a second editor.
    EXPECT_FALSE(gui().create(plugin(), clap::windowApiX11, true));
    ASSERT_TRUE(gui().create(plugin(), clap::windowApiX11, false));
    EXPECT_FALSE(gui().create(plugin(), clap::windowApiX11, false)) << "one editor at a time";
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 320u);
    EXPECT_FALSE(gui().can_resize(plugin()));
    // The three flags start out true, so the plug-in has to clear them itself; a call that
    // returned true and wrote nothing would fail the next check.
    clap::clap_gui_resize_hints hints{true, true, true, 1, 1};
    ASSERT_TRUE(gui().get_resize_hints(plugin(), &hints));
    EXPECT_FALSE(hints.can_resize_horizontally || hints.can_resize_vertically || hints.preserve_aspect_ratio);
    // Only the editor's present size is accepted, and at this point that is still the unscaled
    // one.
    EXPECT_TRUE(gui().set_size(plugin(), 600, 320));
    EXPECT_FALSE(gui().set_size(plugin(), 800, 320));
    // The scale multiplies both sides: 600 by 2 gives 1200 and 320 by 2 gives 640.
    ASSERT_TRUE(gui().set_scale(plugin(), 2.0));
    ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 640u);
    EXPECT_FALSE(gui().set_scale(plugin(), 0.0));
    // Comparisons with a NaN are false, so a plain test for scale <= 0 would let it through; it
    // needs a check that fails for it too.
    EXPECT_FALSE(gui().set_scale(plugin(), std::numeric_limits<double>::quiet_NaN()));
    gui().destroy(plugin());
    EXPECT_FALSE(gui().get_size(plugin(), &width, &height)) << "no editor after destroy";
}

// A host that cannot serve the connection's descriptor and a timer (a
// scanner's, say) hears that the plug-in has an X11 editor, as it has, but
// gets none made.
TEST_F(ClapEditor, NoX11EditorWithoutTheHostsLoop)
{
    // Has to outlive the instance created on it, which its place before other ensures. The
    // fixture's own instance stays alive meanwhile, so two instances share one module here.
    Host bare(true, false);
    std::string error;
    std::unique_ptr<Instance> other = Instance::create(*module, bare, pluginId, error);
    ASSERT_NE(other, nullptr) << error;
    // The answer concerns the window system alone; what the host lacks shows only when create is
    // called.
    EXPECT_TRUE(other->gui()->is_api_supported(&other->plugin(), clap::windowApiX11, false));
    EXPECT_FALSE(other->gui()->create(&other->plugin(), clap::windowApiX11, false));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_FALSE(other->gui()->get_size(&other->plugin(), &width, &height)) << "nothing was made";
}

TEST_F(ClapEditor, RefusesParentsItCannotUse)
{
    HostWindow window(600, 320);
    // One editor is kept through all the refusals below, and the same editor is embedded at the
    // end. A refused parent therefore must not use it up.
    ASSERT_TRUE(gui().create(plugin(), clap::windowApiX11, false));
    EXPECT_FALSE(gui().set_parent(plugin(), nullptr));
    clap::clap_window parent{};
    // From here each case has one thing wrong: first the api with a good window id, then a null
    // api, then the right api with an unusable id.
    parent.api = clap::windowApiWin32;
    parent.x11 = window.id();
    EXPECT_FALSE(gui().set_parent(plugin(), &parent));
    parent.api = nullptr;
    EXPECT_FALSE(gui().set_parent(plugin(), &parent));
    parent.api = clap::windowApiX11;
    parent.x11 = 0;
    EXPECT_FALSE(gui().set_parent(plugin(), &parent));
    parent.x11 = 0x7FFFFFF0; // no such window
    EXPECT_FALSE(gui().set_parent(plugin(), &parent));
    // Copied into a string before the variable is removed, because the pointer getenv returns may
    // not survive unsetenv.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    // The parent is fully valid again, so the missing display is the one reason left to refuse it.
    parent.x11 = window.id();
    EXPECT_FALSE(gui().set_parent(plugin(), &parent)) << "no X display";
    // Has to be restored before the successful set_parent below, which needs the display, as do
    // later tests in the same process.
    setenv("DISPLAY", display.c_str(), 1);
    // After six refusals the host must hold no registration and the window no child, and show is
    // refused because the editor has no parent yet.
    EXPECT_TRUE(host.descriptors().empty());
    EXPECT_TRUE(host.timers().empty());
    EXPECT_TRUE(window.children().empty());
    EXPECT_FALSE(gui().show(plugin()));
    // The very parent that failed without a display now works. Finding exactly one descriptor, one
    // timer and one child window shows that the failed attempts added none.
    EXPECT_TRUE(gui().set_parent(plugin(), &parent));
    EXPECT_EQ(host.descriptors().size(), 1u);
    ASSERT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.timers()[0].periodMilliseconds, 30u);
    EXPECT_EQ(window.children().size(), 1u);
    // A new scale once embedded is a new size the host is asked for.
    EXPECT_TRUE(gui().set_scale(plugin(), 2.0));
    // 600 by 320 at scale 2 is 1200 by 640. The request is recorded once and the list stays at one
    // entry when the same scale is set again.
    ASSERT_EQ(host.resizeRequests().size(), 1u);
    EXPECT_EQ(host.resizeRequests()[0], std::make_pair(1200u, 640u));
    EXPECT_TRUE(gui().set_scale(plugin(), 2.0));
    EXPECT_EQ(host.resizeRequests().size(), 1u) << "the same scale asks nothing";
    // The host's window goes first (it ends with this scope), destroying the
    // editor's with it; the gui's destroy comes after.
}

// Each control dragged while the plug-in is inactive: request_flush, then the
// host's flush hands over gesture begin, the values, gesture end.
TEST_F(ClapEditor, DraggingEachControlGivesAGestureFromFlush)
{
    HostWindow window(600, 320);
    ASSERT_TRUE(open(window));
    serve();
    EXPECT_TRUE(cindervault::testsupport::screenshot("clap-editor-open.png"));
    // The control's index also serves as its parameter id, which the check of event.param relies
    // on.
    for (int index = 0; index < 5; ++index)
    {
        // The host's count only grows over the test, so each round compares it with its own
        // starting point.
        const int requests = host.flushRequests();
        // The callback hands time to the editor while the drag goes on; without it the pointer's
        // events would wait unread in the connection.
        ASSERT_TRUE(dragControl(index, [this] { serve(60ms); }));
        EXPECT_GT(host.flushRequests(), requests);
        const std::vector<OutEvents::Event> events = flushed();
        // A begin, at least one value and an end. It is fatal because front, back and the index
        // size() - 2 below need those elements to exist.
        ASSERT_GE(events.size(), 3u) << "control " << index;
        EXPECT_EQ(events.front().type, clap::eventParamGestureBegin);
        EXPECT_EQ(events.back().type, clap::eventParamGestureEnd);
        for (const OutEvents::Event& event : events) EXPECT_EQ(event.param, static_cast<clap::clap_id>(index));
        // Leaves out the first and last events: with five events it looks at 1, 2 and 3.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].type, clap::eventParamValue);
        // The event just before the gesture's end carries the value the drag finished on.
        const double last = events[events.size() - 2].value;
        EXPECT_NEAR(last, draggedFromDefault(index), 0.01);
        // Where the pointer ends up is allowed 0.01, but the value sent to the host and the one
        // the plug-in reports for the parameter have to be identical.
        EXPECT_EQ(instance->value(static_cast<clap::clap_id>(index)), last);
        EXPECT_TRUE(flushed().empty()) << "handed over once";
    }
}

// Active: the edits leave from the process call on the audio thread.
TEST_F(ClapEditor, AnActivePluginSendsTheGestureFromProcess)
{
    // The plug-in is active before the editor opens, so the edit has to take the process route
    // from the start.
    ASSERT_TRUE(instance->activate(48000.0));
    ASSERT_TRUE(instance->startProcessing());
    HostWindow window(600, 320);
    ASSERT_TRUE(open(window));
    serve();
    ASSERT_TRUE(dragControl(1, [this] { serve(60ms); }));
    // Declared outside the thread, which writes to it by reference; this thread reads it only
    // after the join, so the two never touch it together.
    OutEvents out;
    std::thread audio(
        [&]
        {
            std::vector<float> silence(256, 0.0f);
            std::vector<float> left(256);
            std::vector<float> right(256);
            const float* const in[2] = {silence.data(), silence.data()};
            float* const outputs[2] = {left.data(), right.data()};
            // One block of 256 frames has to carry the complete gesture, as process is called only
            // once.
            instance->process(in, outputs, 256, nullptr, &out);
        });
    audio.join();
    ASSERT_GE(out.events().size(), 3u);
    EXPECT_EQ(out.events().front().type, clap::eventParamGestureBegin);
    EXPECT_EQ(out.events().back().type, clap::eventParamGestureEnd);
    EXPECT_NEAR(out.events()[out.events().size() - 2].value, draggedFromDefault(1), 0.01);
}

// Sends a parameter change from the host and compares pictures taken before and after it, then
// checks that the change does not return as a user's edit.
TEST_F(ClapEditor, HostChangesRedrawTheControl)
{
    HostWindow window(600, 320);
    ASSERT_TRUE(open(window));
    serve();
    ASSERT_TRUE(cindervault::testsupport::screenshot("clap-editor-before.png"));
    EventList automation;
    // Parameter 3 is set to 1.0, so control 3 is the one expected to look different.
    automation.addValue(0, 3, 1.0);
    instance->flush(automation);
    // The flush only changes the value; the editor needs time in the loop to repaint before the
    // second picture is taken.
    serve(60ms);
    ASSERT_TRUE(cindervault::testsupport::screenshot("clap-editor-after.png"));
    // Control 3 must have changed and control 0 must match pixel for pixel, which rules out a
    // difference caused by the whole window looking otherwise.
    EXPECT_GT(cindervault::testsupport::differingPixels("clap-editor-before.png", "clap-editor-after.png",
                                                        cindervault::testsupport::controlCrop(3)),
              0);
    EXPECT_EQ(cindervault::testsupport::differingPixels("clap-editor-before.png", "clap-editor-after.png",
                                                        cindervault::testsupport::controlCrop(0)),
              0);
    EXPECT_TRUE(flushed().empty()) << "the host's change is not sent back";
}

// A preset is the user's edit of the five values, one gesture each.
TEST_F(ClapEditor, ThePresetRowEditsTheFiveValues)
{
    HostWindow window(600, 320);
    ASSERT_TRUE(open(window));
    serve();
    constexpr int chosen = 5;
    ASSERT_TRUE(choosePresetWithThePointer(chosen, [this] { serve(100ms); }));
    const std::vector<OutEvents::Event> events = flushed();
    // Five parameters with three events each make 15. The count is exact, so a preset sends a
    // single value per gesture, unlike a drag.
    ASSERT_EQ(events.size(), 15u);
    for (int index = 0; index < 5; ++index)
    {
        // The gestures come one after another in parameter order: parameter 2, for example, has
        // events 6, 7 and 8.
        EXPECT_EQ(events[3 * index].type, clap::eventParamGestureBegin);
        EXPECT_EQ(events[3 * index + 1].type, clap::eventParamValue);
        EXPECT_EQ(events[3 * index + 2].type, clap::eventParamGestureEnd);
        // The preset's floats widen to double without loss, so the comparison can be exact.
        EXPECT_EQ(events[3 * index + 1].value, static_cast<double>(cindervault::factoryPresets[chosen].values[index]));
        EXPECT_EQ(instance->value(static_cast<clap::clap_id>(index)),
                  static_cast<double>(cindervault::factoryPresets[chosen].values[index]));
    }
}

// Reuses one host window and one instance throughout, so anything a round leaves behind would pile
// up.
TEST_F(ClapEditor, OpenedAndClosedAHundredTimes)
{
    HostWindow window(600, 320);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(open(window)) << "round " << i;
        // Every tenth round runs for 40 ms, longer than the editor's 30 ms timer period; the other
        // ninety close the editor almost as soon as it is shown.
        serve(i % 10 == 0 ? 40ms : 0ms);
        EXPECT_TRUE(gui().hide(plugin()));
        gui().destroy(plugin());
        // Checked in each round and fatal, so a leftover registration is found in the round that
        // caused it.
        ASSERT_TRUE(host.descriptors().empty());
        ASSERT_TRUE(host.timers().empty());
    }
    EXPECT_TRUE(window.children().empty());
}

// The plug-in destroyed with its editor open, right after a change (a host
// that skips the gui's destroy): the editor is taken down with it.
TEST_F(ClapEditor, DestroyedWithTheEditorOpen)
{
    HostWindow window(600, 320);
    ASSERT_TRUE(open(window));
    // Gives the editor time to start up, so that the change below meets one already at work.
    serve(40ms);
    EventList change;
    change.addValue(0, 0, 1.0);
    instance->flush(change);
    serve(40ms);
    // The window is still in scope, so here the editor goes while its parent exists. TearDown then
    // finds a null instance, skips the gui's destroy and still checks that the host's lists are
    // empty.
    instance.reset();
}

} // namespace
