// Reading and writing .fxp program files; see Fxp.h.
#include "tools/render/Fxp.h"

#include "tools/render/Errors.h"
#include "vst/abi/Vst2Abi.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace cindervault::render
{
namespace
{

// The file's four-character codes, first character on top, as the effect's own.
constexpr std::uint32_t fourCC(const char (&code)[5]) { return static_cast<std::uint32_t>(vst2::fourCharCode(code)); }

constexpr std::uint32_t chunkMagic = fourCC("CcnK");
constexpr std::uint32_t opaqueProgramMagic = fourCC("FPCh");
constexpr std::uint32_t parameterProgramMagic = fourCC("FxCk");
constexpr std::uint32_t opaqueBankMagic = fourCC("FBCh");
constexpr std::uint32_t parameterBankMagic = fourCC("FxBk");

// Header layout: magic, byte count, program magic, version, ID, plug-in
// version, parameter count, then the 28-byte name; the contents start at 56.
constexpr std::size_t nameOffset = 28;
constexpr std::size_t nameSize = 28;
constexpr std::size_t headerSize = 56;

// Does no bounds check: the caller must first make sure that offset + 3 lies inside the vector.
// Shifting single bytes gives the same value whatever the byte order of the machine.
std::uint32_t readBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | static_cast<std::uint32_t>(bytes[offset + 3]);
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

} // namespace

// Takes the bytes from the top down, so the text reads in the order fourCC packs it. A single
// unprintable byte discards the text gathered so far and shows the whole code in hexadecimal
// instead; an ID of 0 gives "0x00000000".
std::string describePluginID(std::int32_t id)
{
    const std::uint32_t code = static_cast<std::uint32_t>(id);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((code >> shift) & 0xFFu);
        if (!std::isprint(static_cast<unsigned char>(c)))
        {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
            return hex;
        }
        text.push_back(c);
    }
    return "'" + text + "'";
}

// Checks sizes in stages, each before the reads that depend on it: 8 bytes for the magic and byte
// count, 12 for the program magic, 56 for the full header, then the contents. Keep that order when
// adding fields, since readBigEndian trusts its offset.
ProgramFile parseProgramFile(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    const auto fail = [&name](const std::string& problem)
    { return RenderError(ExitCode::preset, "preset '" + name + "' " + problem); };
    if (bytes.size() < 8 || readBigEndian(bytes, 0) != chunkMagic)
        throw fail(bytes.size() < 4 ? "is too short to be a program file"
                                    : "is not a VST program file (no 'CcnK' magic at its start)");
    if (bytes.size() < 12) throw fail("is truncated (" + std::to_string(bytes.size()) + " bytes)");
    const std::uint32_t kind = readBigEndian(bytes, 8);
    // Banks share the outer magic with programs, so they are told apart here to give the user a
    // more useful message.
    if (kind == opaqueBankMagic || kind == parameterBankMagic)
        throw fail("is a bank file (.fxb); give a program file (.fxp)");
    if (kind != opaqueProgramMagic && kind != parameterProgramMagic)
        throw fail("is not a VST program file (neither 'FPCh' nor 'FxCk' after the header magic)");

    // The stored count leaves out the magic and the count itself, hence the 8. Adding in 64 bits
    // keeps a count near the 32-bit limit from wrapping to a small number and passing the size
    // test. Bytes beyond the declared size are accepted.
    const std::uint64_t declared = static_cast<std::uint64_t>(readBigEndian(bytes, 4)) + 8;
    if (bytes.size() < headerSize || bytes.size() < declared)
        throw fail("is truncated (" + std::to_string(bytes.size()) + " bytes, the header says " +
                   std::to_string(declared < headerSize ? headerSize : declared) + ")");

    ProgramFile program;
    program.opaqueChunk = kind == opaqueProgramMagic;
    program.pluginID = static_cast<std::int32_t>(readBigEndian(bytes, 16));
    program.pluginVersion = static_cast<std::int32_t>(readBigEndian(bytes, 20));
    program.parameterCount = static_cast<std::int32_t>(readBigEndian(bytes, 24));
    const auto* nameStart = reinterpret_cast<const char*>(bytes.data() + nameOffset);
    // A name may fill all 28 bytes with no terminator, so the length search is bounded to the
    // field.
    program.programName.assign(nameStart, strnlen(nameStart, nameSize));

    if (program.opaqueChunk)
    {
        // The header check only guarantees 56 bytes, and the chunk size occupies the next four.
        if (bytes.size() < headerSize + 4) throw fail("is truncated (no chunk size)");
        const std::uint64_t chunkSize = readBigEndian(bytes, headerSize);
        // Subtracting on the side already known to be at least 60 cannot underflow. A file of 100
        // bytes leaves 40 for the chunk, so a declared size of 41 is rejected.
        if (bytes.size() - (headerSize + 4) < chunkSize)
            throw fail("is truncated (its chunk of " + std::to_string(chunkSize) + " bytes is cut short)");
        program.chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + 4),
                             bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + 4 + chunkSize));
    }
    else
    {
        if (program.parameterCount < 0) throw fail("declares a negative parameter count");
        // Three parameters need 56 + 12 = 68 bytes. The negative test above must come first,
        // because the cast to unsigned would turn -1 into over four billion.
        const std::uint64_t needed =
            headerSize + 4 * static_cast<std::uint64_t>(static_cast<std::uint32_t>(program.parameterCount));
        if (bytes.size() < needed)
            throw fail("is truncated (" + std::to_string(program.parameterCount) + " parameter values are cut short)");
        for (std::int32_t i = 0; i < program.parameterCount; ++i)
        {
            const std::uint32_t bits = readBigEndian(bytes, headerSize + 4 * static_cast<std::size_t>(i));
            float value;
            // Copies the bit pattern unchanged; a numeric cast would convert the integer's value
            // instead.
            std::memcpy(&value, &bits, sizeof value);
            program.parameters.push_back(value);
        }
    }
    return program;
}

// Writes the fields at the offsets parseProgramFile reads them from. The parameter count comes
// from parameterCount, not from the length of parameters, so for a parameter list the caller must
// keep the two equal.
std::vector<std::uint8_t> serializeProgramFile(const ProgramFile& program)
{
    std::vector<std::uint8_t> bytes;
    appendBigEndian(bytes, chunkMagic);
    appendBigEndian(bytes, 0); // byte count, filled in below
    appendBigEndian(bytes, program.opaqueChunk ? opaqueProgramMagic : parameterProgramMagic);
    appendBigEndian(bytes, 1); // format version
    appendBigEndian(bytes, static_cast<std::uint32_t>(program.pluginID));
    appendBigEndian(bytes, static_cast<std::uint32_t>(program.pluginVersion));
    appendBigEndian(bytes, static_cast<std::uint32_t>(program.parameterCount));
    // The second condition keeps the last byte zero, so a longer name is cut to 27 characters and
    // the field always ends in a terminator.
    for (std::size_t i = 0; i < nameSize; ++i)
        bytes.push_back(i < program.programName.size() && i + 1 < nameSize
                            ? static_cast<std::uint8_t>(program.programName[i])
                            : std::uint8_t{0});
    if (program.opaqueChunk)
    {
        appendBigEndian(bytes, static_cast<std::uint32_t>(program.chunk.size()));
        bytes.insert(bytes.end(), program.chunk.begin(), program.chunk.end());
    }
    else
    {
        for (float value : program.parameters)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            appendBigEndian(bytes, bits);
        }
    }
    // The total is known only now, so the placeholder at offset 4 is overwritten, highest byte
    // first. Two parameters make 64 bytes and store 56, to which the parser adds 8 again.
    const std::uint32_t rest = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rest >> (24 - 8 * i));
    return bytes;
}

// Checks the path with stat before opening it, so a missing file gets its own message and a
// directory or pipe is refused rather than read. The caller's code and what let the same function
// report failures for different kinds of input. An empty file is no error here and returns an
// empty vector.
std::vector<std::uint8_t> readWholeFile(const std::string& path, ExitCode code, const std::string& what)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        throw RenderError(code, errno == ENOENT ? what + " '" + path + "' does not exist"
                                                : "cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw RenderError(code, what + " '" + path + "' is not a regular file");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw RenderError(code, "cannot read " + what + " '" + path + "': " + std::strerror(errno));
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) throw RenderError(code, "cannot read " + what + " '" + path + "'");
    return bytes;
}

} // namespace cindervault::render
