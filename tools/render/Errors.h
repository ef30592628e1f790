// Failures the renderer reports to the user: a one-line message and the exit
// code a script can test for. The codes are part of the command's interface
// and must not be renumbered; `exitCodeTable` is what --help prints and what
// the README's table must agree with.
#pragma once

#include <stdexcept>
#include <string>

namespace cindervault::render
{

enum class ExitCode : int
{
    success = 0,
    failure = 1, // an unexpected failure (out of memory, a bug)
    usage = 2,   // the command line: unknown option, bad value, unknown parameter or preset
    input = 3,   // the input audio file: missing, unreadable, empty, corrupt, cut short, unsupported
    plugin = 4,  // the plug-in: cannot be loaded, not a VST 2.4 effect, no effect from its entry
    preset = 5,  // the preset: file unreadable, wrong magic, truncated; for another plug-in
    output = 6,  // a written file: exists (no --force), an input, not a regular file, cannot be written
    plot = 7     // the plot: gnuplot missing or failing
};

struct ExitCodeMeaning
{
    ExitCode code;
    const char* meaning;
};

constexpr ExitCodeMeaning exitCodeTable[] = {
    {ExitCode::success, "success"},
    {ExitCode::failure, "unexpected failure; in a batch, files that failed for different reasons"},
    {ExitCode::usage, "command line: unknown option, bad value or name, value not a number"},
    {ExitCode::input, "input file: missing, unreadable, empty, corrupt, cut short, unsupported"},
    {ExitCode::plugin, "plug-in: missing, not a VST 2.4 library, no entry, entry returned no effect"},
    {ExitCode::preset, "preset: file unreadable, bad magic, truncated, a bank; for another plug-in"},
    {ExitCode::output, "output: exists (no --force), is an input, not a regular file, unwritable"},
    {ExitCode::plot, "plot: gnuplot missing or failed"},
};

class RenderError : public std::runtime_error
{
public:
    RenderError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace cindervault::render
