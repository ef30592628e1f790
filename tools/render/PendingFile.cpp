// Temporary files beside their targets, moved into place when complete; see PendingFile.h.
#include "tools/render/PendingFile.h"

#include "tools/render/Errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

// What a signal handler may still remove. Fixed storage, because a handler
// may neither allocate nor lock; unlink is async-signal-safe. A batch renders
// on several threads, so a slot is claimed by a compare-and-swap (free ->
// claimed), filled, and only then published (active) to the handler; the
// atomics are lock-free, so the handler may read them.
enum SlotState : int
{
    slotFree,
    slotClaimed,
    slotActive
};
struct CleanupSlot
{
    char path[4096];
    std::atomic<int> state{slotFree};
};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int cleanupSlotCount = 64;
CleanupSlot cleanupSlots[cleanupSlotCount];

int registerForCleanup(const std::string& path)
{
    if (path.size() >= sizeof cleanupSlots[0].path) return -1;
    for (int i = 0; i < cleanupSlotCount; ++i)
    {
        int expected = slotFree;
        if (!cleanupSlots[i].state.compare_exchange_strong(expected, slotClaimed)) continue;
        std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
        cleanupSlots[i].state.store(slotActive);
        return i;
    }
    return -1;
}

void unregisterForCleanup(int slot)
{
    if (slot >= 0) cleanupSlots[slot].state.store(slotFree);
}

extern "C" void removePendingAndReraise(int signalNumber)
{
    for (const CleanupSlot& slot : cleanupSlots)
        if (slot.state.load() == slotActive) unlink(slot.path);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Holds back the cleanup signals while a temporary file is created and
// registered, so that none can land between the two and leave it behind.
class SignalsHeldBack
{
public:
    SignalsHeldBack()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t previous_;
};

// The directory a file named `path` goes into ("." for a bare name).
std::string directoryOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// A temporary name beside `target`: hidden, recognisably ours, and short
// enough for any file system's name limit.
std::string temporaryTemplate(const std::string& target)
{
    std::string base = std::filesystem::path(target).filename().string();
    if (base.size() > 180) base.resize(180);
    return directoryOf(target) + "/." + base + ".partial-XXXXXX";
}

// The process's umask, read once while the program starts, before any batch
// thread exists: reading it means setting it for a moment, which another
// thread creating a file at that moment would feel.
mode_t readUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
const mode_t processUmask = readUmask();

} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first = {};
    struct stat second = {};
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void checkOutputPath(const std::string& target, bool overwrite, const std::vector<std::string>& inputs,
                     const std::string& what)
{
    if (target.empty()) throw RenderError(ExitCode::output, what + " path is empty");
    for (const std::string& input : inputs)
    {
        if (!input.empty() && sameFile(target, input))
            throw RenderError(ExitCode::output,
                              what + " '" + target + "' is the input file '" + input + "'; choose another output path");
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    if (std::filesystem::is_directory(status))
        throw RenderError(ExitCode::output, what + " '" + target + "' is a directory");
    // A device or a pipe would be replaced by the final rename, not written to.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw RenderError(ExitCode::output, what + " '" + target + "' is not a regular file");
    if (std::filesystem::exists(status) && !overwrite)
        throw RenderError(ExitCode::output, what + " '" + target + "' already exists (use --force to replace it)");
    const std::string directory = directoryOf(target);
    if (!std::filesystem::is_directory(directory, error))
        throw RenderError(ExitCode::output,
                          "cannot write " + what + " '" + target + "': directory '" + directory + "' does not exist");
}

PendingFile::PendingFile(std::string target, bool overwrite) : target_(std::move(target)), overwrite_(overwrite)
{
    // A symbolic link stays: the file it points to is the one replaced.
    struct stat linkStatus = {};
    char resolved[PATH_MAX];
    if (lstat(target_.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode) &&
        realpath(target_.c_str(), resolved) != nullptr)
        target_ = resolved;
    std::string name = temporaryTemplate(target_);
    const SignalsHeldBack held;
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) throw RenderError(ExitCode::output, "cannot write '" + target_ + "': " + std::strerror(errno));
    // mkstemp makes the file private; the result should carry the usual permissions.
    fchmod(descriptor, static_cast<mode_t>(0666 & ~processUmask));
    close(descriptor);
    temporary_ = name;
    registration_ = registerForCleanup(temporary_);
}

PendingFile::~PendingFile()
{
    if (!committed_) unlink(temporary_.c_str());
    unregisterForCleanup(registration_);
}

void PendingFile::commit()
{
    if (committed_) return;
    if (overwrite_)
    {
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            throw RenderError(ExitCode::output, "cannot write '" + target_ + "': " + std::strerror(errno));
    }
    else if (link(temporary_.c_str(), target_.c_str()) == 0)
    {
        // A hard link puts the file in place only if the name is still free.
        unlink(temporary_.c_str());
    }
    else if (errno == EEXIST)
    {
        throw RenderError(ExitCode::output,
                          "output '" + target_ + "' appeared while rendering; not replaced (use --force)");
    }
    else
    {
        // File systems without hard links: check, then rename.
        struct stat status = {};
        if (stat(target_.c_str(), &status) == 0)
            throw RenderError(ExitCode::output,
                              "output '" + target_ + "' appeared while rendering; not replaced (use --force)");
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            throw RenderError(ExitCode::output, "cannot write '" + target_ + "': " + std::strerror(errno));
    }
    committed_ = true;
    unregisterForCleanup(registration_);
    registration_ = -1;
}

void installCleanupOnSignals()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction action = {};
        action.sa_handler = &removePendingAndReraise;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace cindervault::render
