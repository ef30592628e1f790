// Configuring the plug-in: the library found and loaded, the preset and the
// parameter settings checked once; the parameter list and the saved preset.
#include "analysis/engineDecay.h"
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

// Other plug-ins get a second of silence, as a host gives them before playback.
constexpr double otherWarmUpSeconds = 1.0;

// An empty result means there is no default plug-in; the constructor turns it into an error asking
// for --plugin. A path that comes back may still name nothing, so the constructor checks for that
// too.
std::string defaultPluginPath()
{
#ifdef CINDERVAULT_RENDER_DEFAULT_PLUGIN
    // The plug-in is looked for at the place the build put it relative to the
    // renderer (a build tree that was moved), then where the build put it.
    const fs::path built = CINDERVAULT_RENDER_DEFAULT_PLUGIN;
    // With an error code the lookup does not throw where /proc is absent; the path from the build
    // is then used.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
    {
        // Purely textual path arithmetic: with the plug-in built as /b/plugin/p.so and the
        // renderer built at /b/tools, the relative part is ../plugin/p.so, so a renderer now run
        // from /c/tools looks for /c/tools/../plugin/p.so.
        const fs::path candidate = self.parent_path() / fs::path(built).lexically_relative(CINDERVAULT_RENDER_BUILT_AT);
        if (fs::exists(candidate)) return candidate.string();
    }
    return built.string();
#else
    return "";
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
    // Returns before any check that the file exists; loadPreset meets a missing one when it reads
    // it. The extension is compared exactly, so a bare name ending in .FXP still goes through the
    // name lookup below.
    if (argument.find('/') != std::string::npos || fs::path(argument).extension() == ".fxp") return nullptr;
    const FactoryPreset* found = findFactoryPreset(argument.c_str());
    for (const FactoryPreset& preset : factoryPresets)
        if (found == nullptr && strcasecmp(preset.name, argument.c_str()) == 0) found = &preset;
    // A path that cannot be examined counts as no file instead of throwing a filesystem error past
    // the usage messages below.
    std::error_code error;
    const bool isFile = fs::exists(argument, error);
    if (found != nullptr && isFile)
        throw RenderError(ExitCode::usage, "--preset '" + argument + "' is both a factory preset and a file; write ./" +
                                               argument + " for the file, or move the file for the preset");
    if (found == nullptr && !isFile)
        throw RenderError(ExitCode::usage, "--preset '" + argument + "' is neither a factory preset (" +
                                               factoryPresetNames() + ") nor a file");
    // Null here means that the argument matched no preset name but does exist on disk.
    return found;
}

// For a factory preset this gives the table's spelling, not the one typed, which may differ in
// case.
std::string presetUsed(const CommandLine& command)
{
    return command.factoryPreset != nullptr ? command.factoryPreset->name : command.preset;
}

// Keeps a reference to `command`, which must therefore outlive this object. Only the library is
// loaded here; presets and parameters wait for configure.
PluginSetup::PluginSetup(const CommandLine& command) : command_(command)
{
    const std::string path = command.pluginPath.empty() ? defaultPluginPath() : command.pluginPath;
    if (path.empty())
        throw RenderError(ExitCode::plugin,
                          "this renderer was built without Cindervault's plug-in; give --plugin PATH");
    if (!fs::exists(path)) throw RenderError(ExitCode::plugin, "plug-in '" + path + "' does not exist");
    // A bare file name must not send the loader searching the library path.
    file_ = fs::absolute(path).string();
    // load reads file_, so the path has to be settled first. The name then falls back from effect
    // name to product string to the file's stem, because error messages and reports need something
    // to print.
    first_ = load();
    name_ = first_->effectName();
    if (name_.empty()) name_ = first_->productString();
    if (name_.empty()) name_ = fs::path(path).stem().string();
}

// Call once, before instance(): it fills preset_ and settings_, which every later instance replays
// through apply. A second call would append the settings again.
void PluginSetup::configure(bool renders)
{
    const vsthost::Plugin& plugin = *first_;
    if (renders) checkPluginCanRender(plugin, command_.useDouble);
    // Both ID and parameter count must match, because apply and warmUpSeconds address
    // Cindervault's parameters by fixed index.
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
    // Tracks whether the user set the mix under any accepted name, by comparing resolved indices
    // instead of text. Without a mix parameter mixIndex is negative and can never equal an index
    // that passed the check below.
    bool mixGiven = false;
    for (const std::string& text : command_.parameters)
    {
        const ParameterSetting setting = parseParameterSetting(text);
        const int index = findParameter(names, setting.name);
        if (index < 0)
            throw RenderError(ExitCode::usage, "unknown parameter '" + setting.name + "' for " + name_ +
                                                   " (its parameters: " + joined(names) + ")");
        mixGiven = mixGiven || index == mixIndex;
        // Order is kept and repeats are allowed: 0.2 followed by 0.8 for the same parameter ends
        // at 0.8, since apply sets them in turn.
        settings_.emplace_back(index, setting.value);
    }
    // An impulse response is the wet signal alone, unless the user asked for a mix.
    if (command_.impulse && !mixGiven && mixIndex >= 0) settings_.emplace_back(mixIndex, 1.0f);
    // Leaves the first instance in the final state, which is what settingsSummary reads back.
    apply(plugin);
}

// Only loading is serialised; apply runs outside the lock and merely reads what configure stored,
// so configure must have finished before threads call this.
std::unique_ptr<vsthost::Plugin> PluginSetup::instance() const
{
    std::unique_ptr<vsthost::Plugin> plugin = load();
    apply(*plugin);
    return plugin;
}

double PluginSetup::warmUpSeconds(const vsthost::Plugin& plugin, double sampleRate) const
{
    // Tests for presence, not value, so an explicit 0 means no warm-up.
    if (command_.warmUpSeconds) return *command_.warmUpSeconds;
    if (!isCindervault_) return otherWarmUpSeconds;
    // Reads the parameter from the instance passed in, so a preset or setting already applied to
    // it counts.
    return analysis::warmUpSeconds(sampleRate, plugin.getParameter(parameterDownRez));
}

std::string PluginSetup::settingsSummary() const
{
    const std::string preset = presetUsed(command_);
    std::string text = preset.empty() ? "" : "preset " + preset + ": ";
    for (vst2::VstInt32 i = 0; i < first_->numParams(); ++i)
        text += (i == 0 ? "" : ", ") + first_->parameterName(i) + " " + first_->parameterDisplay(i);
    return text;
}

std::unique_ptr<vsthost::Plugin> PluginSetup::load() const
{
    // Static, hence shared by every PluginSetup: the C generator's state belongs to the whole
    // process. The lock is held until the effect exists, so no other load can reseed or draw in
    // between.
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
    // Parameter indices and chunk layouts mean something only to the plug-in that wrote them, so a
    // foreign ID is refused before anything is applied.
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
    // Only a warning, and only for a shorter chunk: 16 bytes against the plug-in's own 20 warns,
    // 20 or more does not. The size is measured before apply has changed the instance.
    if (preset_->opaqueChunk && preset_->chunk.size() < ownSize)
        warnings_.push_back("preset '" + path + "' holds " + std::to_string(preset_->chunk.size()) +
                            " bytes of settings where " + name_ + " keeps " + std::to_string(ownSize) +
                            "; the settings it does not hold stay as they were");
}

// Layers the state from general to specific: preset first, then single settings. A factory preset
// and a program file never meet here, as configure loads a file only when no factory preset was
// named.
void PluginSetup::apply(const vsthost::Plugin& plugin) const
{
    if (const FactoryPreset* factory = command_.factoryPreset)
    {
        // Fixed indices are valid because configure has already rejected factory presets for other
        // plug-ins.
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
        // A file without a program name leaves the plug-in's current one in place.
        if (!preset_->programName.empty()) plugin.setProgramName(preset_->programName);
    }
    // Last, so that they win: a preset value of 0.3 with a setting of 0.7 renders at 0.7.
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
        // Each form is quoted before joining, so the joined text can stand directly inside the
        // JSON array. Nine significant digits below are enough to restore a float exactly; the
        // table above shows six decimals.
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
    if (json)
        std::printf("{\"presets\": [");
    else
        std::printf("%-16s %-7s %-7s %-7s %-7s %-7s %s\n", "name", parameterInfo[0].shortName,
                    parameterInfo[1].shortName, parameterInfo[2].shortName, parameterInfo[3].shortName,
                    parameterInfo[4].shortName, "purpose");
    for (const FactoryPreset& preset : factoryPresets)
    {
        if (!json)
        {
            std::printf("%-16s", preset.name);
            // A space and seven columns per value line up with the header's fields.
            for (const float value : preset.values) std::printf(" %-7.4f", static_cast<double>(value));
            std::printf(" %s\n", preset.purpose);
            continue;
        }
        // The loop variable is a reference, so comparing its address with the array's start
        // detects the first entry, which takes no comma before it.
        std::printf("%s{\"name\": %s, \"values\": {", &preset == factoryPresets ? "" : ", ",
                    jsonString(preset.name).c_str());
        for (int i = 0; i < parameterCount; ++i)
            std::printf("%s%s: %.9g", i == 0 ? "" : ", ", jsonString(parameterInfo[i].shortName).c_str(),
                        static_cast<double>(preset.values[i]));
        std::printf("}, \"purpose\": %s}", jsonString(preset.purpose).c_str());
    }
    if (json) std::printf("]}\n");
}

// Saves the plug-in's current state, including whatever apply has set on it.
void savePreset(const vsthost::Plugin& plugin, const std::string& target, bool force)
{
    ProgramFile program;
    program.pluginID = plugin.uniqueID();
    program.pluginVersion = plugin.effect()->version;
    program.parameterCount = plugin.numParams();
    program.programName = plugin.programName();
    // The same flag that loadPreset demands for a chunk, so the form chosen here is one this
    // plug-in accepts when the file is loaded again.
    program.opaqueChunk = (plugin.flags() & vst2::effFlagsProgramChunks) != 0;
    if (program.opaqueChunk)
        program.chunk = plugin.getChunk(true);
    else
        for (vst2::VstInt32 i = 0; i < plugin.numParams(); ++i) program.parameters.push_back(plugin.getParameter(i));
    PendingFile file(target, force, "saved preset");
    const std::vector<std::uint8_t> bytes = serializeProgramFile(program);
    FILE* stream = std::fopen(file.path().c_str(), "wb");
    const bool written = stream != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // Closing comes before the test of `written`, so the stream is closed even after a short
    // write. A failing close counts as well, since buffered bytes may reach the disk only then.
    if (stream == nullptr || std::fclose(stream) != 0 || !written)
        throw RenderError(ExitCode::output, "cannot write preset '" + target + "'");
    // Reached only after every byte was written and the stream closed without error.
    file.commit();
}
} // namespace cindervault::render
