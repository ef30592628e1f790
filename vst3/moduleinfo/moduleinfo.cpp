// Writes the bundle's Contents/Resources/moduleinfo.json: what the factory
// tells a host about the module and its class, so that hosts can list the
// plug-in without loading the binary. Every fact comes from the records the
// factory itself fills (classInfo.cpp), laid out as the format's own tool
// writes them, trailing commas included. Built for the build machine, also in
// a cross build: the facts do not depend on the target.
//
//   cindervault-vst3-moduleinfo OUTPUT linux|windows   (the target platform)
#include "plugin/identity.h"
#include "vst3/classInfo.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

using cindervault::describeClass;
using cindervault::describeFactory;

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\')
        {
            out += '\\';
            out += *c;
        }
        else if (byte < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        }
        else
            out += *c;
    }
    return out + "\"";
}

const char* boolean(bool value) { return value ? "true" : "false"; }

char byteOf(std::uint32_t word, int shift) { return static_cast<char>((word >> shift) & 0xFFu); }

// The two platforms' TUID layouts of the four words.
vst3::Uid linuxUid(const std::uint32_t (&w)[4])
{
    vst3::Uid uid{};
    for (int i = 0; i < 16; ++i) uid.bytes[i] = byteOf(w[i / 4], 24 - 8 * (i % 4));
    return uid;
}

vst3::Uid windowsUid(const std::uint32_t (&w)[4])
{
    vst3::Uid uid = linuxUid(w);
    const vst3::Uid big = uid;
    const int order[8] = {3, 2, 1, 0, 5, 4, 7, 6}; // the first word, then the second's halves, little-endian
    for (int i = 0; i < 8; ++i) uid.bytes[i] = big.bytes[order[i]];
    return uid;
}

// The class ID as the format's tool writes it: the 16 bytes of the target's
// TUID in memory order, in hex. The generator runs on the build machine, so
// the factory's bytes (in this machine's layout) are read back into the four
// words and laid out again as the target lays them (COM order on Windows).
std::string classIdText(const vst3::TUID cid, bool windowsTarget)
{
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(cid[i])); };
    // This machine's layout of the words: mirrors makeUid.
#if defined(_WIN32)
    const int hostOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    const int hostOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    std::uint32_t words[4] = {};
    for (int i = 0; i < 16; ++i) words[i / 4] = (words[i / 4] << 8) | byte(hostOrder[i]);
    const vst3::Uid target = windowsTarget ? windowsUid(words) : linuxUid(words);
    std::string text;
    for (char b : target.bytes)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(b)));
        text += digits;
    }
    return text;
}

std::string moduleInfo(bool windowsTarget)
{
    vst3::PFactoryInfo factory{};
    describeFactory(factory);
    vst3::PClassInfo2 info{};
    describeClass(info);

    std::string json = "{\n";
    json += "  \"Name\": " + quoted(cindervault::identity::productName) + ",\n";
    json += "  \"Version\": " + quoted(cindervault::identity::versionString) + ",\n";
    json += "  \"Factory Info\": {\n";
    json += "    \"Vendor\": " + quoted(factory.vendor) + ",\n";
    json += "    \"URL\": " + quoted(factory.url) + ",\n";
    json += "    \"E-Mail\": " + quoted(factory.email) + ",\n";
    json += "    \"Flags\": {\n";
    json += std::string("      \"Unicode\": ") + boolean(factory.flags & vst3::kUnicode) + ",\n";
    json += std::string("      \"Classes Discardable\": ") + boolean(factory.flags & vst3::kClassesDiscardable) + ",\n";
    json += std::string("      \"Component Non Discardable\": ") +
            boolean(factory.flags & vst3::kComponentNonDiscardable) + ",\n";
    json += "    },\n";
    json += "  },\n";
    json += "  \"Classes\": [\n";
    json += "    {\n";
    json += "      \"CID\": " + quoted(classIdText(info.cid, windowsTarget).c_str()) + ",\n";
    json += "      \"Category\": " + quoted(info.category) + ",\n";
    json += "      \"Name\": " + quoted(info.name) + ",\n";
    json += "      \"Vendor\": " + quoted(info.vendor) + ",\n";
    json += "      \"Version\": " + quoted(info.version) + ",\n";
    json += "      \"SDKVersion\": " + quoted(info.sdkVersion) + ",\n";
    json += "      \"Sub Categories\": [\n";
    std::string category;
    for (const char* c = info.subCategories;; ++c)
    {
        if (*c == '|' || *c == '\0')
        {
            if (!category.empty()) json += "        " + quoted(category.c_str()) + ",\n";
            category.clear();
            if (*c == '\0') break;
        }
        else
            category += *c;
    }
    json += "      ],\n";
    json += "      \"Class Flags\": " + std::to_string(info.classFlags) + ",\n";
    json += "      \"Cardinality\": " + std::to_string(info.cardinality) + ",\n";
    json += "      \"Snapshots\": [\n";
    json += "      ],\n";
    json += "    },\n";
    json += "  ],\n";
    json += "}";
    return json;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string target = argc == 3 ? argv[2] : "";
    if (target != "linux" && target != "windows")
    {
        std::fprintf(stderr, "usage: %s OUTPUT linux|windows\n", argc > 0 ? argv[0] : "cindervault-vst3-moduleinfo");
        return 2;
    }
    const std::string json = moduleInfo(target == "windows");
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
    if (std::fclose(file) != 0 || !written)
    {
        std::fprintf(stderr, "%s: could not be written\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
