// Loading and driving a VST 2.4 plug-in as a host does; see VstHost.h.
#include "tools/vsthost/VstHost.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace cindervault::vsthost
{

namespace
{
// The version answer of a load in progress on this thread.
thread_local vst2::VstIntPtr loadingVersionAnswer = vst2::kVstVersion;
} // namespace

vst2::VstIntPtr VST_CALL defaultHostCallback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr,
                                             void*, float)
{
    // The effect argument goes unread, since a plug-in may ask for the version from inside its
    // entry, before its record exists. The answer is thread-local, so a load that plays an old
    // host on one thread leaves queries from other threads at kVstVersion.
    return opcode == vst2::audioMasterVersion ? loadingVersionAnswer : 0;
}

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error)
{
#if defined(_WIN32)
    // Paths are UTF-8, as everywhere else in this program.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // Passing -1 makes the length include the terminator: "a.dll" gives 6 units, the last one
    // zero. If the conversion fails, length is 0 and the string holds a single zero, so
    // LoadLibraryW gets an empty path and the load ends in the error branch.
    std::wstring widePath(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &widePath[0], length);
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (module == nullptr)
    {
        error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(reinterpret_cast<void*>(module)));
#else
    // A name without a slash would make dlopen search the library path; a host
    // given a file name means the file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every function at load, so a missing dependency fails here with a message
    // and not in the middle of a later call. RTLD_LOCAL keeps this library's symbols from
    // satisfying those of libraries loaded after it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror clears its message when read, so it is called once and the pointer kept. It may
        // be null, which must not reach the string concatenation.
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
#endif
}

Library::~Library()
{
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* Library::symbol(const char* name) const
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, const LoadOptions& options)
{
    // The local owner unloads the library on each early return below.
    std::unique_ptr<Library> library = Library::open(path, error);
    if (!library) return nullptr;

    std::vector<std::string> names;
    if (options.entryName != nullptr)
        names.emplace_back(options.entryName);
    else
        names = {"VSTPluginMain", "main"};

    vst2::PluginEntryProc entry = nullptr;
    std::string usedName;
    for (const std::string& name : names)
    {
        void* address = library->symbol(name.c_str());
        // The first name that resolves wins, so "main" is used only if "VSTPluginMain" is absent.
        if (address != nullptr)
        {
            // A function pointer travels through void* on both platforms' loaders.
            std::memcpy(&entry, &address, sizeof entry);
            usedName = name;
            break;
        }
    }
    if (entry == nullptr)
    {
        error = path + " has no VST entry (" +
                (options.entryName != nullptr ? std::string(options.entryName) : std::string("VSTPluginMain or main")) +
                ")";
        return nullptr;
    }

    vst2::AudioMasterCallback callback = options.hostCallback != nullptr ? options.hostCallback : &defaultHostCallback;
    // Set only around the entry call, so later version queries get kVstVersion again. A caller's
    // own callback does not see this value.
    loadingVersionAnswer = options.versionAnswer;
    vst2::AEffect* effect = entry(callback);
    loadingVersionAnswer = vst2::kVstVersion;
    if (effect == nullptr)
    {
        error = path + ": the entry " + usedName + " returned no effect";
        return nullptr;
    }
    if (effect->magic != vst2::kEffectMagic)
    {
        // Not ours to close: a record without the magic cannot be trusted to
        // have a dispatcher.
        error = path + " is not a VST 2.4 effect (bad magic)";
        return nullptr;
    }

    // From here the Plugin owns both library and effect, and its destructor sends effClose even
    // when sendOpen is false and effOpen was never sent.
    std::unique_ptr<Plugin> plugin(new Plugin(std::move(library), effect, usedName));
    if (options.sendOpen) plugin->dispatch(vst2::effOpen);
    return plugin;
}

Plugin::Plugin(std::unique_ptr<Library> library, vst2::AEffect* effect, std::string entryName)
    : library_(std::move(library)), effect_(effect), entryName_(std::move(entryName))
{
}

Plugin::~Plugin()
{
    // resumed_ follows mainsChanged alone; an effMainsChanged sent straight through dispatch does
    // not change it, and so does not affect whether the effect is suspended here.
    if (resumed_) mainsChanged(false);
    dispatch(vst2::effClose);
    // library_ goes after the effect is closed (member destruction).
}

vst2::VstIntPtr Plugin::dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                 float opt) const
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// Text answers get a generous zeroed buffer, as real hosts give; the plug-in
// must stay within the interface's limit, which the tests check separately.
std::string Plugin::textAnswer(vst2::VstInt32 opcode, vst2::VstInt32 index) const
{
    // Zero-filled, so an opcode the plug-in leaves unanswered reads as an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    // Ends the text inside the buffer even if the plug-in filled all 256 bytes.
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer);
}

std::string Plugin::effectName() const { return textAnswer(vst2::effGetEffectName, 0); }
std::string Plugin::vendorString() const { return textAnswer(vst2::effGetVendorString, 0); }
std::string Plugin::productString() const { return textAnswer(vst2::effGetProductString, 0); }

vst2::VstInt32 Plugin::vendorVersion() const
{
    return static_cast<vst2::VstInt32>(dispatch(vst2::effGetVendorVersion));
}

vst2::VstInt32 Plugin::vstVersion() const { return static_cast<vst2::VstInt32>(dispatch(vst2::effGetVstVersion)); }

vst2::VstInt32 Plugin::plugCategory() const { return static_cast<vst2::VstInt32>(dispatch(vst2::effGetPlugCategory)); }

vst2::VstIntPtr Plugin::canDo(const char* capability) const
{
    return dispatch(vst2::effCanDo, 0, 0, const_cast<char*>(capability));
}

std::string Plugin::parameterName(vst2::VstInt32 index) const { return textAnswer(vst2::effGetParamName, index); }

std::string Plugin::parameterLabel(vst2::VstInt32 index) const { return textAnswer(vst2::effGetParamLabel, index); }

std::string Plugin::parameterDisplay(vst2::VstInt32 index) const { return textAnswer(vst2::effGetParamDisplay, index); }

float Plugin::getParameter(vst2::VstInt32 index) const { return effect_->getParameter(effect_, index); }

void Plugin::setParameter(vst2::VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }

std::string Plugin::programName() const { return textAnswer(vst2::effGetProgramName, 0); }

void Plugin::setProgramName(const std::string& name) const
{
    // The dispatcher takes a non-const pointer, so it gets a private copy. The range leaves out
    // the terminator, which is added next: "Pad" becomes 4 bytes.
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    dispatch(vst2::effSetProgramName, 0, 0, text.data());
}

std::vector<std::uint8_t> Plugin::getChunk(bool isPreset) const
{
    void* data = nullptr;
    // The plug-in writes the address of its own memory into data and returns the size. The bytes
    // are copied out at once, because that memory stays the plug-in's and may change with a later
    // call.
    const vst2::VstIntPtr size = dispatch(vst2::effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

vst2::VstIntPtr Plugin::setChunk(const void* data, std::size_t byteSize, bool isPreset) const
{
    // Unlike getChunk, the size travels in value and the data pointer itself in ptr.
    return dispatch(vst2::effSetChunk, isPreset ? 1 : 0, static_cast<vst2::VstIntPtr>(byteSize),
                    const_cast<void*>(data));
}

// The rate goes in the float argument, whereas the block size below goes in value.
void Plugin::setSampleRate(float sampleRate) const { dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate); }

void Plugin::setBlockSize(vst2::VstInt32 blockSize) const { dispatch(vst2::effSetBlockSize, 0, blockSize); }

void Plugin::mainsChanged(bool resumed)
{
    dispatch(vst2::effMainsChanged, 0, resumed ? 1 : 0);
    resumed_ = resumed;
}

void Plugin::processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames) const
{
    // Called through the record's function pointer, not the dispatcher. The arrays pass unchecked,
    // so they need a channel pointer for each of the effect's inputs and outputs, with room for
    // frames samples.
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

void Plugin::processDoubleReplacing(double** inputs, double** outputs, vst2::VstInt32 frames) const
{
    // The caller must know from flags() that the effect takes double samples, as the pointer is
    // called without a check.
    effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
}

} // namespace cindervault::vsthost
