// The LV2 UI library: the plug-in's editor as an X11 UI, in a binary of its
// own beside the plug-in's in the bundle. The host gives the parent window
// (ui:parent) and drives the editor through ui:idleInterface, on its UI
// thread; edits go out through the host's write function, bracketed by
// ui:touch where the host offers it, and the host's values come in as port
// events, which the editor shows on its next idle call. An echo of our own
// write is a port event like any other: nothing is sent again.
#include "editor/Editor.h"
#include "lv2/ports.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/presetEdits.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace cindervault::lv2
{

namespace
{

// The host's features the UI reads, all optional but the parent.
struct HostFeatures
{
    // Stays null when the host doesn't pass ui:parent; instantiate then gives up, while each of
    // the other fields may stay null and is checked before it is used.
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;

    explicit HostFeatures(const LV2_Feature* const* features)
    {
        // LV2 ends the feature array with a null pointer; a null array is taken as an empty one
        // and leaves all fields at null.
        for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
        {
            const char* uri = (*f)->URI;
            if (uri == nullptr) continue;
            if (std::strcmp(uri, LV2_UI__parent) == 0)
                parent = (*f)->data;
            else if (std::strcmp(uri, LV2_UI__resize) == 0)
                resize = static_cast<const LV2UI_Resize*>((*f)->data);
            else if (std::strcmp(uri, LV2_UI__touch) == 0)
                touch = static_cast<const LV2UI_Touch*>((*f)->data);
            else if (std::strcmp(uri, LV2_URID__map) == 0)
                map = static_cast<const LV2_URID_Map*>((*f)->data);
            else if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
                options = static_cast<const LV2_Options_Option*>((*f)->data);
        }
    }

    // A float option of the host's (ui:scaleFactor, param:sampleRate), or
    // `fallback` where it gives none.
    float floatOption(const char* key, float fallback) const
    {
        // Option keys and types are numbers the host assigns to URIs, so without its map the
        // option array can't be read.
        if (options == nullptr || map == nullptr || map->map == nullptr) return fallback;
        const LV2_URID keyId = map->map(map->handle, key);
        const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
        // The array ends at an entry whose key is 0. Type and size must both match before the
        // cast: a scale factor given as a double is passed over and the fallback returned.
        for (const LV2_Options_Option* o = options; o->key != 0; ++o)
            if (o->key == keyId && o->type == floatType && o->size == sizeof(float) && o->value != nullptr)
                return *static_cast<const float*>(o->value);
        return fallback;
    }
};

// One open editor: host values come in through portEvent, user edits go out through the private
// EditorHost overrides, and both meet in `values`.
class Ui final : private editor::EditorHost
{
public:
    // `features` is read only during construction, but the touch pointer taken from it is kept, so
    // the host's touch struct must outlive this object.
    Ui(LV2UI_Write_Function writeFunction, LV2UI_Controller controllerHandle, const HostFeatures& features)
        : write(writeFunction), controller(controllerHandle), touch(features.touch),
          editorWindow(*this, editor::ValueText::threeDecimalsRounded,
                       static_cast<double>(features.floatOption(LV2_PARAMETERS__sampleRate, 48000.0f)))
    {
        // The editor has the defaults to show until the host's first port events arrive.
        for (int i = 0; i < parameterCount; ++i) values[i] = parameterDefaults[i];
        const float scale = features.floatOption(LV2_UI__scaleFactor, 1.0f);
        // Outside 1 to 4 the editor keeps its own scale: 2.0 is passed on, 0.5 is ignored, and so
        // is NaN, which fails both comparisons.
        if (scale >= 1.0f && scale <= 4.0f) editorWindow.setScale(static_cast<double>(scale));
    }

    bool open(void* parent)
    {
        return editorWindow.open({editor::NativeParent::System::x11, reinterpret_cast<std::uintptr_t>(parent)});
    }
    editor::Editor& window() { return editorWindow; }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        // Format 0 is LV2's plain float for a control port.
        if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
        // Controls start at port 4, so port 6 lands in values[2]; events for the audio ports 0 to
        // 3 are dropped.
        if (port < portFirstControl || port >= portCount) return;
        values[port - portFirstControl] = *static_cast<const float*>(buffer);
    }

    int idle()
    {
        editorWindow.onEvents();
        editorWindow.onTimer();
        // Zero tells the host to go on calling; non-zero would mean the UI has closed.
        return 0;
    }

private:
    static std::uint32_t portOf(int index) { return portFirstControl + static_cast<std::uint32_t>(index); }
    static bool isParameter(int index) { return index >= 0 && index < parameterCount; }

    float parameterValue(int index) override { return isParameter(index) ? values[index] : 0.0f; }
    void beginEdit(int index) override
    {
        if (touch != nullptr && touch->touch != nullptr && isParameter(index))
            touch->touch(touch->handle, portOf(index), true);
    }
    void performEdit(int index, float value) override
    {
        if (!isParameter(index)) return;
        // Stored before the write, so parameterValue already returns the new value whether or not
        // the host echoes it.
        values[index] = value;
        write(controller, portOf(index), sizeof value, 0, &value);
    }
    void endEdit(int index) override
    {
        if (touch != nullptr && touch->touch != nullptr && isParameter(index))
            touch->touch(touch->handle, portOf(index), false);
    }
    // LV2 has no program parameter: a preset is the user's edit of the values.
    void choosePreset(int preset) override
    {
        // EditorHost is a private base, so this conversion compiles only inside the class; calls
        // through the reference reach the overrides above.
        editor::EditorHost& edits = *this;
        editPresetValues(preset, edits);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    float values[parameterCount] = {};
    // Declared last, so it is constructed after the fields its callbacks use and destroyed before
    // them.
    editor::Editor editorWindow;
};

const std::string& uiUri()
{
    // Static because the descriptor keeps a pointer into this string.
    static const std::string uri = std::string(identity::lv2Uri) + uiUriSuffix;
    return uri;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || std::strcmp(pluginUri, identity::lv2Uri) != 0 || write == nullptr || widget == nullptr)
        return nullptr;
    const HostFeatures host(features);
    if (host.parent == nullptr || !editor::Editor::supports(editor::NativeParent::System::x11)) return nullptr;
    std::unique_ptr<Ui> ui;
    // The caller is a C host, so an exception from construction becomes a null handle here.
    try
    {
        ui = std::make_unique<Ui>(write, controller, host);
    }
    catch (...)
    {
        return nullptr;
    }
    // On failure the unique_ptr destroys the Ui on the way out.
    if (!ui->open(host.parent)) return nullptr;
    *widget = reinterpret_cast<LV2UI_Widget>(ui->window().window());
    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
    {
        // The size is asked for only after open has succeeded.
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        ui->window().size(width, height);
        host.resize->ui_resize(host.resize->handle, static_cast<int>(width), static_cast<int>(height));
    }
    // Ownership passes to the host, which gives the handle back to cleanup.
    return ui.release();
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (handle != nullptr) static_cast<Ui*>(handle)->portEvent(port, size, format, buffer);
}

// A null handle reports the UI as closed.
int idle(LV2UI_Handle handle) { return handle != nullptr ? static_cast<Ui*>(handle)->idle() : 1; }

const LV2UI_Idle_Interface idleInterface = {idle};

const void* extensionData(const char* uri)
{
    // The host finds the idle callback through this lookup.
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

} // namespace

} // namespace cindervault::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor = {cindervault::lv2::uiUri().c_str(), cindervault::lv2::instantiate,
                                                cindervault::lv2::cleanup, cindervault::lv2::portEvent,
                                                cindervault::lv2::extensionData};
    // Hosts count up from index 0 until they get null, so this library offers one UI.
    return index == 0 ? &descriptor : nullptr;
}
