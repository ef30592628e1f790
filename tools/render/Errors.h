// Failures the renderer reports to the user: a one-line message and the exit
// code a script can test for. The codes are part of the command's interface
// (see README.md) and must not be renumbered.
#pragma once

#include <stdexcept>
#include <string>

namespace cindervault::render
{

enum class ExitCode : int
{
    success = 0,
    failure = 1, // an unexpected failure (out of memory, a bug)
    usage = 2,   // the command line: unknown option, bad value, unknown parameter
    input = 3,   // the input audio file: missing, unreadable, empty, corrupt, unsupported
    plugin = 4,  // the plug-in: cannot be loaded, not a VST 2.4 effect, no effect from its entry
    preset = 5,  // the preset file: unreadable, wrong magic, truncated, for another plug-in
    output = 6,  // an output file: exists (no --force), same as the input, cannot be written
    plot = 7     // the plot: gnuplot missing or failing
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
