// Checks the file Ardour rendered through Cindervault: a 32-bit float WAV of
// the expected rate, channel count and length, every sample finite, not
// silent, and the reverb's: its input is an impulse a second, so nearly every
// sample of a fully wet render is non-zero only if the plug-in ran.
//   check_render <file.wav> <sample rate> <channels> <frames>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters: 80 BB
// 00 00 gives 0xBB80, 48000. Widening before the shift keeps a high top byte out of the sign bit
// of an int.
std::uint32_t little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t little16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "check_render: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return fail("usage: check_render <file.wav> <sample rate> <channels> <frames>");
    const std::uint32_t rate = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::uint16_t channels = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 10));
    const std::size_t frames = std::strtoul(argv[4], nullptr, 10);

    std::ifstream file(argv[1], std::ios::binary);
    if (!file) return fail(std::string("cannot open ") + argv[1]);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The length is tested first, so a short file is refused before its bytes are compared.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");

    bool formatSeen = false;
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;
    // Walks the chunks in whatever order they come; fewer than 8 bytes left cannot hold a chunk
    // header and end the walk.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const unsigned char* chunk = bytes.data() + at;
        const std::size_t size = little32(chunk + 4);
        if (at + 8 + size > bytes.size()) return fail("a chunk runs past the end of the file");
        // The last field read ends at byte 24 of the chunk, its 8-byte header plus 16; a shorter
        // format chunk is passed over and ends as "no format".
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16)
        {
            const std::uint16_t format = little16(chunk + 8);
            if (format != 3 || little16(chunk + 22) != 32) return fail("not 32-bit float samples");
            if (little16(chunk + 10) != channels) return fail("channel count " + std::to_string(little16(chunk + 10)));
            if (little32(chunk + 12) != rate) return fail("sample rate " + std::to_string(little32(chunk + 12)));
            formatSeen = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataBytes = size;
        }
        // Chunks are padded to even length and the size leaves the pad out: a size of 5 advances
        // 14 bytes.
        at += 8 + size + (size & 1);
    }
    if (!formatSeen || data == nullptr) return fail("no format or no data chunk");
    const std::size_t samples = dataBytes / sizeof(float);
    if (samples != frames * channels)
        return fail(std::to_string(samples / channels) + " frames, expected " + std::to_string(frames));

    double peak = 0.0;
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < samples; ++i)
    {
        float x;
        // Copied rather than cast, as the chunk may start at an address not aligned for float.
        std::memcpy(&x, data + i * sizeof(float), sizeof x);
        // Must come before the peak: fmax ignores a NaN, which would otherwise go unnoticed.
        if (!std::isfinite(x)) return fail("sample " + std::to_string(i) + " is not finite");
        peak = std::fmax(peak, std::fabs(static_cast<double>(x)));
        if (x != 0.0f) ++nonZero;
    }
    // Printed ahead of the checks below, so the figures are there when one of them fails.
    std::printf("%zu frames, peak %.6g, %zu of %zu samples non-zero\n", frames, peak, nonZero, samples);
    if (!(peak > 1e-4)) return fail("the render is silent");
    if (peak > 4.0) return fail("the render is implausibly loud");
    // Multiplied before dividing to keep the integer arithmetic exact: 96000 samples need at least
    // 86400 non-zero.
    if (nonZero < samples * 9 / 10) return fail("too few non-zero samples: the reverb did not run");
    return 0;
}
