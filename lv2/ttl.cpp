// Writes the bundle's description at build time, from the plug-in core's own
// identity, parameter and preset tables and the port layout of lv2/ports.h,
// so that no name, symbol, default, comment, licence, URI or version is typed
// a second time:
//   cindervault_lv2_ttl <bundle directory> <binary file name> <UI binary file name>
// writes manifest.ttl, Cindervault.ttl and presets.ttl into the bundle
// directory.
#include "lv2/ports.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/presets.h"

#include <cstdio>
#include <string>

namespace
{

using namespace cindervault;

constexpr const char* prefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n";

// Serves as the name of the file written and as the manifest's rdfs:seeAlso target, so the link
// cannot drift from the file.
constexpr const char* descriptionFile = "Cindervault.ttl";

// A Turtle decimal that reads back as the same float: the shortest of up to
// nine significant digits that does, always with a decimal point.
std::string decimal(float value)
{
    char text[32];
    // Fewest digits first, stopping at the first text that reads back equal: 0.25f gives "0.2" at
    // one digit, which reads back different, then "0.25", which matches. Nine significant digits
    // are enough to identify any finite float, so the last pass is the upper bound.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        float back = 0.0f;
        if (std::sscanf(text, "%f", &back) == 1 && back == value) break;
    }
    std::string result = text;
    // A whole value such as 1.0f prints as "1", which Turtle would read as an integer; it becomes
    // "1.0".
    if (result.find_first_of(".e") == std::string::npos) result += ".0";
    return result;
}

// A Turtle string literal; the core's texts are plain ASCII without quotes or
// backslashes, which this keeps true.
std::string literal(const char* text)
{
    std::string result = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        // A backslash goes in front of the character, so a"b comes out as "a\"b" and the quote
        // does not end the literal early.
        if (*c == '"' || *c == '\\') result += '\\';
        result += *c;
    }
    return result + "\"";
}

// Binary mode keeps the line endings as \n on every platform. The close comes first in the final
// test, so the file is closed even after a short write, and an error that shows up only when
// buffered data is flushed still counts as failure.
bool writeFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string maintainer()
{
    return "    doap:maintainer [\n        a foaf:Organization ;\n        foaf:name " + literal(identity::vendorName) +
           "\n    ] ;\n";
}

// The project the plug-in belongs to: its name, maker and licence, which hosts
// and packagers read from here.
std::string projectDescription(const std::string& uri)
{
    std::string t = "<" + uri + "#project>\n";
    t += "    a doap:Project ;\n";
    t += "    doap:name " + literal(identity::productName) + " ;\n";
    t += maintainer();
    t += "    doap:license <" + std::string(identity::licenseUri) + "> .\n\n";
    return t;
}

// What the plug-in is, under which licence, and of which project.
std::string pluginTexts(const std::string& uri)
{
    std::string t = "    rdfs:comment " + literal(identity::productDescription) + " ;\n";
    t += "    doap:license <" + std::string(identity::licenseUri) + "> ;\n";
    t += "    lv2:project <" + uri + "#project> ;\n";
    return t;
}

// A control port's names and comment. Hosts show lv2:name where they have room
// and lv2:shortName (at most 16 characters) where they have not. The values
// are plain 0..1 numbers, and the port declares no unit: every unit, even
// units:coef, makes hosts decorate each value ("* 0.700", "Regen(coef)").
std::string controlPortTexts(const ParameterInfo& parameter)
{
    std::string t = "        lv2:name " + literal(parameter.name) + " ;\n";
    t += "        lv2:shortName " + literal(parameter.shortName) + " ;\n";
    t += "        rdfs:comment " + literal(parameter.description) + " ;\n";
    return t;
}

// The plug-in, and its editor: an X11 UI in a binary of its own, embedded in
// the host's window (ui:parent), driven by the host's idle calls; it may
// bracket its edits for automation (ui:touch) and read the host's scale
// factor and sample rate (options). The UI also tells its size through
// ui:resize where a host passes it, but does not list it: the feature is
// deprecated in favour of the window's own size, which hosts read.
std::string manifest(const char* binary, const char* uiBinary)
{
    std::string t = prefixes;
    t += "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n";
    t += "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n\n";
    t += "<" + std::string(identity::lv2Uri) + ">\n";
    t += "    a lv2:Plugin ;\n";
    t += "    lv2:binary <" + std::string(binary) + "> ;\n";
    t += "    rdfs:seeAlso <" + std::string(descriptionFile) + "> .\n\n";
    t += "<" + std::string(identity::lv2Uri) + lv2::uiUriSuffix + ">\n";
    t += "    a ui:X11UI ;\n";
    t += "    ui:binary <" + std::string(uiBinary) + "> ;\n";
    t += "    lv2:requiredFeature ui:parent ;\n";
    t += "    lv2:optionalFeature ui:idleInterface , ui:touch , opts:options ;\n";
    t += "    lv2:extensionData ui:idleInterface ;\n";
    t += "    opts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return t;
}

std::string description()
{
    const std::string uri = identity::lv2Uri;
    std::string t = prefixes;
    t += "<" + uri +
         "#in>\n    a pg:StereoGroup , pg:InputGroup ;\n    lv2:name \"Input\" ;\n"
         "    lv2:symbol \"in\" .\n\n";
    t += "<" + uri +
         "#out>\n    a pg:StereoGroup , pg:OutputGroup ;\n    lv2:name \"Output\" ;\n"
         "    lv2:symbol \"out\" ;\n    pg:source <" +
         uri + "#in> .\n\n";
    t += projectDescription(uri);
    t += "<" + uri + ">\n";
    t += "    a lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n";
    t += "    doap:name " + literal(identity::productName) + " ;\n";
    t += maintainer();
    t += pluginTexts(uri);
    t += "    lv2:minorVersion " +
         std::to_string(lv2::lv2MinorVersion(identity::versionMajor, identity::versionMinor)) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(lv2::lv2MicroVersion(identity::versionPatch)) + " ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    t += "    ui:ui <" + uri + lv2::uiUriSuffix + "> ;\n";
    t += "    pg:mainInput <" + uri + "#in> ;\n";
    t += "    pg:mainOutput <" + uri + "#out> ;\n";
    t += "    lv2:port ";
    bool first = true;
    for (const lv2::AudioPortInfo& port : lv2::audioPorts)
    {
        t += first ? "[\n" : " , [\n";
        first = false;
        t += std::string("        a lv2:AudioPort , ") + (port.isInput ? "lv2:InputPort" : "lv2:OutputPort") + " ;\n";
        t += "        lv2:index " + std::to_string(port.index) + " ;\n";
        t += "        lv2:symbol " + literal(port.symbol) + " ;\n";
        t += "        lv2:name " + literal(port.name) + " ;\n";
        t += "        rdfs:comment " + literal(port.comment) + " ;\n";
        t += "        pg:group <" + uri + (port.isInput ? "#in" : "#out") + "> ;\n";
        t += "        lv2:designation pg:" + std::string(port.designation) + "\n    ]";
    }
    for (int i = 0; i < parameterCount; ++i)
    {
        const ParameterInfo& parameter = parameterInfo[i];
        t += " , [\n";
        t += "        a lv2:ControlPort , lv2:InputPort ;\n";
        t += "        lv2:index " + std::to_string(static_cast<int>(lv2::portFirstControl) + i) + " ;\n";
        t += "        lv2:symbol " + literal(parameter.symbol) + " ;\n";
        t += controlPortTexts(parameter);
        t += "        lv2:default " + decimal(parameter.defaultValue) + " ;\n";
        t += "        lv2:minimum 0.0 ;\n";
        t += "        lv2:maximum 1.0\n    ]";
    }
    t += " .\n";
    return t;
}

// ---------------------------------------------------------------------------
// Factory presets: one pset:Preset per entry of the core's table, listed in
// the manifest (lilv links a preset to its plug-in only through the
// manifest's lv2:appliesTo) and described with its port values in a file of
// their own.

constexpr const char* presetsFile = "presets.ttl";

constexpr const char* presetPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

// The preset's URI from the core's slug of its name ("Lo-Fi Space" is
// #preset-lo-fi-space). Hosts save it in their sessions as the last preset
// applied.
std::string presetUri(const FactoryPreset& preset)
{
    return std::string(identity::lv2Uri) + "#preset-" + presetSlug(preset.name);
}

std::string presetManifestEntries()
{
    std::string t = std::string("\n") + presetPrefixes;
    for (const FactoryPreset& preset : factoryPresets)
    {
        t += "\n<" + presetUri(preset) + ">\n";
        t += "    a pset:Preset ;\n";
        t += "    lv2:appliesTo <" + std::string(identity::lv2Uri) + "> ;\n";
        t += "    rdfs:label " + literal(preset.name) + " ;\n";
        t += "    rdfs:seeAlso <" + std::string(presetsFile) + "> .\n";
    }
    return t;
}

std::string presetDescriptions()
{
    std::string t = std::string(presetPrefixes) + "\n";
    for (const FactoryPreset& preset : factoryPresets)
    {
        t += "<" + presetUri(preset) + ">\n";
        t += "    a pset:Preset ;\n";
        t += "    lv2:appliesTo <" + std::string(identity::lv2Uri) + "> ;\n";
        t += "    rdfs:label " + literal(preset.name) + " ;\n";
        t += "    rdfs:comment " + literal(preset.purpose) + " ;\n";
        t += "    lv2:port ";
        for (int i = 0; i < parameterCount; ++i)
        {
            t += i == 0 ? "[\n" : " , [\n";
            t += "        lv2:symbol " + literal(parameterInfo[i].symbol) + " ;\n";
            t += "        pset:value " + decimal(preset.values[i]) + "\n    ]";
        }
        t += " .\n\n";
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s BUNDLE_DIRECTORY BINARY_FILE_NAME UI_BINARY_FILE_NAME\n", argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    if (!writeFile(bundle + "/manifest.ttl", manifest(argv[2], argv[3]) + presetManifestEntries()) ||
        !writeFile(bundle + "/" + descriptionFile, description()) ||
        !writeFile(bundle + "/" + presetsFile, presetDescriptions()))
    {
        std::fprintf(stderr, "%s: cannot write the description into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
