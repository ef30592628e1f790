// The VST 3 editor as a Linux host embeds it: the view made by the bundle's
// controller, given a frame with a run loop and a window of the host's own
// under a private X server, driven by the host's poll() loop on this thread
// and by the pointer through xdotool. Every edit must reach the host's
// component handler on this thread, as begin, values, end.
#include "plugin/parameters.h"
#include "plugin/presets.h"
#include "tests/support/hostTest.h"
#include "tests/support/editorLayout.h"
#include "tests/support/xServerTest.h"
#include "tests/support/xSession.h"
#include "tools/vst3host/Vst3Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using namespace std::chrono_literals;
using cindervault::testsupport::HostLoop;
using cindervault::testsupport::HostWindow;
using cindervault::vst3host::EditRecorder;
using cindervault::vst3host::HostApplication;
using cindervault::vst3host::Instance;
using cindervault::vst3host::Module;
using cindervault::vst3host::PlugFrame;
using Kind = EditRecorder::Kind;

constexpr vst3::ParamID programParameter = 100;

using cindervault::testsupport::choosePresetWithThePointer;
using cindervault::testsupport::dragControl;
using cindervault::testsupport::draggedFromDefault;

#ifndef CINDERVAULT_DEFAULT_BUNDLE
#define CINDERVAULT_DEFAULT_BUNDLE ""
#endif

class Vst3Editor : public cindervault::testsupport::XServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverRunning()) << "Xvfb did not start";
        std::string error;
        module = Module::open(
            cindervault::testsupport::pathFromEnvironment("CINDERVAULT_VST3_BUNDLE", CINDERVAULT_DEFAULT_BUNDLE),
            error);
        ASSERT_NE(module, nullptr) << error;
        vst3::PClassInfo info{};
        ASSERT_EQ(module->factory()->getClassInfo(0, &info), vst3::kResultOk);
        instance = Instance::create(*module->factory(), info.cid, error);
        ASSERT_NE(instance, nullptr) << error;
        ASSERT_EQ(instance->component().initialize(&application), vst3::kResultOk);
        ASSERT_EQ(instance->controller().initialize(&application), vst3::kResultOk);
        ASSERT_EQ(instance->controller().setComponentHandler(&recorder), vst3::kResultOk);
    }

    void TearDown() override
    {
        if (view != nullptr)
        {
            EXPECT_EQ(view->release(), 0u) << "the host held the last reference";
        }
        view = nullptr;
        if (instance)
        {
            instance->controller().setComponentHandler(nullptr);
            instance->component().terminate();
            instance->controller().terminate();
        }
        instance.reset();
        module.reset();
        EXPECT_EQ(frame.watches().size(), 0u);
        EXPECT_EQ(frame.timers().size(), 0u);
        EXPECT_EQ(recorder.references(), 1u) << "the handler is released";
        for (const EditRecorder::Call& call : recorder.calls())
            EXPECT_TRUE(call.onHostThread) << "an edit came on a thread other than the one that drives the view";
    }

    vst3::IEditController& controller() const { return instance->controller(); }

    // Ardour's order: frame, scale, sizes, then attached.
    vst3::tresult open(HostWindow& window, float scale = 1.0f)
    {
        view = controller().createView("editor");
        if (view == nullptr) return vst3::kResultFalse;
        view->setFrame(&frame);
        void* scaling = nullptr;
        if (view->queryInterface(vst3::iid::IPlugViewContentScaleSupport.bytes, &scaling) == vst3::kResultOk)
        {
            static_cast<vst3::IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(scale);
            static_cast<vst3::IPlugViewContentScaleSupport*>(scaling)->release();
        }
        vst3::ViewRect rect{};
        view->getSize(&rect);
        return view->attached(reinterpret_cast<void*>(window.id()), vst3::kPlatformTypeX11EmbedWindowID);
    }

    void close()
    {
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->removed(), vst3::kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        view = nullptr;
    }

    HostLoop loop{
        [this](std::vector<HostLoop::Watch>& watches, std::vector<HostLoop::Timer>& timers)
        {
            watches.clear();
            timers.clear();
            for (const PlugFrame::Watch& watch : frame.watches())
                watches.push_back({watch.fd, [watch] { watch.handler->onFDIsSet(watch.fd); }});
            for (const PlugFrame::Timer& timer : frame.timers())
                timers.push_back({static_cast<int>(timer.milliseconds), [timer] { timer.handler->onTimer(); }});
        }};
    void serve(std::chrono::milliseconds duration = 100ms) { loop.run(duration); }

    HostApplication application;
    EditRecorder recorder;
    PlugFrame frame;
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instance;
    vst3::IPlugView* view = nullptr;
};

TEST_F(Vst3Editor, OnlyTheEditorViewExists)
{
    EXPECT_EQ(controller().createView("other"), nullptr);
    EXPECT_EQ(controller().createView(nullptr), nullptr);
    EXPECT_EQ(controller().createView("editor2"), nullptr);
}

// Hosts make views only to ask what they support and release them: cheap,
// no window, no connection.
TEST_F(Vst3Editor, ThrowAwayViewsAnswerAndGo)
{
    for (int i = 0; i < 200; ++i)
    {
        vst3::IPlugView* probe = controller().createView("editor");
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultTrue);
        EXPECT_EQ(probe->isPlatformTypeSupported(vst3::kPlatformTypeHWND), vst3::kResultFalse);
        EXPECT_EQ(probe->isPlatformTypeSupported("NSView"), vst3::kResultFalse);
        EXPECT_EQ(probe->isPlatformTypeSupported(nullptr), vst3::kResultFalse);
        vst3::ViewRect rect{};
        EXPECT_EQ(probe->getSize(&rect), vst3::kResultOk);
        EXPECT_EQ(rect.right - rect.left, 600);
        EXPECT_EQ(rect.bottom - rect.top, 320);
        EXPECT_EQ(probe->release(), 0u);
    }
}

TEST_F(Vst3Editor, RefusesWhatItCannotEmbedIn)
{
    HostWindow window(600, 320);
    ASSERT_TRUE(window.valid());
    view = controller().createView("editor");
    ASSERT_NE(view, nullptr);
    void* parent = reinterpret_cast<void*>(window.id());
    // No frame, hence no run loop.
    EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
    // A frame that offers no run loop, as the host context of initialize.
    PlugFrame withoutLoop(false);
    view->setFrame(&withoutLoop);
    EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeHWND), vst3::kResultFalse);
    EXPECT_EQ(view->attached(parent, nullptr), vst3::kResultFalse);
    EXPECT_EQ(view->attached(nullptr, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x7FFFFFF0), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultFalse)
        << "a window id the server does not know";
    EXPECT_TRUE(window.children().empty());
    EXPECT_TRUE(frame.watches().empty());
    EXPECT_TRUE(frame.timers().empty());
    // And after all that, a real attach works.
    EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
    EXPECT_EQ(window.children().size(), 1u);
    EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse) << "already attached";
    close();
}

TEST_F(Vst3Editor, RefusedWithoutAnXDisplay)
{
    HostWindow window(600, 320);
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    view = controller().createView("editor");
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(window.id()), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultFalse);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(frame.watches().empty());
}

// Each control dragged: begin, values, end for that parameter, on this
// thread, the last value the controller's and where the pointer let go.
TEST_F(Vst3Editor, DraggingEachControlEditsItsParameter)
{
    HostWindow window(600, 320);
    ASSERT_EQ(open(window), vst3::kResultOk);
    ASSERT_EQ(frame.watches().size(), 1u);
    ASSERT_EQ(frame.timers().size(), 1u);
    EXPECT_EQ(frame.timers()[0].milliseconds, 30u);
    serve();
    EXPECT_TRUE(cindervault::testsupport::screenshot("vst3-editor-open.png"));
    for (int index = 0; index < 5; ++index)
    {
        recorder.clear();
        ASSERT_TRUE(dragControl(index, [this] { serve(60ms); }));
        const std::vector<EditRecorder::Call> calls = recorder.calls();
        ASSERT_GE(calls.size(), 3u) << "control " << index;
        EXPECT_EQ(calls.front().kind, Kind::begin);
        EXPECT_EQ(calls.back().kind, Kind::end);
        for (const EditRecorder::Call& call : calls) EXPECT_EQ(call.id, static_cast<vst3::ParamID>(index));
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].kind, Kind::perform);
        const double last = calls[calls.size() - 2].value;
        EXPECT_NEAR(last, draggedFromDefault(index), 0.01) << "control " << index;
        EXPECT_EQ(controller().getParamNormalized(static_cast<vst3::ParamID>(index)), last);
    }
    close();
}

// A change of the host's (automation, a loaded state) shows within a tick;
// an idle editor draws nothing new.
TEST_F(Vst3Editor, HostChangesRedrawTheControl)
{
    HostWindow window(600, 320);
    ASSERT_EQ(open(window), vst3::kResultOk);
    serve();
    ASSERT_TRUE(cindervault::testsupport::screenshot("vst3-editor-before.png"));
    controller().setParamNormalized(0, 0.0);
    controller().setParamNormalized(4, 1.0);
    serve(60ms);
    ASSERT_TRUE(cindervault::testsupport::screenshot("vst3-editor-after.png"));
    EXPECT_GT(cindervault::testsupport::differingPixels("vst3-editor-before.png", "vst3-editor-after.png",
                                                        cindervault::testsupport::controlCrop(0)),
              0)
        << "control 0 redrawn";
    EXPECT_GT(cindervault::testsupport::differingPixels("vst3-editor-before.png", "vst3-editor-after.png",
                                                        cindervault::testsupport::controlCrop(4)),
              0)
        << "control 4 redrawn";
    EXPECT_EQ(cindervault::testsupport::differingPixels("vst3-editor-before.png", "vst3-editor-after.png",
                                                        cindervault::testsupport::controlCrop(2)),
              0)
        << "control 2 untouched";
    EXPECT_TRUE(recorder.calls().empty()) << "a host change is not sent back as an edit";
    close();
}

// A preset goes through the program-change parameter as the user's edit: one
// gesture on it, inside which the controller hands the host each value the
// program changes (begin, perform, end), so that the host's own controls
// follow. The controller shows the program's values at once.
TEST_F(Vst3Editor, ThePresetRowChoosesAProgram)
{
    HostWindow window(600, 320);
    ASSERT_EQ(open(window), vst3::kResultOk);
    serve();
    constexpr int chosen = 3;
    ASSERT_TRUE(choosePresetWithThePointer(chosen, [this] { serve(100ms); }));
    const std::vector<EditRecorder::Call> calls = recorder.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, Kind::begin);
    EXPECT_EQ(calls.front().id, programParameter);
    EXPECT_EQ(calls.back().kind, Kind::end);
    EXPECT_EQ(calls.back().id, programParameter);
    int programValues = 0;
    float handed[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    for (const EditRecorder::Call& call : calls)
    {
        if (call.kind != Kind::perform) continue;
        if (call.id == programParameter)
        {
            ++programValues;
            EXPECT_DOUBLE_EQ(call.value, chosen / 8.0);
        }
        else if (call.id < 5)
            handed[call.id] = static_cast<float>(call.value);
    }
    EXPECT_EQ(programValues, 1);
    for (int i = 0; i < 5; ++i)
    {
        const float value = cindervault::factoryPresets[chosen].values[i];
        EXPECT_EQ(controller().getParamNormalized(static_cast<vst3::ParamID>(i)), static_cast<double>(value));
        if (value != cindervault::parameterInfo[i].defaultValue)
        {
            EXPECT_EQ(handed[i], value) << "value " << i;
        }
    }
    close();
}

TEST_F(Vst3Editor, ScaleTwoIsTwiceThePixels)
{
    HostWindow window(1200, 640);
    ASSERT_EQ(open(window, 2.0f), vst3::kResultOk);
    vst3::ViewRect rect{};
    view->getSize(&rect);
    EXPECT_EQ(rect.right - rect.left, 1200);
    EXPECT_EQ(rect.bottom - rect.top, 640);
    serve();
    const std::vector<cindervault::testsupport::XWindowId> children = window.children();
    ASSERT_EQ(children.size(), 1u);
    unsigned width = 0;
    unsigned height = 0;
    window.childSize(children[0], width, height);
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 640u);
    // Drawn to its far corner: the editor's own background in both bottom
    // corners, not the host window's.
    ASSERT_TRUE(cindervault::testsupport::screenshot("vst3-editor-scale2.png"));
    const long farCorner = cindervault::testsupport::pixelAt("vst3-editor-scale2.png", 1195, 635);
    EXPECT_EQ(farCorner, cindervault::testsupport::pixelAt("vst3-editor-scale2.png", 4, 635));
    EXPECT_NE(farCorner, 0x101010L);
    EXPECT_NE(farCorner, -1L);
    // Back to 1 while open: the host is asked for the new size.
    void* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(vst3::iid::IPlugViewContentScaleSupport.bytes, &scaling), vst3::kResultOk);
    EXPECT_EQ(static_cast<vst3::IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(1.0f), vst3::kResultOk);
    static_cast<vst3::IPlugViewContentScaleSupport*>(scaling)->release();
    ASSERT_EQ(frame.resizes().size(), 1u);
    EXPECT_EQ(frame.resizes()[0].right, 600);
    EXPECT_EQ(frame.resizes()[0].bottom, 320);
    close();
}

// Opened and closed over and over (the ASan tree finds what leaks), and the
// plug-in ended right after a change, while the editor may still be working
// out its decay.
TEST_F(Vst3Editor, OpenedAndClosedAHundredTimes)
{
    HostWindow window(600, 320);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(open(window), vst3::kResultOk) << "round " << i;
        controller().setParamNormalized(0, (i % 10) / 10.0);
        serve(i % 10 == 0 ? 40ms : 0ms);
        close();
        ASSERT_TRUE(frame.watches().empty());
        ASSERT_TRUE(frame.timers().empty());
    }
    EXPECT_TRUE(window.children().empty());
}

TEST_F(Vst3Editor, EndedWhileItsDecayIsWorkedOut)
{
    HostWindow window(600, 320);
    ASSERT_EQ(open(window), vst3::kResultOk);
    serve(40ms);
    controller().setParamNormalized(0, 1.0); // the longest decay
    serve(40ms);
    // The host removes the plug-in: the view goes first, then the instance,
    // with no time in between.
    close();
    instance->controller().setComponentHandler(nullptr);
    instance->component().terminate();
    instance->controller().terminate();
    instance.reset();
}

} // namespace
