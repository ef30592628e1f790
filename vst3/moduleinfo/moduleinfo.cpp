// Writes the bundle's Contents/Resources/moduleinfo.json: what the factory
// tells a host about the module and its class, so that hosts can list the
// plug-in without loading the binary. Every fact comes from the records the
// factory itself fills (classInfo.cpp), laid out as the format's own tool
// writes them, trailing commas included. Built for the build machine, also in
// a cross build: the facts do not depend on the target.
//
//   cindervault-vst3-moduleinfo OUTPUT
#include "plugin/identity.h"
#include "vst3/classInfo.h"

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

// The class ID as hosts print it, the four words in hex: the same text on
// every platform, as one bundle may hold the binaries of several. The
// factory's bytes are in this machine's TUID layout (see makeUid).
std::string classIdText(const vst3::TUID cid)
{
#if defined(_WIN32)
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    std::string text;
    for (int i : order)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(cid[i])));
        text += digits;
    }
    return text;
}

std::string moduleInfo()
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
    json += "      \"CID\": " + quoted(classIdText(info.cid).c_str()) + ",\n";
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
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argc > 0 ? argv[0] : "cindervault-vst3-moduleinfo");
        return 2;
    }
    const std::string json = moduleInfo();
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
