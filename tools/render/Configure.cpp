// Configuring the plug-in: the library found and loaded, the preset and the
// parameter settings checked once; the parameter list and the saved preset.
#include "engine/engine.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "tools/render/Command.h"
#include "tools/render/Parameters.h"
#include "tools/render/PendingFile.h"

#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <mutex>

namespace cindervault::render
{
namespace
{

namespace fs = std::filesystem;

// Cindervault's feedback gain starts low after a reset and walks to its
// ceiling at a fixed pace per tick of its clock; from the reset value to the
// highest ceiling it took at most 20,537 ticks over 200 seeds (18,870 in the
// median). The warm-up gives it this many ticks, whatever the clock's rate.
constexpr double cindervaultWarmUpTicks = 24000.0;
// Other plug-ins get a second of silence, as a host gives them before playback.
constexpr double otherWarmUpSeconds = 1.0;

// Where the renderer looks for Cindervault without --plugin: the plug-in its
// build tree made, at the same place relative to the renderer (a tree that
// was moved too), else the one installed beside it (<prefix>/bin and
// <prefix>/lib/lxvst). Empty when it has no such plug-in.
std::vector<std::string> defaultPluginPlaces()
{
#ifdef CINDERVAULT_RENDER_PLUGIN_FILE
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error).parent_path();
    return {
        (self / CINDERVAULT_RENDER_PLUGIN_FROM_RENDERER / CINDERVAULT_RENDER_PLUGIN_FILE).lexically_normal().string(),
        (self.parent_path() / "lib/lxvst" / CINDERVAULT_RENDER_PLUGIN_FILE).string()};
#else
    return {};
#endif
}

std::string factoryPresetNames()
{
    std::vector<std::string> names;
    for (const FactoryPreset& preset : factoryPresets) names.emplace_back(preset.name);
    return joined(names);
}

} // namespace

const FactoryPreset* resolvePreset(const std::string& argument)
{
    if (argument.find('/') != std::string::npos || fs::path(argument).extension() == ".fxp") return nullptr;
    const FactoryPreset* found = findFactoryPreset(argument.c_str());
    for (const FactoryPreset& preset : factoryPresets)
        if (found == nullptr && strcasecmp(preset.name, argument.c_str()) == 0) found = &preset;
    std::error_code error;
    const bool isFile = fs::exists(argument, error);
    if (found != nullptr && isFile)
        throw RenderError(ExitCode::usage, "--preset '" + argument + "' is both a factory preset and a file; write ./" +
                                               argument + " for the file, or move the file for the preset");
    if (found == nullptr && !isFile)
        throw RenderError(ExitCode::usage, "--preset '" + argument + "' is neither a factory preset (" +
                                               factoryPresetNames() + ") nor a file");
    return found;
}

std::string presetUsed(const CommandLine& command)
{
    return command.factoryPreset != nullptr ? command.factoryPreset->name : command.preset;
}

PluginSetup::PluginSetup(const CommandLine& command) : command_(command)
{
    std::string path = command.pluginPath;
    if (path.empty())
    {
        const std::vector<std::string> places = defaultPluginPlaces();
        for (const std::string& place : places)
            if (path.empty() && fs::exists(place)) path = place;
        if (places.empty())
            throw RenderError(ExitCode::plugin,
                              "this renderer was built without Cindervault's plug-in; give --plugin PATH");
        if (path.empty())
            throw RenderError(ExitCode::plugin, "Cindervault's plug-in is neither in this renderer's build tree nor "
                                                "installed beside it (" +
                                                    joined(places) + "); give --plugin PATH");
    }
    if (!fs::exists(path)) throw RenderError(ExitCode::plugin, "plug-in '" + path + "' does not exist");
    // A bare file name must not send the loader searching the library path.
    file_ = fs::absolute(path).string();
    first_ = load();
    name_ = first_->effectName();
    if (name_.empty()) name_ = first_->productString();
    if (name_.empty()) name_ = fs::path(path).stem().string();
}

void PluginSetup::configure(bool renders)
{
    const vsthost::Plugin& plugin = *first_;
    if (renders) checkPluginCanRender(plugin, command_.useDouble);
    isCindervault_ = plugin.uniqueID() == identity::vstUniqueId && plugin.numParams() == parameterCount;
    // Factory presets hold Cindervault's five values; another plug-in's parameters mean other things.
    if (command_.factoryPreset != nullptr && !isCindervault_)
        throw RenderError(ExitCode::preset, "factory preset '" + std::string(command_.factoryPreset->name) +
                                                "' is Cindervault's; " + name_ + " takes a program file (.fxp)");
    if (!command_.preset.empty() && command_.factoryPreset == nullptr) loadPreset(plugin);
    std::vector<std::string> names;
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) names.push_back(plugin.parameterName(i));
    // The mix, by Cindervault's symbol for it (or another plug-in's own "Dry/Wet").
    const int mixIndex = findParameter(names, parameterInfo[parameterDryWet].symbol);
    bool mixGiven = false;
    for (const std::string& text : command_.parameters)
    {
        const ParameterSetting setting = parseParameterSetting(text);
        const int index = findParameter(names, setting.name);
        if (index < 0)
            throw RenderError(ExitCode::usage, "unknown parameter '" + setting.name + "' for " + name_ +
                                                   " (its parameters: " + joined(names) + ")");
        mixGiven = mixGiven || index == mixIndex;
        settings_.emplace_back(index, setting.value);
    }
    // An impulse response is the wet signal alone, unless the user asked for
    // a mix; the settings chosen (and saved) keep the mix as it was.
    if (command_.impulse && !mixGiven && mixIndex >= 0) impulseMix_ = mixIndex;
    apply(plugin);
}

std::unique_ptr<vsthost::Plugin> PluginSetup::instance() const
{
    std::unique_ptr<vsthost::Plugin> plugin = load();
    apply(*plugin);
    if (impulseMix_) plugin->setParameter(*impulseMix_, 1.0f);
    return plugin;
}

double PluginSetup::warmUpSeconds(const vsthost::Plugin& plugin, double sampleRate) const
{
    if (command_.warmUpSeconds) return *command_.warmUpSeconds;
    if (!isCindervault_) return otherWarmUpSeconds;
    float values[parameterCount] = {};
    for (int i = 0; i < parameterCount; ++i) values[i] = plugin.getParameter(i);
    return cindervaultWarmUpTicks * static_cast<double>(cycleLengthFor(sampleRate, values[parameterDownRez])) /
           sampleRate;
}

std::string PluginSetup::settingsSummary(const vsthost::Plugin& plugin) const
{
    const std::string preset = presetUsed(command_);
    std::string text = preset.empty() ? "" : "preset " + preset + ": ";
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i)
        text += (i == 0 ? "" : ", ") + plugin.parameterName(i) + " " + plugin.parameterDisplay(i);
    return text;
}

std::unique_ptr<vsthost::Plugin> PluginSetup::load() const
{
    static std::mutex seeding;
    const std::lock_guard<std::mutex> lock(seeding);
    // The C library takes seed 0 as seed 1; 0 gets that generator one draw on, its own noise.
    std::srand(command_.seed == 0 ? 1 : command_.seed);
    if (command_.seed == 0) std::rand();
    std::string error;
    std::unique_ptr<vsthost::Plugin> plugin = vsthost::Plugin::load(file_, error);
    if (!plugin) throw RenderError(ExitCode::plugin, error);
    return plugin;
}

void PluginSetup::loadPreset(const vsthost::Plugin& plugin)
{
    const std::string& path = command_.preset;
    preset_ = parseProgramFile(readWholeFile(path, ExitCode::preset, "preset file"), path);
    if (preset_->pluginID != plugin.uniqueID())
        throw RenderError(ExitCode::preset, "preset '" + path + "' is for the plug-in with ID " +
                                                describePluginID(preset_->pluginID) + ", not " + name_ + " (ID " +
                                                describePluginID(plugin.uniqueID()) + ")");
    if (preset_->opaqueChunk && (plugin.flags() & vst2::effFlagsProgramChunks) == 0)
        throw RenderError(ExitCode::preset,
                          "preset '" + path + "' holds a chunk, but " + name_ + " does not take chunks");
    if (!preset_->opaqueChunk && preset_->parameterCount != plugin.numParams())
        throw RenderError(ExitCode::preset, "preset '" + path + "' lists " + std::to_string(preset_->parameterCount) +
                                                " parameters; " + name_ + " has " + std::to_string(plugin.numParams()));
    // A short chunk loads, and the plug-in keeps what it could not read from it.
    const std::size_t ownSize = plugin.getChunk(true).size();
    if (preset_->opaqueChunk && preset_->chunk.size() < ownSize)
        warnings_.push_back("preset '" + path + "' holds " + std::to_string(preset_->chunk.size()) +
                            " bytes of settings where " + name_ + " keeps " + std::to_string(ownSize) +
                            "; the settings it does not hold stay as they were");
}

void PluginSetup::apply(const vsthost::Plugin& plugin) const
{
    if (const FactoryPreset* factory = command_.factoryPreset)
    {
        for (int i = 0; i < parameterCount; ++i) plugin.setParameter(i, factory->values[i]);
        plugin.setProgramName(factory->name);
    }
    if (preset_)
    {
        if (preset_->opaqueChunk)
            plugin.setChunk(preset_->chunk.data(), preset_->chunk.size(), true);
        else
            for (std::size_t i = 0; i < preset_->parameters.size(); ++i)
                plugin.setParameter(static_cast<vst2::VstInt32>(i), preset_->parameters[i]);
        if (!preset_->programName.empty()) plugin.setProgramName(preset_->programName);
    }
    for (const auto& [index, value] : settings_) plugin.setParameter(index, value);
}

void listParameters(const vsthost::Plugin& plugin, const std::string& pluginName, bool json)
{
    if (json)
        std::printf("{\"plugin\": %s, \"parameters\": [", jsonString(pluginName).c_str());
    else
        std::printf("%s: %d parameter%s\n  %-5s %-10s %-12s %-10s %s\n", pluginName.c_str(), plugin.numParams(),
                    plugin.numParams() == 1 ? "" : "s", "index", "name", "display", "value", "also");
    for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i)
    {
        const std::string name = plugin.parameterName(i);
        const std::string display = plugin.parameterDisplay(i);
        const std::string label = plugin.parameterLabel(i);
        const double value = plugin.getParameter(i);
        std::vector<std::string> also = shortFormsFor(name);
        if (!json)
        {
            std::printf("  %-5d %-10s %-12s %-10.6f %s\n", i, name.c_str(),
                        (label.empty() ? display : display + " " + label).c_str(), value, joined(also).c_str());
            continue;
        }
        for (std::string& form : also) form = jsonString(form);
        std::printf("%s{\"index\": %d, \"name\": %s, \"display\": %s, \"label\": %s, \"value\": %.9g, "
                    "\"also\": [%s]}",
                    i == 0 ? "" : ", ", i, jsonString(name).c_str(), jsonString(display).c_str(),
                    jsonString(label).c_str(), value, joined(also).c_str());
    }
    if (json) std::printf("]}\n");
}

void listFactoryPresets(bool json)
{
    // The values under the names the plug-in gives them where there is room;
    // each purpose on a line of its own, so that the table fits 80 columns.
    if (json)
        std::printf("{\"presets\": [");
    else
        std::printf("%-14s %-8s %-8s %-8s %-8s %s\n", "name", parameterInfo[0].name, parameterInfo[1].name,
                    parameterInfo[2].name, parameterInfo[3].name, parameterInfo[4].name);
    for (const FactoryPreset& preset : factoryPresets)
    {
        if (!json)
        {
            std::printf("%-14s", preset.name);
            for (int i = 0; i < parameterCount; ++i)
                std::printf(i + 1 < parameterCount ? " %-8.4f" : " %.4f", static_cast<double>(preset.values[i]));
            std::printf("\n  %s\n", preset.purpose);
            continue;
        }
        std::printf("%s{\"name\": %s, \"values\": {", &preset == factoryPresets ? "" : ", ",
                    jsonString(preset.name).c_str());
        for (int i = 0; i < parameterCount; ++i)
            std::printf("%s%s: %.9g", i == 0 ? "" : ", ", jsonString(parameterInfo[i].name).c_str(),
                        static_cast<double>(preset.values[i]));
        std::printf("}, \"purpose\": %s}", jsonString(preset.purpose).c_str());
    }
    if (json) std::printf("]}\n");
}

void savePreset(const vsthost::Plugin& plugin, const std::string& target, bool force)
{
    ProgramFile program;
    program.pluginID = plugin.uniqueID();
    program.pluginVersion = plugin.effect()->version;
    program.parameterCount = plugin.numParams();
    program.programName = plugin.programName();
    program.opaqueChunk = (plugin.flags() & vst2::effFlagsProgramChunks) != 0;
    if (program.opaqueChunk)
        program.chunk = plugin.getChunk(true);
    else
        for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) program.parameters.push_back(plugin.getParameter(i));
    PendingFile file(target, force, "saved preset");
    const std::vector<std::uint8_t> bytes = serializeProgramFile(program);
    FILE* stream = std::fopen(file.path().c_str(), "wb");
    const bool written = stream != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    if (stream == nullptr || std::fclose(stream) != 0 || !written)
        throw RenderError(ExitCode::output, "cannot write preset '" + target + "'");
    file.commit();
}
} // namespace cindervault::render
