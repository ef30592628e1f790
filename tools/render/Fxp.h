// Program files in the format VST hosts exchange (.fxp): a big-endian header
// ('CcnK', byte count, 'FPCh' or 'FxCk', version, plug-in ID and version,
// parameter count, a 28-byte name) followed either by the plug-in's opaque
// chunk, copied byte for byte, or by the parameter values as big-endian floats.
#pragma once

#include "tools/render/Errors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cindervault::render
{

struct ProgramFile
{
    bool opaqueChunk = true; // 'FPCh'; false: 'FxCk', a list of parameter values
    std::int32_t pluginID = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t parameterCount = 0;
    std::string programName;         // at most 27 characters survive
    std::vector<std::uint8_t> chunk; // 'FPCh'
    std::vector<float> parameters;   // 'FxCk'
};

// Parses the bytes of a program file. Throws RenderError (ExitCode::preset)
// with `name` in the message for a wrong magic, a bank file, a file shorter
// than its header or its declared sizes say, or a parameter list whose
// length disagrees with its count.
ProgramFile parseProgramFile(const std::vector<std::uint8_t>& bytes, const std::string& name);

std::vector<std::uint8_t> serializeProgramFile(const ProgramFile& program);

// "'cvlt'" for a printable four-character code, else "0x12345678".
std::string describePluginID(std::int32_t id);

// Reads a whole file (RenderError with `code` if it cannot be read; `what`
// names the file's role in the message, e.g. "preset file").
std::vector<std::uint8_t> readWholeFile(const std::string& path, ExitCode code, const std::string& what);

} // namespace cindervault::render
