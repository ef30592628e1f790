// The CLAP editor (see gui.h): the gui extension's callbacks check their
// arguments and forward to the instance's ClapGui.
#include "clap/gui.h"

#include "clap/CindervaultClap.h"
#include "plugin/presetEdits.h"

#include <cstring>
#include <memory>

namespace cindervault
{

namespace
{

#if defined(_WIN32)
constexpr const char* nativeApi = clap::windowApiWin32;
constexpr editor::NativeParent::System nativeSystem = editor::NativeParent::System::win32;
#else
constexpr const char* nativeApi = clap::windowApiX11;
constexpr editor::NativeParent::System nativeSystem = editor::NativeParent::System::x11;
#endif

CindervaultClap* instance(const clap::clap_plugin* plugin) { return CindervaultClap::fromRecord(plugin); }

ClapGui* guiOf(const clap::clap_plugin* plugin)
{
    CindervaultClap* self = instance(plugin);
    return self != nullptr ? self->editor().get() : nullptr;
}

// On X11 nothing draws or takes input unless the host serves the
// connection's descriptor and a timer.
bool hostCanDrive(const CindervaultClap& self)
{
#if defined(_WIN32)
    (void)self;
    return true;
#else
    const clap::clap_host_timer_support* timers = self.hostTimers();
    const clap::clap_host_posix_fd_support* descriptors = self.hostDescriptors();
    return timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr &&
           descriptors != nullptr && descriptors->register_fd != nullptr && descriptors->unregister_fd != nullptr;
#endif
}

// What the plug-in can embed in, whatever the host: hosts ask this while
// scanning, often from a host of their scanner's that offers no services at
// all (Qtractor's does), and show no editor later if the answer was no. A
// host that cannot drive the editor is refused at create.
bool CLAP_ABI guiIsApiSupported(const clap::clap_plugin* plugin, const char* api, bool isFloating)
{
    return instance(plugin) != nullptr && api != nullptr && !isFloating && std::strcmp(api, nativeApi) == 0 &&
           editor::Editor::supports(nativeSystem);
}

bool CLAP_ABI guiGetPreferredApi(const clap::clap_plugin* plugin, const char** api, bool* isFloating)
{
    if (!guiIsApiSupported(plugin, nativeApi, false) || api == nullptr || isFloating == nullptr) return false;
    *api = nativeApi;
    *isFloating = false;
    return true;
}

// Cheap: no window until set_parent, but the size is known from here on
// (some hosts ask for it only after set_parent).
bool CLAP_ABI guiCreate(const clap::clap_plugin* plugin, const char* api, bool isFloating)
{
    CindervaultClap* self = instance(plugin);
    if (self == nullptr || self->editor() || !guiIsApiSupported(plugin, api, isFloating) || !hostCanDrive(*self))
        return false;
    try
    {
        self->editor() = std::make_unique<ClapGui>(*self);
    }
    catch (...)
    {
        return false;
    }
    return true;
}

void CLAP_ABI guiDestroy(const clap::clap_plugin* plugin)
{
    if (CindervaultClap* self = instance(plugin)) self->editor().reset();
}

// Once embedded, a new scale is a new size, which the host is asked for; a
// host may ask for the size inside that call, so the new one is set first,
// and the old one comes back if the host says no.
bool CLAP_ABI guiSetScale(const clap::clap_plugin* plugin, double scale)
{
    CindervaultClap* self = instance(plugin);
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || !(scale >= 1.0 && scale <= 4.0)) return false;
    const double previous = gui->window().scale();
    gui->window().setScale(scale);
    const clap::clap_host_gui* hostGui = self->hostGui();
    if (!gui->window().isOpen() || scale == previous || hostGui == nullptr || hostGui->request_resize == nullptr)
        return true;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    gui->window().size(width, height);
    if (hostGui->request_resize(self->hostRecord(), width, height)) return true;
    gui->window().setScale(previous);
    return false;
}

bool CLAP_ABI guiGetSize(const clap::clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || width == nullptr || height == nullptr) return false;
    gui->window().size(*width, *height);
    return true;
}

// One size per scale.
bool CLAP_ABI guiCanResize(const clap::clap_plugin*) { return false; }
bool CLAP_ABI guiGetResizeHints(const clap::clap_plugin* plugin, clap::clap_gui_resize_hints* hints)
{
    if (guiOf(plugin) == nullptr || hints == nullptr) return false;
    *hints = {false, false, false, 0, 0};
    return true;
}
bool CLAP_ABI guiAdjustSize(const clap::clap_plugin*, std::uint32_t*, std::uint32_t*) { return false; }

bool CLAP_ABI guiSetSize(const clap::clap_plugin* plugin, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t ownWidth = 0;
    std::uint32_t ownHeight = 0;
    return guiGetSize(plugin, &ownWidth, &ownHeight) && width == ownWidth && height == ownHeight;
}

bool CLAP_ABI guiSetParent(const clap::clap_plugin* plugin, const clap::clap_window* window)
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr && window != nullptr && window->api != nullptr && std::strcmp(window->api, nativeApi) == 0 &&
           gui->attach(*window);
}

// Embedded only: no floating window to keep above another.
bool CLAP_ABI guiSetTransient(const clap::clap_plugin*, const clap::clap_window*) { return false; }
void CLAP_ABI guiSuggestTitle(const clap::clap_plugin*, const char*) {}

bool CLAP_ABI guiShow(const clap::clap_plugin* plugin)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || !gui->window().isOpen()) return false;
    gui->window().show();
    return true;
}

bool CLAP_ABI guiHide(const clap::clap_plugin* plugin)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || !gui->window().isOpen()) return false;
    gui->window().hide();
    return true;
}

constexpr clap::clap_plugin_gui guiExtension = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

void CLAP_ABI timerFired(const clap::clap_plugin* plugin, clap::clap_id id)
{
    if (ClapGui* gui = guiOf(plugin)) gui->onTimer(id);
}

constexpr clap::clap_plugin_timer_support timerExtension = {timerFired};

void CLAP_ABI descriptorReady(const clap::clap_plugin* plugin, int fd, std::uint32_t /*flags*/)
{
    if (ClapGui* gui = guiOf(plugin)) gui->onDescriptor(fd);
}

constexpr clap::clap_plugin_posix_fd_support descriptorExtension = {descriptorReady};

} // namespace

const void* clapGuiExtension(const char* id)
{
    if (std::strcmp(id, clap::extGui) == 0) return &guiExtension;
#if !defined(_WIN32)
    if (std::strcmp(id, clap::extTimerSupport) == 0) return &timerExtension;
    if (std::strcmp(id, clap::extPosixFdSupport) == 0) return &descriptorExtension;
#endif
    return nullptr;
}

ClapGui::ClapGui(CindervaultClap& self)
    : owner(self), editorWindow(*this, editor::ValueText::threeDecimalsRounded, self.editorSampleRate()),
      shownRate(self.editorSampleRate())
{
}

ClapGui::~ClapGui() { detach(); }

bool ClapGui::attach(const clap::clap_window& parent)
{
    if (editorWindow.isOpen()) return false;
#if defined(_WIN32)
    return editorWindow.open({nativeSystem, reinterpret_cast<std::uintptr_t>(parent.win32)});
#else
    if (parent.x11 == 0 || !editorWindow.open({nativeSystem, static_cast<std::uintptr_t>(parent.x11)})) return false;
    const clap::clap_host* host = owner.hostRecord();
    const int fd = editorWindow.eventDescriptor();
    if (owner.hostDescriptors()->register_fd(host, fd, clap::posixFdRead | clap::posixFdError)) descriptor = fd;
    clap::clap_id id = clap::invalidId;
    if (owner.hostTimers()->register_timer(host, editor::Editor::timerMilliseconds, &id)) timerId = id;
    if (descriptor < 0 || timerId == clap::invalidId)
    {
        detach();
        return false;
    }
    return true;
#endif
}

void ClapGui::detach()
{
#if !defined(_WIN32)
    const clap::clap_host* host = owner.hostRecord();
    if (descriptor >= 0) owner.hostDescriptors()->unregister_fd(host, descriptor);
    if (timerId != clap::invalidId) owner.hostTimers()->unregister_timer(host, timerId);
    descriptor = -1;
    timerId = clap::invalidId;
#endif
    editorWindow.close();
}

void ClapGui::onTimer(clap::clap_id id)
{
    if (id != timerId) return;
    const double rate = owner.editorSampleRate();
    if (rate != shownRate)
    {
        shownRate = rate;
        editorWindow.setSampleRate(rate);
    }
    editorWindow.onTimer();
}

void ClapGui::onDescriptor(int fd)
{
    if (fd == descriptor) editorWindow.onEvents();
}

float ClapGui::parameterValue(int index) { return owner.editorValue(index); }

void ClapGui::beginEdit(int index)
{
    owner.editorEdit({EditorEdit::Kind::gestureBegin, static_cast<std::uint32_t>(index), 0.0});
}

void ClapGui::performEdit(int index, float value)
{
    owner.editorEdit({EditorEdit::Kind::value, static_cast<std::uint32_t>(index), static_cast<double>(value)});
}

void ClapGui::endEdit(int index)
{
    owner.editorEdit({EditorEdit::Kind::gestureEnd, static_cast<std::uint32_t>(index), 0.0});
}

// CLAP has no program parameter: a preset is the user's edit of the five values.
void ClapGui::choosePreset(int preset)
{
    editor::EditorHost& edits = *this;
    editPresetValues(preset, edits);
}

} // namespace cindervault
