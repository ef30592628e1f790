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
#include <map>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

// What a signal handler may still remove. A handler may neither allocate nor
// lock, so the list only grows (a node is reused once its file is done, never
// freed) and is read through lock-free atomics: a node is claimed by a
// compare-and-swap (free -> claimed), filled, and only then published (active).
enum NodeState : int
{
    nodeFree,
    nodeClaimed,
    nodeActive
};
struct CleanupNode
{
    char path[PATH_MAX];
    std::atomic<int> state{nodeClaimed};
    CleanupNode* next = nullptr;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<CleanupNode*>::is_always_lock_free);
std::atomic<CleanupNode*> cleanupList{nullptr};

void* registerForCleanup(const std::string& path)
{
    if (path.size() >= sizeof CleanupNode::path) return nullptr;
    CleanupNode* node = cleanupList.load();
    for (int expected = nodeFree; node != nullptr; node = node->next, expected = nodeFree)
        if (node->state.compare_exchange_strong(expected, nodeClaimed)) break;
    if (node == nullptr)
    {
        node = new CleanupNode;
        node->next = cleanupList.load();
        while (!cleanupList.compare_exchange_weak(node->next, node))
        {
        }
    }
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    node->state.store(nodeActive);
    return node;
}

void unregisterForCleanup(void* node)
{
    if (node != nullptr) static_cast<CleanupNode*>(node)->state.store(nodeFree);
}

// Files being created and registered right now, and whether a handler has
// started: the handler waits for the first to be none, a creation that
// starts after the handler never makes its file (sequentially consistent,
// so that one of the two always sees the other).
std::atomic<int> filesBeingCreated{0};
std::atomic<bool> endingBySignal{false};
// A progress line on stderr that the end by a signal must not leave behind.
std::atomic<bool> lineToClear{false};

extern "C" void removePendingAndReraise(int signalNumber)
{
    endingBySignal.store(true);
    while (filesBeingCreated.load() != 0)
    {
    }
    for (const CleanupNode* node = cleanupList.load(); node != nullptr; node = node->next)
        if (node->state.load() == nodeActive) unlink(node->path);
    if (lineToClear.load())
    {
        constexpr char clear[] = "\r\033[K";
        const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
        (void)ignored;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Every signal whose default action ends the process (SIGPIPE is the
// renderer's to ignore: a closed pipe is a write error to report).
sigset_t endingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (number != SIGKILL && number != SIGSTOP && number != SIGCHLD && number != SIGCONT && number != SIGTSTP &&
            number != SIGTTIN && number != SIGTTOU && number != SIGURG && number != SIGWINCH && number != SIGPIPE)
            sigaddset(&signals, number);
    return signals;
}

// While a temporary file is created and registered, no handler may walk the
// list between the two and leave it behind: those signals are held back in
// this thread, and a handler running in another waits for the creation.
class CreationWindow
{
public:
    CreationWindow()
    {
        const sigset_t held = endingSignals();
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
        ++filesBeingCreated;
        if (!endingBySignal.load()) return;
        --filesBeingCreated;
        for (;;) pause(); // the process is ending
    }
    ~CreationWindow()
    {
        --filesBeingCreated;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    CreationWindow(const CreationWindow&) = delete;
    CreationWindow& operator=(const CreationWindow&) = delete;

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

// The one rule for every path the renderer writes: a regular file or
// nothing yet (a device, a pipe or a directory would be replaced by the
// rename, not written to), and an existing file only with `overwrite`.
void checkReplaceable(const std::string& target, bool overwrite, const std::string& what)
{
    struct stat status = {};
    if (stat(target.c_str(), &status) != 0 && lstat(target.c_str(), &status) != 0) return;
    if (S_ISLNK(status.st_mode))
    {
        std::error_code error;
        throw RenderError(ExitCode::output, what + " '" + target + "' is a symbolic link to '" +
                                                std::filesystem::read_symlink(target, error).string() +
                                                "', which does not exist; not replaced");
    }
    if (S_ISDIR(status.st_mode)) throw RenderError(ExitCode::output, what + " '" + target + "' is a directory");
    if (!S_ISREG(status.st_mode))
        throw RenderError(ExitCode::output, what + " '" + target + "' is not a regular file; not replaced");
    if (!overwrite)
        throw RenderError(ExitCode::output, what + " '" + target + "' already exists (use --force to replace it)");
}

} // namespace

std::string fileKey(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) == 0) return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    std::error_code error;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path), error).string();
}

void checkOutputPath(const std::string& target, bool overwrite, const std::map<std::string, std::string>& inputs,
                     const std::string& what)
{
    const auto input = inputs.find(fileKey(target));
    if (input != inputs.end())
        throw RenderError(ExitCode::output, what + " '" + target + "' is the input file '" + input->second +
                                                "'; choose another output path");
    checkReplaceable(target, overwrite, what);
    std::error_code error;
    const std::string directory = directoryOf(target);
    if (!std::filesystem::is_directory(directory, error))
        throw RenderError(ExitCode::output,
                          "cannot write " + what + " '" + target + "': directory '" + directory + "' does not exist");
    const long longestName = pathconf(directory.c_str(), _PC_NAME_MAX);
    const std::size_t nameLength = std::filesystem::path(target).filename().string().size();
    if (longestName > 0 && nameLength > static_cast<std::size_t>(longestName))
        throw RenderError(ExitCode::output, "cannot write " + what + " '" + target + "': its name is " +
                                                std::to_string(nameLength) + " bytes long; the file system holds " +
                                                std::to_string(longestName));
}

PendingFile::PendingFile(std::string target, bool overwrite, std::string what)
    : target_(std::move(target)), what_(std::move(what)), overwrite_(overwrite)
{
    // A symbolic link stays: the file it points to is the one replaced.
    struct stat linkStatus = {};
    char resolved[PATH_MAX];
    if (lstat(target_.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode) &&
        realpath(target_.c_str(), resolved) != nullptr)
        target_ = resolved;
    checkReplaceable(target_, overwrite_, what_);
    std::string name = temporaryTemplate(target_);
    const CreationWindow window;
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
    const std::string appeared = what_ + " '" + target_ + "' appeared while it was written; not replaced (use --force)";
    // Without `overwrite` a hard link puts the file in place only if the name is still free.
    if (!overwrite_ && link(temporary_.c_str(), target_.c_str()) == 0)
    {
        unlink(temporary_.c_str());
    }
    else
    {
        struct stat status = {};
        if (overwrite_) checkReplaceable(target_, true, what_);
        // A name taken, or (file systems without hard links) found taken before the rename.
        else if (errno == EEXIST || stat(target_.c_str(), &status) == 0)
            throw RenderError(ExitCode::output, appeared);
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            throw RenderError(ExitCode::output, "cannot write '" + target_ + "': " + std::strerror(errno));
    }
    committed_ = true;
    unregisterForCleanup(registration_);
    registration_ = nullptr;
}

void clearLineOnSignal(bool shown) { lineToClear.store(shown); }

void installCleanupOnSignals()
{
    const sigset_t signals = endingSignals();
    for (int number = 1; number <= SIGRTMAX; ++number)
    {
        struct sigaction action = {};
        // A signal ignored from the start (nohup, a test's harness) stays ignored.
        if (sigismember(&signals, number) != 1 || sigaction(number, nullptr, &action) != 0 ||
            action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = &removePendingAndReraise;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

} // namespace cindervault::render
