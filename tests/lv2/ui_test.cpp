// The LV2 UI as a host embeds it: found through lilv from the plug-in's URI
// (its class, binary and features as the bundle describes them), its library
// opened and instantiated with a parent window of the host's own under a
// private X server, driven by idle calls from this thread's loop and by the
// pointer through xdotool. Edits must reach the host's write function on this
// thread, inside ui:touch brackets, and a port event must never be sent back.
#include "plugin/presets.h"
#include "tests/support/editorLayout.h"
#include "tests/support/xServerTest.h"
#include "tests/support/xSession.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using cindervault::testsupport::HostLoop;
using cindervault::testsupport::HostWindow;

constexpr const char* pluginUri = "urn:brackenfold:cindervault";
// The five controls sit on consecutive ports from here, so control index i is port 4 + i: index 0
// is port 4 and index 4 is port 8.
constexpr std::uint32_t firstControlPort = 4;

using cindervault::testsupport::choosePresetWithThePointer;
using cindervault::testsupport::dragControl;
using cindervault::testsupport::draggedFromDefault;

#ifndef CINDERVAULT_LV2_PATH
#define CINDERVAULT_LV2_PATH ""
#endif

// The UI's binary and URI as a host finds them through lilv.
struct FoundUi
{
    std::string uri;
    // Stays empty unless findUi finds exactly one UI, which is what SetUp tests before it opens
    // the library.
    std::string binary;
    bool x11 = false;
    bool needsParent = false;
    bool idleInterface = false;
};

// Asks lilv for the UI's description and copies the answers into plain strings and flags, so
// nothing in the result refers to the lilv world, which is freed before the return. If the plug-in
// is missing, or has no UI or more than one, the result keeps its defaults.
FoundUi findUi()
{
    FoundUi found;
    LilvWorld* world = lilv_world_new();
    LilvNode* path = lilv_new_string(world, CINDERVAULT_LV2_PATH);
    // Has to come before lilv_world_load_all: the option replaces the search path that lilv would
    // otherwise take from the environment or its defaults, so an installed copy of the plug-in is
    // not picked up instead.
    lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvUIs* uis = plugin != nullptr ? lilv_plugin_get_uis(plugin) : nullptr;
    if (uis != nullptr && lilv_uis_size(uis) == 1)
    {
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        // The node belongs to the world; assigning to a std::string copies its text before the
        // world goes.
        found.uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
        // Unlike the nodes above, the parsed path is allocated for the caller, hence the lilv_free
        // once it has been copied.
        char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        found.binary = file;
        lilv_free(file);
        LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
        found.x11 = lilv_ui_is_a(ui, x11);
        LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
        LilvNode* parent = lilv_new_uri(world, LV2_UI__parent);
        // True if the loaded data holds the statement that this UI has ui:parent as a required
        // feature; the idle interface is looked up the same way below, as extension data.
        found.needsParent = lilv_world_ask(world, lilv_ui_get_uri(ui), required, parent);
        LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
        LilvNode* idle = lilv_new_uri(world, LV2_UI__idleInterface);
        found.idleInterface = lilv_world_ask(world, lilv_ui_get_uri(ui), extension, idle);
        for (LilvNode* node : {x11, required, parent, extension, idle}) lilv_node_free(node);
    }
    // The collection and the nodes made here are the caller's to free, and go before the world
    // they came from. The plug-in and the list of plug-ins belong to the world and are not freed
    // separately.
    if (uis != nullptr) lilv_uis_free(uis);
    lilv_node_free(uri);
    lilv_node_free(path);
    lilv_world_free(world);
    return found;
}

// The host's side: what the UI writes and touches, on which thread.
struct Recorded
{
    enum class Kind
    {
        touchOn,
        write,
        touchOff
    };
    Kind kind;
    std::uint32_t port;
    float value;
    bool onHostThread;
};

// Plays the host for one UI instance. The fixture passes itself as the controller and as the
// handle of each callback feature, so the static callbacks cast that pointer back and log into
// calls, resizes and uris. A test stores the result of instantiate in handle, which the idle
// timer, portEvent and TearDown all read.
class Lv2Ui : public cindervault::testsupport::XServerTest
{
protected:
    // Loading the bundles is done once for the suite and shared through found. These static
    // functions hide the base class's, so they have to call them explicitly.
    static void SetUpTestSuite()
    {
        XServerTest::SetUpTestSuite();
        found = new FoundUi(findUi());
    }
    static void TearDownTestSuite()
    {
        delete found;
        found = nullptr;
        XServerTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ASSERT_TRUE(serverRunning()) << "Xvfb did not start";
        ASSERT_FALSE(found->binary.empty()) << "lilv finds no UI";
        // RTLD_NOW resolves every function the library needs at once, so a missing symbol fails
        // here with dlerror's message and not in the middle of a test.
        library = dlopen(found->binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        // Hosts count the index up until they get null, so null at 1 means the library offers a
        // single UI.
        EXPECT_EQ(entry(1), nullptr);
    }

    // Also runs when an assertion in SetUp has failed, hence the null checks. Cleanup must precede
    // dlclose because its code lives in the library, and the thread check comes last so that it
    // covers calls made during cleanup too.
    void TearDown() override
    {
        if (handle != nullptr) descriptor->cleanup(handle);
        handle = nullptr;
        if (library != nullptr) dlclose(library);
        for (const Recorded& call : calls)
            EXPECT_TRUE(call.onHostThread) << "the UI called its host off the host's UI thread";
    }

    // Format 0 is LV2's plain control value, a single float. Size and format are asserted before
    // the buffer is read as one, and a failed assertion returns without recording the call.
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                      const void* buffer)
    {
        auto* self = static_cast<Lv2Ui*>(controller);
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(format, 0u);
        self->record(Recorded::Kind::write, port, *static_cast<const float*>(buffer));
    }
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
    {
        static_cast<Lv2Ui*>(handle)->record(grabbed ? Recorded::Kind::touchOn : Recorded::Kind::touchOff, port, 0.0f);
    }
    // Only notes the requested size and reports success with 0; the host's window is left as it
    // is.
    static int resize(LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<Lv2Ui*>(handle)->resizes.push_back({width, height});
        return 0;
    }
    // Gives each new URI the next number and a known one its old number. Counting starts at 1
    // because 0 is reserved in LV2 for no URID; since entries are never removed, size + 1 is
    // always unused.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<Lv2Ui*>(handle)->uris;
        const auto known = uris.find(uri);
        if (known != uris.end()) return known->second;
        const LV2_URID id = static_cast<LV2_URID>(uris.size() + 1);
        uris[uri] = id;
        return id;
    }
    void record(Recorded::Kind kind, std::uint32_t port, float value)
    {
        calls.push_back({kind, port, value, std::this_thread::get_id() == hostThread});
    }

    // Ardour's features: parent, resize, touch, URID map, options (the scale).
    LV2UI_Handle instantiate(unsigned long parent, float scale = 1.0f, bool withTouch = true,
                             const char* plugin = pluginUri)
    {
        // Kept in a member because the option below carries its address, which must outlive this
        // call.
        scaleOption = scale;
        // The window id itself travels in the data pointer; it is not the address of an id.
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        resizeData = {this, &Lv2Ui::resize};
        resizeFeature = {LV2_UI__resize, &resizeData};
        touchData = {this, &Lv2Ui::touch};
        touchFeature = {LV2_UI__touch, &touchData};
        mapData = {this, &Lv2Ui::map};
        mapFeature = {LV2_URID__map, &mapData};
        // The keys go through the same map the UI is given, so both sides arrive at the same
        // numbers.
        options[0] = {LV2_OPTIONS_INSTANCE,       0,           map(this, LV2_UI__scaleFactor), sizeof(float),
                      map(this, LV2_ATOM__Float), &scaleOption};
        // An all-zero entry ends the options array, as the null pointer ends the feature list
        // below.
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        optionsFeature = {LV2_OPTIONS__options, options};
        features.clear();
        // A parent of 0 leaves the feature out altogether, which is how a test plays a host that
        // offers none.
        if (parent != 0) features.push_back(&parentFeature);
        features.push_back(&resizeFeature);
        if (withTouch) features.push_back(&touchFeature);
        features.push_back(&mapFeature);
        features.push_back(&optionsFeature);
        features.push_back(nullptr);
        // Cleared so that a widget left by an earlier instance cannot pass for this one's.
        widget = nullptr;
        return descriptor->instantiate(descriptor, plugin, "", &Lv2Ui::write, this, &widget, features.data());
    }

    void portEvent(std::uint32_t port, float value) { descriptor->port_event(handle, port, sizeof value, 0, &value); }

    // The timers are rebuilt from the current handle, so the loop can exist before a UI is opened
    // and gets no timer once handle is null again. No watches are added: the UI is driven by its
    // idle call alone.
    HostLoop loop{[this](std::vector<HostLoop::Watch>&, std::vector<HostLoop::Timer>& timers)
                  {
                      timers.clear();
                      if (handle == nullptr) return;
                      const auto* idle =
                          static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
                      timers.push_back({33, [this, idle] { idle->idle(handle); }});
                  }};
    void serve(std::chrono::milliseconds duration = 100ms) { loop.run(duration); }

    static FoundUi* found;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    // Taken when the fixture is constructed, on the thread that runs the test body; record
    // compares every callback's thread with it.
    std::thread::id hostThread = std::this_thread::get_id();
    std::vector<Recorded> calls;
    std::vector<std::pair<int, int>> resizes;
    std::map<std::string, LV2_URID> uris;
    float scaleOption = 1.0f;
    // The UI receives pointers to these structures and to the data blocks below, so they are
    // members and not locals of instantiate.
    LV2_Feature parentFeature{}, resizeFeature{}, touchFeature{}, mapFeature{}, optionsFeature{};
    LV2UI_Resize resizeData{};
    LV2UI_Touch touchData{};
    LV2_URID_Map mapData{};
    LV2_Options_Option options[2]{};
    std::vector<const LV2_Feature*> features;
};

FoundUi* Lv2Ui::found = nullptr;

TEST_F(Lv2Ui, TheBundleDescribesAnEmbeddedX11Ui)
{
    EXPECT_EQ(found->uri, std::string(pluginUri) + "#ui");
    // A host picks the descriptor by comparing this string with the URI from the bundle, so the
    // two must be identical.
    EXPECT_STREQ(descriptor->URI, found->uri.c_str());
    EXPECT_TRUE(found->x11);
    EXPECT_TRUE(found->needsParent);
    EXPECT_TRUE(found->idleInterface);
    EXPECT_NE(descriptor->extension_data(LV2_UI__idleInterface), nullptr);
    EXPECT_EQ(descriptor->extension_data(LV2_UI__showInterface), nullptr);
}

TEST_F(Lv2Ui, RefusedCleanly)
{
    HostWindow window(600, 320);
    EXPECT_EQ(instantiate(0), nullptr) << "no parent";
    EXPECT_EQ(instantiate(0x7FFFFFF0), nullptr) << "a parent the server does not know";
    EXPECT_EQ(instantiate(window.id(), 1.0f, true, "urn:someone:else"), nullptr) << "another plug-in";
    // Copied before the variable is removed, since getenv's pointer need not survive that. The
    // environment belongs to the whole process, so it is restored for the tests that follow.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(instantiate(window.id()), nullptr) << "no X display";
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(window.children().empty());
}

// Each control dragged: touch, writes, untouch on its port, on this thread;
// the host's echo of each write changes nothing and is not written back.
TEST_F(Lv2Ui, DraggingEachControlWritesItsPortInsideATouch)
{
    HostWindow window(600, 320);
    handle = instantiate(window.id());
    ASSERT_NE(handle, nullptr);
    // For an X11 UI the widget is the window id in pointer form, and that window must be a child
    // of the one the host passed.
    EXPECT_EQ(reinterpret_cast<unsigned long>(widget), window.children().at(0));
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], std::make_pair(600, 320));
    serve();
    EXPECT_TRUE(cindervault::testsupport::screenshot("lv2-editor-open.png"));
    for (int index = 0; index < 5; ++index)
    {
        calls.clear();
        // Ardour echoes each write straight back as a port event.
        std::size_t echoed = 0;
        ASSERT_TRUE(dragControl(index,
                                [&]
                                {
                                    serve(60ms);
                                    // The index lives outside the callback, so each write is
                                    // echoed once over the whole drag. The size is read afresh
                                    // each time round, so a write provoked by an echo is seen as
                                    // well.
                                    for (; echoed < calls.size(); ++echoed)
                                        if (calls[echoed].kind == Recorded::Kind::write)
                                            portEvent(calls[echoed].port, calls[echoed].value);
                                }));
        const std::uint32_t port = firstControlPort + static_cast<std::uint32_t>(index);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().kind, Recorded::Kind::touchOn);
        EXPECT_EQ(calls.back().kind, Recorded::Kind::touchOff);
        for (const Recorded& call : calls) EXPECT_EQ(call.port, port);
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].kind, Recorded::Kind::write);
        // The last call is the untouch, so the one before it is the final write: with five calls,
        // index 3.
        EXPECT_NEAR(calls[calls.size() - 2].value, draggedFromDefault(index), 0.01f);
        const std::size_t before = calls.size();
        serve(100ms);
        EXPECT_EQ(calls.size(), before) << "nothing is written on the host's echo";
    }
}

// Without ui:touch the writes alone.
TEST_F(Lv2Ui, WithoutTouchTheWritesAlone)
{
    HostWindow window(600, 320);
    handle = instantiate(window.id(), 1.0f, false);
    ASSERT_NE(handle, nullptr);
    serve();
    ASSERT_TRUE(dragControl(2, [this] { serve(60ms); }));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(calls.empty());
    for (const Recorded& call : calls) EXPECT_EQ(call.kind, Recorded::Kind::write);
}

TEST_F(Lv2Ui, PortEventsRedrawTheControl)
{
    HostWindow window(600, 320);
    handle = instantiate(window.id());
    ASSERT_NE(handle, nullptr);
    // Puts all controls at a known value first, so the later event for control 1 moves it from 0.5
    // to 1.0.
    for (std::uint32_t i = 0; i < 5; ++i) portEvent(firstControlPort + i, 0.5f);
    serve();
    ASSERT_TRUE(cindervault::testsupport::screenshot("lv2-editor-before.png"));
    portEvent(firstControlPort + 1, 1.0f);
    portEvent(0, 1.0f);                    // an audio port: ignored
    portEvent(firstControlPort + 5, 1.0f); // past the controls: ignored
    serve(60ms);
    ASSERT_TRUE(cindervault::testsupport::screenshot("lv2-editor-after.png"));
    EXPECT_GT(cindervault::testsupport::differingPixels("lv2-editor-before.png", "lv2-editor-after.png",
                                                        cindervault::testsupport::controlCrop(1)),
              0);
    // Control 0 must stay identical to the pixel, which also shows that the event for port 0 was
    // not taken for it.
    EXPECT_EQ(cindervault::testsupport::differingPixels("lv2-editor-before.png", "lv2-editor-after.png",
                                                        cindervault::testsupport::controlCrop(0)),
              0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Lv2Ui, ThePresetRowWritesTheFiveValues)
{
    HostWindow window(600, 320);
    handle = instantiate(window.id());
    ASSERT_NE(handle, nullptr);
    serve();
    constexpr int chosen = 7;
    ASSERT_TRUE(choosePresetWithThePointer(chosen, [this] { serve(100ms); }));
    // Five controls with touch, write and untouch each make 15 calls; control 2, for example, has
    // calls 6 to 8 and its write goes to port 6.
    ASSERT_EQ(calls.size(), 15u);
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(calls[3 * i].kind, Recorded::Kind::touchOn);
        EXPECT_EQ(calls[3 * i + 1].kind, Recorded::Kind::write);
        EXPECT_EQ(calls[3 * i + 1].port, firstControlPort + i);
        EXPECT_EQ(calls[3 * i + 1].value, cindervault::factoryPresets[chosen].values[i]);
        EXPECT_EQ(calls[3 * i + 2].kind, Recorded::Kind::touchOff);
    }
}

TEST_F(Lv2Ui, TheScaleFactorOptionDoublesThePixels)
{
    HostWindow window(1200, 640);
    handle = instantiate(window.id(), 2.0f);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(resizes.size(), 1u);
    // Twice 600 by 320. The size asked of the host and the real size of the window are checked
    // separately.
    EXPECT_EQ(resizes[0], std::make_pair(1200, 640));
    unsigned width = 0;
    unsigned height = 0;
    window.childSize(reinterpret_cast<unsigned long>(widget), width, height);
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 640u);
}

TEST_F(Lv2Ui, OpenedAndClosedAHundredTimes)
{
    HostWindow window(600, 320);
    for (int i = 0; i < 100; ++i)
    {
        handle = instantiate(window.id());
        ASSERT_NE(handle, nullptr) << "round " << i;
        // Sent before any idle call, with values running from 0.0 to 0.9 and round again.
        portEvent(firstControlPort, static_cast<float>(i % 10) / 10.0f);
        // Every tenth round is served for 40 ms; the others are closed with next to no time in the
        // loop, which covers a UI that goes away soon after opening.
        serve(i % 10 == 0 ? 40ms : 0ms);
        descriptor->cleanup(handle);
        // Keeps TearDown from cleaning up the last instance a second time.
        handle = nullptr;
    }
    EXPECT_TRUE(window.children().empty());
}

} // namespace
