// The VST 3 editor view (see view.h).
#include "vst3/view.h"

#include "editor/Editor.h"
#include "plugin/Instance.h"
#include "vst3/CindervaultVst3.h"
#include "vst3/programs.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace cindervault
{

namespace
{

// Puts the plug-in's editor inside a host window and carries traffic both ways between them. The
// host creates the view through createEditorView, sets a frame, then attaches a parent window;
// attaching opens the editor and, outside Windows, registers the view with the frame's run loop
// for events and timer ticks. Those callbacks drive the editor, and its edits come back through
// the private EditorHost methods to the controller. Removal undoes attaching in reverse, and the
// destructor repeats it in case the host did not. The view holds a counted reference on the
// controller for its whole life.
bool sameText(vst3::FIDString a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// Editor indices double as VST 3 parameter ids, the same mapping selectProgram uses when it
// reports a program's values.
vst3::ParamID parameterId(int index) { return static_cast<vst3::ParamID>(index); }

#if defined(_WIN32)
constexpr const char* nativePlatformType = vst3::kPlatformTypeHWND;
constexpr editor::NativeParent::System nativeSystem = editor::NativeParent::System::win32;
#else
constexpr const char* nativePlatformType = vst3::kPlatformTypeX11EmbedWindowID;
constexpr editor::NativeParent::System nativeSystem = editor::NativeParent::System::x11;
#endif

class EditorView final : public vst3::IPlugView,
                         public vst3::IPlugViewContentScaleSupport,
                         public vst3::IEventHandler,
                         public vst3::ITimerHandler,
                         private editor::EditorHost
{
public:
    // Takes a reference on the controller that the destructor gives back, so the reference member
    // stays valid while the view lives.
    explicit EditorView(CindervaultVst3& owner)
        : controller(owner), editorWindow(*this, editor::ValueText::threeDecimalsRounded, owner.editorSampleRate()),
          shownRate(owner.editorSampleRate())
    {
        controller.addRef();
    }

    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // FUnknown, one body for all four bases.
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override
    {
        if (obj == nullptr) return vst3::kInvalidArgument;
        // FUnknown is reached through several bases, so a bare conversion would be ambiguous.
        // Going through IPlugView gives one fixed pointer, which callers may compare to tell
        // whether two interfaces belong to the same object.
        if (vst3::sameUid(iid, vst3::iid::FUnknown) || vst3::sameUid(iid, vst3::iid::IPlugView))
            *obj = static_cast<vst3::IPlugView*>(this);
        else if (vst3::sameUid(iid, vst3::iid::IPlugViewContentScaleSupport))
            *obj = static_cast<vst3::IPlugViewContentScaleSupport*>(this);
        else if (vst3::sameUid(iid, vst3::iid::IEventHandler))
            *obj = static_cast<vst3::IEventHandler*>(this);
        else if (vst3::sameUid(iid, vst3::iid::ITimerHandler))
            *obj = static_cast<vst3::ITimerHandler*>(this);
        else
        {
            *obj = nullptr;
            return vst3::kNoInterface;
        }
        addRef();
        return vst3::kResultOk;
    }
    vst3::uint32 VST3_CALL addRef() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    vst3::uint32 VST3_CALL release() override
    {
        const vst3::uint32 remaining = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        // The acquire-release decrement makes writes done by other threads before their own
        // release visible here before the object is destroyed.
        if (remaining == 0) delete this;
        return remaining;
    }

    // IPlugView
    vst3::tresult VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override
    {
        return sameText(type, nativePlatformType) && editor::Editor::supports(nativeSystem) ? vst3::kResultTrue
                                                                                            : vst3::kResultFalse;
    }

    vst3::tresult VST3_CALL attached(void* parent, vst3::FIDString type) override
    {
        // A second attach while the editor is open is refused. A null type is refused too, because
        // sameText returns false for it.
        if (editorWindow.isOpen() || parent == nullptr || isPlatformTypeSupported(type) != vst3::kResultTrue)
            return vst3::kResultFalse;
#if !defined(_WIN32)
        // Without the host's run loop nothing would ever draw or take input.
        if (frame == nullptr) return vst3::kResultFalse;
        void* loop = nullptr;
        // A successful query hands over a counted reference, which runLoop keeps until dropRunLoop
        // releases it.
        if (frame->queryInterface(vst3::iid::IRunLoop.bytes, &loop) != vst3::kResultOk || loop == nullptr)
            return vst3::kResultFalse;
        runLoop = static_cast<vst3::IRunLoop*>(loop);
#endif
        if (!editorWindow.open({nativeSystem, reinterpret_cast<std::uintptr_t>(parent)}))
        {
            // Gives back the run loop reference just taken, leaving the view ready for another
            // attempt. Where no run loop is used, the pointer is null and this does nothing.
            dropRunLoop();
            return vst3::kResultFalse;
        }
#if !defined(_WIN32)
        handlerRegistered = runLoop->registerEventHandler(this, editorWindow.eventDescriptor()) == vst3::kResultOk;
        timerRegistered = runLoop->registerTimer(this, editor::Editor::timerMilliseconds) == vst3::kResultOk;
        // Both registrations are needed: one delivers input events, the other the regular ticks.
        // If just one succeeded, its flag lets removed() undo that one and leave the other alone.
        if (!handlerRegistered || !timerRegistered)
        {
            removed();
            return vst3::kResultFalse;
        }
#endif
        return vst3::kResultOk;
    }

    vst3::tresult VST3_CALL removed() override
    {
        // Unregistering comes before closing, so the run loop no longer holds the window's event
        // descriptor or calls this view once the window is gone.
        dropRunLoop();
        editorWindow.close();
        return vst3::kResultOk;
    }

    vst3::tresult VST3_CALL onWheel(float /*distance*/) override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3_CALL onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }

    vst3::tresult VST3_CALL getSize(vst3::ViewRect* size) override
    {
        if (size == nullptr) return vst3::kInvalidArgument;
        *size = currentRect();
        return vst3::kResultOk;
    }

    // One size per scale: a larger host window leaves the extra area to the
    // host, a smaller one clips the editor.
    vst3::tresult VST3_CALL onSize(vst3::ViewRect* newSize) override
    {
        return newSize != nullptr ? vst3::kResultOk : vst3::kInvalidArgument;
    }

    vst3::tresult VST3_CALL onFocus(vst3::TBool /*state*/) override { return vst3::kResultOk; }

    // The frame is the host's, kept without a reference as hosts expect; it
    // stays valid until the host sets another or null.
    vst3::tresult VST3_CALL setFrame(vst3::IPlugFrame* newFrame) override
    {
        frame = newFrame;
        return vst3::kResultOk;
    }

    vst3::tresult VST3_CALL canResize() override { return vst3::kResultFalse; }

    vst3::tresult VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override
    {
        if (rect == nullptr) return vst3::kInvalidArgument;
        const vst3::ViewRect fixed = currentRect();
        // Keeps the proposed top-left corner and replaces the extent. With an editor of 600 by
        // 400, a proposal starting at (10, 20) ends at (610, 420), whatever size was asked for.
        rect->right = rect->left + (fixed.right - fixed.left);
        rect->bottom = rect->top + (fixed.bottom - fixed.top);
        return vst3::kResultTrue;
    }

    // IPlugViewContentScaleSupport: before attached (Ardour) or after it, when
    // the window moves to another screen; the new size is asked of the host.
    vst3::tresult VST3_CALL setContentScaleFactor(float factor) override
    {
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // rejected along with values outside 1 to 4.
        if (!(factor >= 1.0f && factor <= 4.0f)) return vst3::kResultFalse;
        if (static_cast<double>(factor) == editorWindow.scale()) return vst3::kResultOk;
        // The scale must change before currentRect() is read below, or the host would be asked for
        // the old size. Before attaching, the scale is just stored and getSize reports the result.
        editorWindow.setScale(static_cast<double>(factor));
        if (editorWindow.isOpen() && frame != nullptr)
        {
            vst3::ViewRect rect = currentRect();
            frame->resizeView(this, &rect);
        }
        return vst3::kResultOk;
    }

    // The run loop's calls.
    void VST3_CALL onFDIsSet(int /*fd*/) override { editorWindow.onEvents(); }
    // Polls the controller's sample rate and forwards it when it differs from the last one shown,
    // so the controller needs no link back to its views. The rate is updated before the editor's
    // own tick, which therefore already works with the new value.
    void VST3_CALL onTimer() override
    {
        const double rate = controller.editorSampleRate();
        if (rate != shownRate)
        {
            shownRate = rate;
            editorWindow.setSampleRate(rate);
        }
        editorWindow.onTimer();
    }

private:
    // Private, so the view cannot be deleted from outside; release() does it when the count
    // reaches zero. The window closes while the controller is still referenced, since the editor's
    // callbacks go through the controller.
    ~EditorView()
    {
        removed();
        controller.release();
    }

    vst3::ViewRect currentRect() const
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        editorWindow.size(width, height);
        return {0, 0, static_cast<vst3::int32>(width), static_cast<vst3::int32>(height)};
    }

    // Safe to call repeatedly: a null runLoop means nothing is held. The reference is released
    // last because the unregister calls still need the loop.
    void dropRunLoop()
    {
        if (runLoop == nullptr) return;
        if (handlerRegistered) runLoop->unregisterEventHandler(this);
        if (timerRegistered) runLoop->unregisterTimer(this);
        handlerRegistered = false;
        timerRegistered = false;
        runLoop->release();
        runLoop = nullptr;
    }

    // editor::EditorHost: the controller's edits, on the thread that drives
    // the view (the host's GUI thread).
    float parameterValue(int index) override { return controller.editorValue(index); }
    void beginEdit(int index) override { controller.editorEdit(CindervaultVst3::EditStep::begin, parameterId(index)); }
    void performEdit(int index, float value) override
    {
        controller.editorEdit(CindervaultVst3::EditStep::perform, parameterId(index), static_cast<double>(value));
    }
    void endEdit(int index) override { controller.editorEdit(CindervaultVst3::EditStep::end, parameterId(index)); }
    // Through the program-change parameter, as the host's own preset menu
    // does: the host records it (undo, automation) and sends it on to the
    // processor, which applies the program in its next block.
    void choosePreset(int preset) override
    {
        // The check keeps the normalized value within 0 to 1. With five programs, for example,
        // preset 2 becomes 2 / 4 = 0.5, and programAt turns that back into round(0.5 * 4) = 2.
        if (preset < 0 || preset >= programCount) return;
        controller.editorEdit(CindervaultVst3::EditStep::begin, programParameterId);
        controller.editorEdit(CindervaultVst3::EditStep::perform, programParameterId, normalizedProgram(preset));
        controller.editorEdit(CindervaultVst3::EditStep::end, programParameterId);
    }

    // Starts at one for the creator's reference, so a new view needs no addRef() before it is
    // handed out.
    std::atomic<vst3::uint32> references{1};
    CindervaultVst3& controller;
    editor::Editor editorWindow;
    // The rate last given to the editor, seeded with the same source as the editor's constructor
    // argument, so the first tick forwards nothing unless the rate has changed since.
    double shownRate;
    vst3::IPlugFrame* frame = nullptr;
    // An owned reference, unlike frame; non-null from a successful query in attached() until
    // dropRunLoop().
    vst3::IRunLoop* runLoop = nullptr;
    // These record which registrations the run loop accepted, so that dropRunLoop() undoes exactly
    // those.
    bool handlerRegistered = false;
    bool timerRegistered = false;
};

} // namespace

vst3::IPlugView* createEditorView(CindervaultVst3& controller) { return newPluginObject<EditorView>(controller); }

} // namespace cindervault
