// Output files that appear only when complete: written to a temporary file
// beside the target (the rename cannot cross file systems), moved into place
// at the end, removed on a failure, an exception or a signal.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cindervault::render
{

// Where a path leads: the same text for two paths that name one file
// (hard links and other spellings included), existing or not yet.
std::string fileKey(const std::string& path);

// Refuses (RenderError, ExitCode::output) a target that is one of `inputs`
// (their fileKey to their names), that is a directory or another kind of
// non-regular file (a device, a pipe, a dangling link), that exists when
// `overwrite` is false, whose directory does not exist, or whose name is
// longer than the directory's file system holds. `what` names the role in the message
// ("output", "saved preset").
void checkOutputPath(const std::string& target, bool overwrite, const std::map<std::string, std::string>& inputs,
                     const std::string& what);

class PendingFile
{
public:
    // Creates the temporary file beside `target` (or beside the file a
    // symbolic link names); throws RenderError (ExitCode::output) if the
    // target may not be replaced (checkOutputPath's rule) or the directory
    // cannot be written. `what` names the role in messages.
    PendingFile(std::string target, bool overwrite, std::string what = "output");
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
    std::string what_;
    bool overwrite_;
    bool committed_ = false;
    void* registration_ = nullptr;
};

// Installs handlers for every signal that ends the process by default
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...; those ignored from the start stay
// ignored) that remove every pending temporary file before the process ends
// by the signal.
void installCleanupOnSignals();

// Whether a line of stderr is the progress bar's, which those handlers then
// clear before the process ends.
void clearLineOnSignal(bool shown);

} // namespace cindervault::render
