// Loading a VST 3 module and the host's side of the interface; see Vst3Host.h.
#include "tools/vst3host/Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace cindervault::vst3host
{

namespace
{

// Answers a query for FUnknown or the object's own interface.
template <typename Interface>
vst3::tresult answerQuery(Interface* self, const vst3::Uid& own, const vst3::TUID iid, void** obj)
{
    // Without a place for the answer nothing can be returned, not even the null pointer of a
    // refusal.
    if (obj == nullptr) return vst3::kInvalidArgument;
    if (vst3::sameUid(iid, vst3::iid::FUnknown) || vst3::sameUid(iid, own))
    {
        // The reference belongs to the caller, who must release it; a successful query without it
        // would leave the count one short.
        self->addRef();
        *obj = self;
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

#if defined(_WIN32)
// UTF-8 (this program's paths) to the system's wide text, without the terminator.
std::wstring wideFromUtf8(const std::string& text)
{
    // A source length of -1 means up to and including the terminator, so "ab" gives 3. The first
    // call just measures.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // 0 is a failed conversion and 1 an empty text; both give an empty string.
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    // The terminator written by the second call is cut off again, since wstring keeps its own: 3
    // becomes 2 for "ab".
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}
#endif

// 64-bit Windows defines _WIN32 as well, so _WIN64 must be tested first. A platform without a
// branch stops the build instead of yielding a wrong folder.
const char* platformFolder()
{
#if defined(_WIN64)
    return "x86_64-win";
#elif defined(_WIN32)
    return "x86-win";
#elif defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__i386__)
    return "i386-linux";
#else
#error "no bundle folder known for this platform"
#endif
}

} // namespace

// Accepts either a bundle directory or the library file itself and returns the path of the library
// to load.
std::string moduleBinaryPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
#if defined(_WIN32)
    const fs::path bundle(wideFromUtf8(path));
    const char* suffix = ".vst3";
#else
    const fs::path bundle(path);
    const char* suffix = ".so";
#endif
    // Anything that is not a directory is returned unchanged, a missing path included, so the
    // loader is the one to report it. The error code keeps the test from throwing.
    if (!fs::is_directory(bundle, ignored)) return path;
    // A path with a trailing separator has an empty filename, so the name is taken from its
    // parent: both "Foo.vst3" and "Foo.vst3/" give "Foo".
    const fs::path name = bundle.filename().empty() ? bundle.parent_path().stem() : bundle.stem();
    // The suffix is appended as text because replacing an extension would cut names with a dot:
    // "My.Plug" must become "My.Plug.so" and not "My.so".
    return (bundle / "Contents" / platformFolder() / name).u8string() + suffix;
}

// Loads the library, runs its entry function and fetches the factory, in that order. On failure
// the result is null and error says which step refused.
std::unique_ptr<Module> Module::open(const std::string& path, std::string& error)
{
    const std::string binary = moduleBinaryPath(path);
#if defined(_WIN32)
    HMODULE handle = LoadLibraryW(wideFromUtf8(binary).c_str());
    if (handle == nullptr)
    {
        error = "cannot load " + binary + " (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // From here the module owns the handle, so each early return below unloads the library through
    // the destructor.
    std::unique_ptr<Module> module(new Module(reinterpret_cast<void*>(handle), binary));
    // The entry is optional on Windows; when present, a failure refuses the module.
    if (auto entry = reinterpret_cast<vst3::WindowsInitDllProc>(module->symbol("InitDll")); entry && !entry())
    {
        error = binary + ": InitDll failed";
        return nullptr;
    }
#else
    // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle of
    // a later call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded after it.
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror() may return null, from which no string can be built.
        const char* reason = dlerror();
        error = "cannot load " + binary + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module(handle, binary));
    auto entry = reinterpret_cast<vst3::LinuxModuleEntryProc>(module->symbol("ModuleEntry"));
    // Both functions are required before the entry is called, so that a module once entered can
    // also be left.
    if (entry == nullptr || module->symbol("ModuleExit") == nullptr)
    {
        error = binary + ": no ModuleEntry or ModuleExit";
        return nullptr;
    }
    // The entry function receives the handle from dlopen().
    if (!entry(handle))
    {
        error = binary + ": ModuleEntry failed";
        return nullptr;
    }
#endif
    // Looked up after the entry has succeeded, as the module must be initialized before its
    // factory is asked for.
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(module->symbol("GetPluginFactory"));
    if (getFactory == nullptr)
    {
        error = binary + ": no GetPluginFactory";
        return nullptr;
    }
    // The reference that comes with the factory is kept by the module and released in its
    // destructor.
    module->factory_ = getFactory();
    if (module->factory_ == nullptr)
    {
        error = binary + ": GetPluginFactory gave no factory";
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    // The factory's code lives in the library, so it is released before the exit function runs and
    // the library is unloaded. Objects made by the factory must likewise be gone before the module
    // is destroyed.
    if (factory_ != nullptr) factory_->release();
#if defined(_WIN32)
    if (auto exit = reinterpret_cast<vst3::WindowsExitDllProc>(symbol("ExitDll"))) exit();
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    // Open only after a successful entry, or the exit is not called.
    if (factory_ != nullptr)
        if (auto exit = reinterpret_cast<vst3::LinuxModuleExitProc>(symbol("ModuleExit"))) exit();
    // Comes last, because both symbol() and the exit function need the library loaded.
    dlclose(handle_);
#endif
}

// Gives null for a name the library does not export; callers test for it, as some entry points are
// optional.
void* Module::symbol(const char* name) const
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

// The thread that constructs the recorder counts as the host's thread; record() compares later
// callers with it.
EditRecorder::EditRecorder() : hostThread_(std::this_thread::get_id()) {}

std::vector<EditRecorder::Call> EditRecorder::calls() const
{
    // The copy is made under the lock, so the caller can go through it while the plug-in records
    // further calls from another thread.
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void EditRecorder::clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void EditRecorder::record(Kind kind, vst3::ParamID id, vst3::ParamValue value)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The last field says whether the call came on the host's thread, which lets a test find edits
    // sent from elsewhere.
    calls_.push_back({kind, id, value, std::this_thread::get_id() == hostThread_});
}

vst3::tresult VST3_CALL EditRecorder::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IComponentHandler>(this, vst3::iid::IComponentHandler, iid, obj);
}

vst3::tresult VST3_CALL EditRecorder::beginEdit(vst3::ParamID id)
{
    // Beginning an edit has no value, so 0.0 fills the field; endEdit does the same.
    record(Kind::begin, id, 0.0);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL EditRecorder::performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized)
{
    record(Kind::perform, id, valueNormalized);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL EditRecorder::endEdit(vst3::ParamID id)
{
    record(Kind::end, id, 0.0);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL EditRecorder::restartComponent(vst3::int32 flags)
{
    // A restart concerns no single parameter: the id is 0 and the flags travel in the value field,
    // where a double holds any 32-bit integer exactly.
    record(Kind::restart, 0, static_cast<vst3::ParamValue>(flags));
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL PlugFrame::queryInterface(const vst3::TUID iid, void** obj)
{
    // Tested here too, because the run loop branch writes to obj before answerQuery could check
    // it.
    if (obj == nullptr) return vst3::kInvalidArgument;
    // With offerRunLoop_ off the query falls through and is refused, as by a host without a run
    // loop. The cast in this branch matters: each base interface may have its own address within
    // the object, and a void pointer would lose the difference.
    if (offerRunLoop_ && vst3::sameUid(iid, vst3::iid::IRunLoop))
    {
        *obj = static_cast<vst3::IRunLoop*>(this);
        addRef();
        return vst3::kResultOk;
    }
    return answerQuery<vst3::IPlugFrame>(this, vst3::iid::IPlugFrame, iid, obj);
}

// The host takes the size and tells the view, as hosts do, inside the call.
vst3::tresult VST3_CALL PlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr) return vst3::kInvalidArgument;
    // Recorded before the view is told, so the request is kept even when the view refuses the
    // size. The view's own answer is what the caller gets.
    resizes_.push_back(*newSize);
    return view->onSize(newSize);
}

vst3::tresult VST3_CALL PlugFrame::registerEventHandler(vst3::IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0) return vst3::kInvalidArgument;
    // The frame holds a reference for as long as the handler is registered; unregisterEventHandler
    // gives it back.
    handler->addRef();
    watches_.push_back({handler, fd});
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL PlugFrame::unregisterEventHandler(vst3::IEventHandler* handler)
{
    for (auto it = watches_.begin(); it != watches_.end(); ++it)
        if (it->handler == handler)
        {
            // Erased before the release, so the list holds no pointer to a handler that the
            // release may destroy. One call removes one entry: a handler registered for two
            // descriptors must be unregistered twice.
            watches_.erase(it);
            handler->release();
            return vst3::kResultOk;
        }
    // A handler that is not registered is an error and no reference is released for it.
    return vst3::kInvalidArgument;
}

vst3::tresult VST3_CALL PlugFrame::registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds)
{
    // An interval of zero is refused, since it would make the timer due all the time.
    if (handler == nullptr || milliseconds == 0) return vst3::kInvalidArgument;
    handler->addRef();
    timers_.push_back({handler, milliseconds});
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL PlugFrame::unregisterTimer(vst3::ITimerHandler* handler)
{
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->handler == handler)
        {
            // The same order as for event handlers: out of the list first, then released, one
            // registration per call.
            timers_.erase(it);
            handler->release();
            return vst3::kResultOk;
        }
    return vst3::kInvalidArgument;
}

// ---------------------------------------------------------------------------

vst3::tresult VST3_CALL MemoryStream::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IBStream>(this, vst3::iid::IBStream, iid, obj);
}

vst3::tresult VST3_CALL MemoryStream::read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead)
{
    // Cleared first, so that a refused call reports no bytes.
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
    // write() and seek() keep the position within the data, so the subtraction cannot wrap. With
    // 10 bytes and the position at 8, a request for 4 gives 2.
    std::size_t count = std::min(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
    // A limit above zero makes reads come back short on purpose: with a limit of 3 a request for
    // 10 gives 3 and the caller has to ask again.
    if (readLimit_ > 0) count = std::min(count, static_cast<std::size_t>(readLimit_));
    // An empty vector may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<vst3::int32>(count);
    // A short read, or one at the end that gives nothing, is still a success; the caller must look
    // at the count.
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL MemoryStream::write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten)
{
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
    const auto count = static_cast<std::size_t>(numBytes);
    // Writing replaces bytes from the position on and grows the data only past its end: 4 bytes at
    // position 8 of 10 make it 12. Data beyond a shorter write stays in place.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL MemoryStream::seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result)
{
    // The mode picks the point that pos counts from; an unknown mode is refused before anything
    // moves.
    vst3::int64 base = 0;
    if (mode == vst3::kSeekCur)
        base = static_cast<vst3::int64>(position_);
    else if (mode == vst3::kSeekEnd)
        base = static_cast<vst3::int64>(bytes_.size());
    else if (mode != vst3::kSeekSet)
        return vst3::kInvalidArgument;
    const vst3::int64 target = base + pos;
    // The end itself is a valid target, anything past it is not. In 10 bytes, -4 from the end
    // gives 6, while +1 from the end would be 11 and leaves the position as it was.
    if (target < 0 || target > static_cast<vst3::int64>(bytes_.size())) return vst3::kInvalidArgument;
    position_ = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL MemoryStream::tell(vst3::int64* pos)
{
    if (pos == nullptr) return vst3::kInvalidArgument;
    *pos = static_cast<vst3::int64>(position_);
    return vst3::kResultOk;
}

// ---------------------------------------------------------------------------

vst3::tresult VST3_CALL ParamValueQueue::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IParamValueQueue>(this, vst3::iid::IParamValueQueue, iid, obj);
}

vst3::int32 VST3_CALL ParamValueQueue::getPointCount() { return static_cast<vst3::int32>(points_.size()); }

vst3::tresult VST3_CALL ParamValueQueue::getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value)
{
    // An index outside the points leaves both output arguments untouched.
    if (index < 0 || index >= getPointCount()) return vst3::kInvalidArgument;
    sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return vst3::kResultOk;
}

// Appended as given: tests also hand the plug-in points out of order.
vst3::tresult VST3_CALL ParamValueQueue::addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index)
{
    // The count before the append is the index of the new point, so the first one gets 0.
    index = getPointCount();
    points_.push_back({sampleOffset, value});
    return vst3::kResultOk;
}

void ParameterChanges::add(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value)
{
    vst3::int32 index = 0;
    // Finds the queue of this parameter or makes it, so points added this way for one id share a
    // queue. index is merely a place for the two calls to write to.
    vst3::IParamValueQueue* queue = addParameterData(id, index);
    queue->addPoint(sampleOffset, value, index);
}

void ParameterChanges::addSeparateQueue(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value)
{
    // Makes a new queue even when the id already has one, so the plug-in sees the same parameter
    // twice in a block. A later add() for that id goes to the first of them.
    queues_.push_back(std::make_unique<ParamValueQueue>(id));
    vst3::int32 index = 0;
    queues_.back()->addPoint(sampleOffset, value, index);
}

vst3::tresult VST3_CALL ParameterChanges::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IParameterChanges>(this, vst3::iid::IParameterChanges, iid, obj);
}

vst3::int32 VST3_CALL ParameterChanges::getParameterCount() { return static_cast<vst3::int32>(queues_.size()); }

vst3::IParamValueQueue* VST3_CALL ParameterChanges::getParameterData(vst3::int32 index)
{
    if (index < 0 || index >= getParameterCount()) return nullptr;
    // The pointer is lent without a reference being added: the queue belongs to this object and
    // ends with it.
    return queues_[static_cast<std::size_t>(index)].get();
}

vst3::IParamValueQueue* VST3_CALL ParameterChanges::addParameterData(const vst3::ParamID& id, vst3::int32& index)
{
    // The existing queue of the id is handed out again; a second one comes just from
    // addSeparateQueue.
    for (std::size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->getParameterId() == id)
        {
            index = static_cast<vst3::int32>(i);
            return queues_[i].get();
        }
    index = getParameterCount();
    // Held through a unique_ptr, so queues handed out earlier keep their address when the vector
    // grows.
    queues_.push_back(std::make_unique<ParamValueQueue>(id));
    return queues_.back().get();
}

// ---------------------------------------------------------------------------

vst3::tresult VST3_CALL HostApplication::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IHostApplication>(this, vst3::iid::IHostApplication, iid, obj);
}

vst3::tresult VST3_CALL HostApplication::getName(vst3::String128 name)
{
    if (name == nullptr) return vst3::kInvalidArgument;
    const std::u16string text = widen("Cindervault test host");
    // Clearing all 128 units also supplies the terminator. The copy below has no bound of its own,
    // so the name must stay shorter than that; it has 21 characters.
    std::fill(name, name + 128, u'\0');
    std::copy(text.begin(), text.end(), name);
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL HostApplication::createInstance(vst3::TUID /*cid*/, vst3::TUID /*iid*/, void** obj)
{
    // This host makes no objects for the plug-in; the pointer is cleared so that a caller who
    // ignores the result finds null.
    if (obj != nullptr) *obj = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult VST3_CALL ComponentHandler::queryInterface(const vst3::TUID iid, void** obj)
{
    return answerQuery<vst3::IComponentHandler>(this, vst3::iid::IComponentHandler, iid, obj);
}

vst3::tresult VST3_CALL ComponentHandler::beginEdit(vst3::ParamID id)
{
    // Counts and logs the call without taking a lock or noting the thread, which is what
    // EditRecorder is there for.
    ++calls_;
    log_.push_back({HandlerCall::beginEdit, id, 0.0});
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL ComponentHandler::performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized)
{
    ++calls_;
    log_.push_back({HandlerCall::performEdit, id, valueNormalized});
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL ComponentHandler::endEdit(vst3::ParamID id)
{
    ++calls_;
    log_.push_back({HandlerCall::endEdit, id, 0.0});
    return vst3::kResultOk;
}

vst3::tresult VST3_CALL ComponentHandler::restartComponent(vst3::int32 flags)
{
    ++calls_;
    // The flags are stored in the id field here, whereas EditRecorder puts them in the value.
    log_.push_back({HandlerCall::restartComponent, static_cast<vst3::ParamID>(flags), 0.0});
    return vst3::kResultOk;
}

// ---------------------------------------------------------------------------

std::unique_ptr<Instance> Instance::create(vst3::IPluginFactory& factory, const char* classId, std::string& error)
{
    // Owned from the start, so an early return releases just the interfaces obtained so far
    // through the destructor.
    std::unique_ptr<Instance> instance(new Instance());
    void* object = nullptr;
    // The pointer is tested besides the result, which covers a factory that reports success and
    // delivers nothing.
    if (factory.createInstance(classId, vst3::iid::IComponent.bytes, &object) != vst3::kResultOk || object == nullptr)
    {
        error = "the factory made no component";
        return nullptr;
    }
    // The void pointer stands for the interface that was asked for, so the cast must name the same
    // one as the id in the call.
    instance->component_ = static_cast<vst3::IComponent*>(object);
    if (instance->component_->queryInterface(vst3::iid::IAudioProcessor.bytes, &object) != vst3::kResultOk ||
        object == nullptr)
    {
        error = "the component is no audio processor";
        return nullptr;
    }
    instance->processor_ = static_cast<vst3::IAudioProcessor*>(object);
    // The controller is asked of the component itself. A plug-in that keeps its controller in a
    // separate class is therefore refused.
    if (instance->component_->queryInterface(vst3::iid::IEditController.bytes, &object) != vst3::kResultOk ||
        object == nullptr)
    {
        error = "the component is no edit controller";
        return nullptr;
    }
    instance->controller_ = static_cast<vst3::IEditController*>(object);
    return instance;
}

Instance::~Instance()
{
    // Each successful query brought its own reference, so all three are released even if they lead
    // to one object. The component, obtained first, goes last.
    if (controller_ != nullptr) controller_->release();
    if (processor_ != nullptr) processor_->release();
    if (component_ != nullptr) component_->release();
}

namespace
{

template <typename Sample>
vst3::tresult processStereoBlock(vst3::IAudioProcessor& processor, Sample* const (&inputs)[2],
                                 Sample* const (&outputs)[2], vst3::int32 frames, vst3::IParameterChanges* changes,
                                 vst3::uint64* silenceFlags, vst3::IParameterChanges* outputChanges)
{
    // The interface wants an array of plain pointers it may modify, which the caller's constant
    // arrays are not; the copies hold just the pointers, not the samples.
    Sample* inputChannels[2] = {inputs[0], inputs[1]};
    Sample* outputChannels[2] = {outputs[0], outputs[1]};
    vst3::AudioBusBuffers in{};
    vst3::AudioBusBuffers out{};
    in.numChannels = 2;
    out.numChannels = 2;
    // Decided at compile time, since the buffer fields have different pointer types and the branch
    // for the other precision would not compile.
    if constexpr (sizeof(Sample) == sizeof(float))
    {
        in.channelBuffers32 = inputChannels;
        out.channelBuffers32 = outputChannels;
    }
    else
    {
        in.channelBuffers64 = inputChannels;
        out.channelBuffers64 = outputChannels;
    }
    // Fields not set below keep their empty initial value. The pointers set here lead to local
    // variables, so the plug-in may use them just during the call.
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = sizeof(Sample) == sizeof(float) ? vst3::kSample32 : vst3::kSample64;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    // Every bit set, so that flags the plug-in leaves alone show as such.
    out.silenceFlags = ~vst3::uint64{0};
    const vst3::tresult result = processor.process(data);
    // Handed back even when processing failed; a caller without interest in the flags passes null.
    if (silenceFlags != nullptr) *silenceFlags = out.silenceFlags;
    return result;
}

} // namespace

vst3::tresult processStereo(vst3::IAudioProcessor& processor, float* const (&inputs)[2], float* const (&outputs)[2],
                            vst3::int32 frames, vst3::IParameterChanges* changes, vst3::uint64* silenceFlags,
                            vst3::IParameterChanges* outputChanges)
{
    return processStereoBlock(processor, inputs, outputs, frames, changes, silenceFlags, outputChanges);
}

vst3::tresult processStereo(vst3::IAudioProcessor& processor, double* const (&inputs)[2], double* const (&outputs)[2],
                            vst3::int32 frames, vst3::IParameterChanges* changes, vst3::uint64* silenceFlags,
                            vst3::IParameterChanges* outputChanges)
{
    return processStereoBlock(processor, inputs, outputs, frames, changes, silenceFlags, outputChanges);
}

// Takes the plug-in from idle to processing in the order VST 3 asks for: setup while inactive,
// buses, activation, then processing. The first refusal ends the sequence and is returned.
vst3::tresult activate(const Instance& instance, double sampleRate, vst3::int32 sampleSize, vst3::int32 maxBlock)
{
    vst3::ProcessSetup setup{vst3::kRealtime, sampleSize, maxBlock, sampleRate};
    vst3::tresult result = instance.processor().setupProcessing(setup);
    if (result != vst3::kResultOk) return result;
    // Switches on the first audio bus in each direction, the pair that processStereo later fills.
    for (vst3::int32 direction : {vst3::kInput, vst3::kOutput})
        if ((result = instance.component().activateBus(vst3::kAudio, direction, 0, 1)) != vst3::kResultOk)
            return result;
    if ((result = instance.component().setActive(1)) != vst3::kResultOk) return result;
    return instance.processor().setProcessing(1);
}

vst3::tresult deactivate(const Instance& instance)
{
    // The reverse of activate: processing stops before the component is made inactive. If the
    // plug-in refuses to stop, it is left active.
    const vst3::tresult result = instance.processor().setProcessing(0);
    if (result != vst3::kResultOk) return result;
    return instance.component().setActive(0);
}

std::string narrow(const vst3::char16* text, std::size_t size)
{
    std::string result;
    // Stops at a terminator or at size, so a full array without a terminator is read no further
    // than its end. Each unit beyond ASCII becomes '?', so a character made of a surrogate pair
    // gives two.
    for (std::size_t i = 0; i < size && text[i] != 0; ++i)
        result.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    return result;
}

std::u16string widen(const std::string& ascii)
{
    std::u16string result;
    // Goes through unsigned char because a negative char would be widened to 0xFF80 or above.
    // Bytes are taken one by one and not decoded, so the text should be plain ASCII.
    for (char c : ascii) result.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return result;
}

} // namespace cindervault::vst3host
