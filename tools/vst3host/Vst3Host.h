// A small VST 3 host library: opens a bundle (or a module file) the way a host
// does (the binary for this platform inside the bundle, dlopen / LoadLibrary,
// the module entry, GetPluginFactory), and supplies the host's side of the
// interface: a memory stream, parameter change queues, a host application and
// a component handler. It knows nothing about any particular plug-in; the test
// hosts use it natively and cross-built for Windows.
//
// The host objects here live on the stack or in their owner: their reference
// counts are counted (so a test can see that a plug-in releases what it
// keeps) but never delete them.
#pragma once

#include "vst3/abi/Vst3Abi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cindervault::vst3host
{

// The module binary a host loads for `path`: inside a bundle folder
// (Name.vst3) the one for this platform and word size; any other path is taken
// as the module file itself.
std::string moduleBinaryPath(const std::string& path);

// An open module, its entry called and its factory taken. Destruction releases
// the factory, calls the module exit and unloads the binary.
class Module
{
public:
    // Null and a one-line message in `error` if the binary cannot be loaded,
    // lacks an export the platform's hosts require, its entry fails or it gives
    // no factory.
    static std::unique_ptr<Module> open(const std::string& path, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    vst3::IPluginFactory* factory() const { return factory_; }
    // The address of an exported function, or null.
    void* symbol(const char* name) const;
    const std::string& binaryPath() const { return binaryPath_; }

private:
    Module(void* handle, std::string binaryPath) : handle_(handle), binaryPath_(std::move(binaryPath)) {}
    void* handle_;
    std::string binaryPath_;
    vst3::IPluginFactory* factory_ = nullptr;
};

// Reference counts shared by the host objects below.
class CountedObject
{
public:
    vst3::uint32 references() const { return count_.load(); }

protected:
    vst3::uint32 countUp() { return ++count_; }
    vst3::uint32 countDown() { return --count_; }

private:
    std::atomic<vst3::uint32> count_{1};
};

// A stream over bytes in memory, read and written from a position as a file.
class MemoryStream final : public vst3::IBStream, public CountedObject
{
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }
    // At most this many bytes per read call, as some hosts' streams deliver
    // (0: no limit).
    void limitReads(vst3::int32 bytesPerRead) { readLimit_ = bytesPerRead; }

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::tresult VST3_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult VST3_CALL write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult VST3_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VST3_CALL tell(vst3::int64* pos) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    vst3::int32 readLimit_ = 0;
};

// One parameter's points for one block.
class ParamValueQueue final : public vst3::IParamValueQueue, public CountedObject
{
public:
    explicit ParamValueQueue(vst3::ParamID id) : id_(id) {}

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::ParamID VST3_CALL getParameterId() override { return id_; }
    vst3::int32 VST3_CALL getPointCount() override;
    vst3::tresult VST3_CALL getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult VST3_CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

private:
    struct Point
    {
        vst3::int32 offset;
        vst3::ParamValue value;
    };
    vst3::ParamID id_;
    std::vector<Point> points_;
};

// The changes of one block, one queue per parameter id, in the order first added.
class ParameterChanges final : public vst3::IParameterChanges, public CountedObject
{
public:
    // Appends a point to the id's queue (made on first use).
    void add(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value);
    // A queue of its own even if the id has one already (a host fault to survive).
    void addSeparateQueue(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value);
    void clear() { queues_.clear(); }

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::int32 VST3_CALL getParameterCount() override;
    vst3::IParamValueQueue* VST3_CALL getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VST3_CALL addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
};

// The context handed to initialize: answers IHostApplication with its name.
class HostApplication final : public vst3::IHostApplication, public CountedObject
{
public:
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::tresult VST3_CALL getName(vst3::String128 name) override;
    vst3::tresult VST3_CALL createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
};

// One call of the plug-in to its component handler: the parameter and value of
// an edit, the flags of a restart (in `id`).
struct HandlerCall
{
    enum Kind
    {
        beginEdit,
        performEdit,
        endEdit,
        restartComponent
    };
    Kind kind;
    vst3::ParamID id;
    vst3::ParamValue value;

    bool operator==(const HandlerCall& other) const
    {
        return kind == other.kind && id == other.id && value == other.value;
    }
};

// Records what the plug-in tells its host: how many calls (from any thread),
// and each call in order (for calls from one thread at a time, as the format
// has them: the host's UI thread).
class ComponentHandler final : public vst3::IComponentHandler, public CountedObject
{
public:
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::tresult VST3_CALL beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3_CALL performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult VST3_CALL endEdit(vst3::ParamID id) override;
    vst3::tresult VST3_CALL restartComponent(vst3::int32 flags) override;

    int calls() const { return calls_.load(); }
    const std::vector<HandlerCall>& log() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    std::atomic<int> calls_{0};
    std::vector<HandlerCall> log_;
};

// Records every edit the plug-in's editor reports, and whether it came on the
// thread that made the handler (the host's GUI thread): a call from any other
// thread is what crashes real hosts.
class EditRecorder final : public vst3::IComponentHandler, public CountedObject
{
public:
    enum class Kind
    {
        begin,
        perform,
        end,
        restart
    };
    struct Call
    {
        Kind kind;
        vst3::ParamID id;
        vst3::ParamValue value;
        bool onHostThread;
    };

    EditRecorder();
    std::vector<Call> calls() const;
    void clear();

    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::tresult VST3_CALL beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3_CALL performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult VST3_CALL endEdit(vst3::ParamID id) override;
    vst3::tresult VST3_CALL restartComponent(vst3::int32 flags) override;

private:
    void record(Kind kind, vst3::ParamID id, vst3::ParamValue value);
    std::thread::id hostThread_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The host's frame around a view, with the Linux run loop it offers (unless
// made without): it keeps what the view registers for the host's loop to
// serve (descriptors to watch, timers to call) and the sizes asked for.
class PlugFrame final : public vst3::IPlugFrame, public vst3::IRunLoop, public CountedObject
{
public:
    explicit PlugFrame(bool offerRunLoop = true) : offerRunLoop_(offerRunLoop) {}

    struct Watch
    {
        vst3::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        vst3::ITimerHandler* handler;
        vst3::uint64 milliseconds;
    };
    const std::vector<Watch>& watches() const { return watches_; }
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<vst3::ViewRect>& resizes() const { return resizes_; }
    // The view's handlers are referenced while registered.
    vst3::tresult VST3_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_CALL addRef() override { return countUp(); }
    vst3::uint32 VST3_CALL release() override { return countDown(); }
    vst3::tresult VST3_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    vst3::tresult VST3_CALL registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult VST3_CALL unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult VST3_CALL registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult VST3_CALL unregisterTimer(vst3::ITimerHandler* handler) override;

private:
    bool offerRunLoop_;
    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    std::vector<vst3::ViewRect> resizes_;
};

// One plug-in instance through its three interfaces, made by the factory as a
// host does: createInstance for the component, then the processor and the
// controller asked of it. Destruction releases all three.
class Instance
{
public:
    // Null and a message in `error` if the class or an interface is missing.
    static std::unique_ptr<Instance> create(vst3::IPluginFactory& factory, const char* classId, std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst3::IComponent& component() const { return *component_; }
    vst3::IAudioProcessor& processor() const { return *processor_; }
    vst3::IEditController& controller() const { return *controller_; }

private:
    Instance() = default;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
};

// One process call on a stereo pair of buses; input and output channels may
// be the same arrays. Null channel arrays are passed on as they are. The output
// bus's silence flags go in with every bit set; `silenceFlags`, if given,
// receives them as the plug-in left them. `outputChanges`, if given, takes
// the changes the plug-in reports.
vst3::tresult processStereo(vst3::IAudioProcessor& processor, float* const (&inputs)[2], float* const (&outputs)[2],
                            vst3::int32 frames, vst3::IParameterChanges* changes = nullptr,
                            vst3::uint64* silenceFlags = nullptr, vst3::IParameterChanges* outputChanges = nullptr);
vst3::tresult processStereo(vst3::IAudioProcessor& processor, double* const (&inputs)[2], double* const (&outputs)[2],
                            vst3::int32 frames, vst3::IParameterChanges* changes = nullptr,
                            vst3::uint64* silenceFlags = nullptr, vst3::IParameterChanges* outputChanges = nullptr);

// The usual activation sequence: setupProcessing (realtime, the sample size,
// the rate, the longest block), the two buses, setActive(true),
// setProcessing(true). The result of the first call that fails, or kResultOk.
vst3::tresult activate(const Instance& instance, double sampleRate, vst3::int32 sampleSize,
                       vst3::int32 maxBlock = 4096);
// setProcessing(false), setActive(false).
vst3::tresult deactivate(const Instance& instance);

// UTF-16 text up to its terminator (or `size` units), as UTF-8 for ASCII and
// with '?' for anything else.
std::string narrow(const vst3::char16* text, std::size_t size);
std::u16string widen(const std::string& ascii);

} // namespace cindervault::vst3host
