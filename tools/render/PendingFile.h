// Output files that appear only when they are complete. Everything the
// renderer writes goes first to a temporary file beside its target (same
// directory, so the final rename cannot cross file systems) and is moved into
// place at the end; a failure, an exception or a signal removes the temporary
// file, so no partial output is ever left behind.
#pragma once

#include <string>
#include <vector>

namespace cindervault::render
{

// Refuses (RenderError, ExitCode::output) a target that exists when
// `overwrite` is false, that is a directory or another kind of non-regular
// file (a device, a pipe), or that names the same file as one of `inputs`. `what` names the role in the message
// ("output", "preset").
void checkOutputPath(const std::string& target, bool overwrite, const std::vector<std::string>& inputs,
                     const std::string& what);

// True if both paths name one existing file (hard links and different
// spellings included).
bool sameFile(const std::string& a, const std::string& b);

class PendingFile
{
public:
    // Creates the temporary file beside `target`; throws RenderError
    // (ExitCode::output) if the directory cannot be written.
    PendingFile(std::string target, bool overwrite);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write the contents.
    const std::string& path() const { return temporary_; }

    // Moves the finished file into place. Without `overwrite` a file that
    // appeared at the target in the meantime is not replaced (error instead).
    void commit();

private:
    std::string target_;
    std::string temporary_;
    bool overwrite_;
    bool committed_ = false;
    int registration_ = -1;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every pending
// temporary file before the process ends by the signal.
void installCleanupOnSignals();

} // namespace cindervault::render
