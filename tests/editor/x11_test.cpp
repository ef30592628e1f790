// The X11 back end on a private X server (with-xvfb.sh): the child window it
// makes, what it refuses without harm, and a hundred openings that leave
// nothing behind.
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace cindervault::editor
{
namespace
{

// The count includes the entries for the directory itself and its parent as well as the descriptor
// opened for the reading. These are the same on every call, so only the difference between two
// counts means anything.
int openDescriptors()
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (fds != nullptr && readdir(fds) != nullptr) ++count;
    if (fds != nullptr) closedir(fds);
    return count;
}

int hostErrors = 0;
// Counts the error and returns, where Xlib's default handler would end the process. Xlib ignores
// the returned value.
int hostHandler(Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

struct X11Test : ::testing::Test
{
    void SetUp() override
    {
        // As the editor does: a busy server may turn a connection away once.
        for (int attempt = 0; attempt < 3 && display == nullptr; ++attempt)
        {
            // The pause comes before a retry only, so a first attempt that succeeds costs no time.
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            display = XOpenDisplay(nullptr);
        }
        ASSERT_NE(display, nullptr) << "run under with-xvfb.sh";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 400, 0, 0, 0);
        XMapWindow(display, parent);
        // The editor opens a connection of its own, and requests on two connections have no common
        // order. The round trip makes sure that the server knows the parent before the editor uses
        // it.
        XSync(display, False);
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp failed, and then there is no connection
        // to close.
        if (display == nullptr) return;
        XDestroyWindow(display, parent);
        XSync(display, False); // see tests/support/xSession.cpp
        XCloseDisplay(display);
    }
    Display* display = nullptr;
    Window parent = 0;
    RecordingHost host;
};

TEST_F(X11Test, theEditorIsAMappedChildOfTheParentWithXembedInfo)
{
    Editor editor(host, ValueText::threeDecimalsRounded, 44100.0);
    ASSERT_TRUE(editor.open({NativeParent::System::x11, parent}));
    EXPECT_GE(editor.eventDescriptor(), 0);
    const auto child = static_cast<Window>(editor.window());
    XSync(display, False);

    Window root = 0, itsParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(display, child, &root, &itsParent, &children, &count), 0);
    // Xlib allocates the list of children, which has to be freed although only the parent is of
    // interest. It is null when there are none.
    if (children != nullptr) XFree(children);
    EXPECT_EQ(itsParent, parent);

    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, child, &attributes), 0);
    EXPECT_EQ(attributes.width, Editor::baseWidth);
    EXPECT_EQ(attributes.height, Editor::baseHeight);
    // IsViewable requires the window and all its ancestors to be mapped, which is why SetUp maps
    // the parent.
    EXPECT_EQ(attributes.map_state, IsViewable);

    const Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for at most two 32-bit items from the start of the property, whatever its type.
    ASSERT_EQ(XGetWindowProperty(display, child, embedInfo, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    ASSERT_EQ(items, 2u);
    // Xlib hands out 32-bit property items as an array of long, even where a long has 64 bits, so
    // reading them as 32-bit integers would give wrong words there.
    const auto* words = reinterpret_cast<const long*>(data);
    EXPECT_EQ(words[0], 0) << "version";
    EXPECT_EQ(words[1], 1) << "mapped";
    XFree(data);

    editor.setScale(2.0);
    editor.onTimer();
    // Waits for the server to answer before the new size is asked for on this connection.
    XSync(display, False);
    ASSERT_NE(XGetWindowAttributes(display, child, &attributes), 0);
    EXPECT_EQ(attributes.width, 2 * Editor::baseWidth);
    EXPECT_EQ(attributes.height, 2 * Editor::baseHeight);

    editor.hide();
    XSync(display, False);
    XGetWindowAttributes(display, child, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    editor.close();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.window(), 0u);
}

// The row of controls as the server shows it (the decay panel below it
// changes as measurements arrive).
std::vector<unsigned long> controlRow(Display* display, Window window)
{
    // Lets the server finish this connection's earlier requests before the picture is taken.
    XSync(display, False);
    // Rows 52 to 181 over the full base width, which fits a window at scale 1 only.
    XImage* image = XGetImage(display, window, 0, 52, Editor::baseWidth, 130, AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    // An empty result stands for a failed read. The caller has to rule it out, or two failures
    // would compare as equal pictures.
    if (image == nullptr) return pixels;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) pixels.push_back(XGetPixel(image, x, y));
    // Frees the pixel data together with the image, so the pixels are copied out first.
    XDestroyImage(image);
    return pixels;
}

TEST_F(X11Test, aHostChangeReachesTheWindowOnTheNextTick)
{
    Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
    ASSERT_TRUE(editor.open({NativeParent::System::x11, parent}));
    const auto child = static_cast<Window>(editor.window());
    // The first tick brings the window up to date before the reference picture is taken.
    editor.onTimer();
    const std::vector<unsigned long> before = controlRow(display, child);
    ASSERT_FALSE(before.empty());
    // Two reads without a change must agree; only then does a difference further down prove that
    // the new value was drawn.
    EXPECT_EQ(controlRow(display, child), before);
    host.values[parameterDryWet] = 0.875f;
    editor.onTimer();
    EXPECT_NE(controlRow(display, child), before) << "the new Dry/Wet is not in the window";
    // Back to the default: the same values must give the same pixels, with nothing left over from
    // the earlier drawing.
    host.values[parameterDryWet] = parameterDefaults[parameterDryWet];
    editor.onTimer();
    EXPECT_EQ(controlRow(display, child), before);
}

TEST_F(X11Test, unusableParentsAndSystemsAreRefusedAndTheHostsHandlerKept)
{
    // A window destroyed at once leaves an id that is not zero but names nothing on the server.
    const Window gone = XCreateSimpleWindow(display, parent, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    // Installed after the sync, so the count covers the editor's attempts and not the preparation
    // above.
    XSetErrorHandler(hostHandler);
    hostErrors = 0;
    const NativeParent refused[] = {
        {NativeParent::System::x11, 0},
        {NativeParent::System::x11, gone},
        {NativeParent::System::win32, parent},
    };
    for (const NativeParent& p : refused)
    {
        Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
        EXPECT_FALSE(editor.open(p)) << "parent " << p.handle;
        EXPECT_FALSE(editor.isOpen());
        EXPECT_EQ(editor.window(), 0u);
        EXPECT_EQ(editor.eventDescriptor(), -1);
        editor.onTimer(); // harmless when closed
        editor.onEvents();
    }
    EXPECT_EQ(hostErrors, 0) << "the editor's errors reached the host's handler";
    // XSetErrorHandler returns the handler it replaces, so this one call checks that ours was
    // still in place and also puts Xlib's default back for the following tests.
    EXPECT_EQ(XSetErrorHandler(nullptr), &hostHandler) << "the host's handler was not restored";

    // With no display to connect to.
    const std::string ownDisplay = std::getenv("DISPLAY");
    // The editor looks up the display by itself when it opens, so changing the variable is enough
    // to make its connection fail.
    setenv("DISPLAY", ":65000", 1);
    Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
    EXPECT_FALSE(editor.open({NativeParent::System::x11, parent}));
    // Has to be restored: the SetUp of later tests finds its server through the same variable.
    setenv("DISPLAY", ownDisplay.c_str(), 1);
    EXPECT_TRUE(Editor::supports(NativeParent::System::x11));
    EXPECT_FALSE(Editor::supports(NativeParent::System::win32));
}

TEST_F(X11Test, aParentDestroyedUnderTheEditorIsSurvived)
{
    const Window doomed = XCreateSimpleWindow(display, parent, 0, 0, 600, 320, 0, 0, 0);
    XMapWindow(display, doomed);
    XSync(display, False);
    Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
    ASSERT_TRUE(editor.open({NativeParent::System::x11, doomed}));
    // The server destroys subwindows along with their parent, so the editor's own window goes too,
    // without the editor having asked for it.
    XDestroyWindow(display, doomed);
    // Makes sure that the windows are gone before the editor draws; otherwise its requests could
    // still arrive in time and succeed.
    XSync(display, False);
    // Requests for a missing window come back as X errors, and the default handler would end the
    // test program. Getting to the end of the test is the proof that the editor deals with them.
    editor.setScale(1.5); // draws into a window that is gone
    editor.onTimer();
    editor.onEvents();
    editor.close();
}

TEST_F(X11Test, openedAndClosedAHundredTimesLeavesNothingBehind)
{
    {
        // Whatever the process opens once and keeps is opened here, so it is already in the count
        // taken below and does not look like a leak.
        Editor warmUp(host, ValueText::threeDecimalsRounded, 48000.0);
        ASSERT_TRUE(warmUp.open({NativeParent::System::x11, parent}));
    }
    // Taken after the first editor has closed but with the test's own connection open, as it will
    // be at the second count.
    const int descriptors = openDescriptors();
    for (int i = 0; i < 100; ++i)
    {
        Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
        ASSERT_TRUE(editor.open({NativeParent::System::x11, parent})) << "opening " << i;
        editor.onTimer();
        editor.onEvents();
        if (i % 2 == 0) editor.close(); // else the destructor closes it
    }
    // Each editor holds a connection while it is open, so even one left unclosed in the hundred
    // would raise this count.
    EXPECT_EQ(openDescriptors(), descriptors);
    Window root = 0, itsParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &itsParent, &children, &count);
    if (children != nullptr) XFree(children);
    // The parent lives through all the openings, so a window that an editor failed to destroy
    // would still be listed under it.
    EXPECT_EQ(count, 0u) << "child windows left behind";
}

} // namespace
} // namespace cindervault::editor
