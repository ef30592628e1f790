// The Win32 back end (cross-built, run under wine): the child window it makes,
// what it refuses, and a hundred openings that leave no window or window
// class behind.
#include "RecordingHost.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace cindervault::editor
{
namespace
{

struct Win32Test : ::testing::Test
{
    void SetUp() override
    {
        // The class is not unregistered in TearDown, so from the second test on this registration
        // fails and the window is made from the class that is already there. The window is
        // therefore what gets asserted, not the registration.
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"EditorTestParent";
        RegisterClassW(&description);
        parent = CreateWindowExW(0, L"EditorTestParent", L"parent", WS_POPUP, 0, 0, 700, 400, nullptr, nullptr,
                                 description.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // Destroying the parent also destroys any child window still in it, so nothing carries over to
    // the next test.
    void TearDown() override { DestroyWindow(parent); }
    NativeParent parentOf(HWND window) const
    {
        return {NativeParent::System::win32, reinterpret_cast<std::uintptr_t>(window)};
    }
    // The editor's window class, registered or not: found through a child's class name.
    static bool classRegistered(const wchar_t* name)
    {
        // GetClassInfoExW needs the structure's size filled in before the call.
        WNDCLASSEXW found{};
        found.cbSize = sizeof found;
        return GetClassInfoExW(GetModuleHandleW(nullptr), name, &found) != FALSE;
    }
    HWND parent = nullptr;
    RecordingHost host;
};

TEST_F(Win32Test, theEditorIsAVisibleChildOfTheParent)
{
    Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
    ASSERT_TRUE(editor.open(parentOf(parent)));
    const auto child = reinterpret_cast<HWND>(editor.window());
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent);
    // The style bits belong to the child alone. IsWindowVisible would also depend on the parent,
    // which was created without WS_VISIBLE.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    EXPECT_NE(style & WS_CHILD, 0u);
    EXPECT_NE(style & WS_VISIBLE, 0u);
    RECT client{};
    GetClientRect(child, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, Editor::baseWidth);
    EXPECT_EQ(client.bottom, Editor::baseHeight);
    // Win32 delivers its events through the message loop, so there is no descriptor to poll.
    EXPECT_EQ(editor.eventDescriptor(), -1);

    editor.setScale(2.0);
    // The window has to have its new size as soon as setScale returns; no timer call or message
    // comes in between.
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 2 * Editor::baseWidth);
    EXPECT_EQ(client.bottom, 2 * Editor::baseHeight);
    editor.hide();
    EXPECT_FALSE(IsWindowVisible(child));
    editor.close();
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(Win32Test, unusableParentsAndSystemsAreRefused)
{
    // Made and destroyed at once to get a handle that is not null but names no window.
    const HWND gone = CreateWindowExW(0, L"EditorTestParent", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    // Three different reasons to refuse: no handle, a stale handle, and a live window offered
    // under the wrong window system.
    const NativeParent refused[] = {
        parentOf(nullptr),
        parentOf(gone),
        {NativeParent::System::x11, reinterpret_cast<std::uintptr_t>(parent)},
    };
    for (const NativeParent& p : refused)
    {
        Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
        EXPECT_FALSE(editor.open(p)) << "parent " << p.handle;
        EXPECT_FALSE(editor.isOpen());
        EXPECT_EQ(editor.window(), 0u);
        // A timer call may still come after a failed open and must do nothing harmful.
        editor.onTimer();
    }
    EXPECT_TRUE(Editor::supports(NativeParent::System::win32));
    EXPECT_FALSE(Editor::supports(NativeParent::System::x11));
}

TEST_F(Win32Test, openedAndClosedAHundredTimesLeavesNoWindowOrClassBehind)
{
    wchar_t className[256] = {};
    for (int i = 0; i < 100; ++i)
    {
        Editor editor(host, ValueText::threeDecimalsRounded, 48000.0);
        ASSERT_TRUE(editor.open(parentOf(parent))) << "opening " << i;
        const auto child = reinterpret_cast<HWND>(editor.window());
        // The name is read while a child exists, since there is no window to ask once the editor
        // has closed.
        GetClassNameW(child, className, 256);
        // Messages waiting for the new window are delivered before it closes, as a host's loop
        // would do.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (i % 2 == 0) editor.close(); // else the destructor closes it
    }
    // GW_CHILD returns the first child, so null means that the parent has none at all.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr) << "child windows left behind";
    EXPECT_FALSE(classRegistered(className)) << "the window class outlived its windows";

    // Two at once share the class; it goes with the last of them.
    auto first = std::make_unique<Editor>(host, ValueText::threeDecimalsRounded, 48000.0);
    auto second = std::make_unique<Editor>(host, ValueText::threeDecimalsRounded, 48000.0);
    ASSERT_TRUE(first->open(parentOf(parent)));
    ASSERT_TRUE(second->open(parentOf(parent)));
    // Closing the first editor must not unregister the class while the second still has a window
    // of it.
    first.reset();
    EXPECT_TRUE(classRegistered(className));
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(second->window())));
    second.reset();
    // The reverse check: once the last window is gone the class must go too, or it would outlive
    // the editor's code in a host that unloads it.
    EXPECT_FALSE(classRegistered(className));
}

} // namespace
} // namespace cindervault::editor
