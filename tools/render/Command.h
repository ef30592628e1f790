// The command line's call in its four steps: plan the outputs (every name
// known and checked before anything is rendered), configure the plug-in once
// (preset and parameters checked on a first instance), render each output
// (in parallel for a batch, one plug-in instance each) and report.
#pragma once

#include "analysis/decay.h"
#include "plugin/presets.h"
#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/Fxp.h"
#include "tools/render/Progress.h"
#include "tools/render/Renderer.h"
#include "tools/vsthost/VstHost.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cindervault::render
{

// The impulse's figures come from the decay analysis, which the editor uses too.
using analysis::analyseImpulseResponse;
using analysis::BandDecay;
using analysis::DecayAnalysis;
using analysis::DecayFit;

constexpr const char* programName = "cindervault-render";

struct CommandLine
{
    std::vector<std::string> files;
    std::string output;
    std::string outDir;
    std::string pluginPath;
    std::vector<std::string> parameters;
    bool listParameters = false;
    bool listPresets = false;
    std::string preset;                           // a factory preset's name or a program file
    const FactoryPreset* factoryPreset = nullptr; // what `preset` named, if not a file
    std::string savePreset;
    std::int32_t blockSize = 512;
    double tailSeconds = 30.0;
    std::optional<double> warmUpSeconds; // none: as long as the plug-in needs
    double fadeSeconds = 0.05;
    bool useDouble = false;
    std::string format;
    bool force = false;
    bool impulse = false;
    std::string plot;
    double sampleRate = 48000.0;
    bool rateGiven = false;
    unsigned seed = 1;
    bool quiet = false;
    unsigned jobs = 0; // 0: one per core
    double gainDb = 0.0;
    std::optional<double> normalizeDbfs;
    bool json = false;
    bool allowTruncated = false;
};

enum class Mode
{
    info, // --list-params, --list-presets or --save-preset alone
    demo,
    impulse,
    files
};

// One output to render.
struct Job
{
    std::string input; // empty for the demo and the impulse
    std::string output;
    std::string dryOutput; // the demo's
    int format = 0;
    std::string formatNote;
    bool overwrite = false;
    std::unique_ptr<AudioReader> reader; // kept open from planning when there is one input
    double inputSeconds = 0.0;           // the input's length, for the progress bar
    std::optional<RenderError> failure;  // found while planning
};

struct Plan
{
    Mode mode = Mode::info;
    bool batch = false;
    std::vector<Job> jobs;
};

// What a render produced, for the report.
struct Report
{
    std::optional<ExitCode> failure; // a batch's file that failed; none once rendered
    std::string error;               // ... and why
    double sampleRate = 0.0;
    double warmUpSeconds = 0.0;
    RenderResult result;
    double peak = 0.0;
    std::int64_t clipped = 0;
    bool leftUnscaled = false; // --normalize on a silent input
    std::optional<DecayAnalysis> decay;
};
// ---------------------------------------------------------------------------
// Plan.

Plan planOutputs(const CommandLine& command);

// ---------------------------------------------------------------------------
// Configure: the library found, the preset and the parameter settings checked
// once, on a first instance.

class PluginSetup
{
public:
    explicit PluginSetup(const CommandLine& command);
    void configure(bool renders);

    // A new instance, configured. The plug-in seeds its noise from the C
    // library's generator when the effect is created, so the seed is set
    // right before, under a lock: renders are repeatable, in parallel too.
    std::unique_ptr<vsthost::Plugin> instance() const;

    const vsthost::Plugin& first() const { return *first_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Long enough for the plug-in to have become itself after its reset.
    double warmUpSeconds(const vsthost::Plugin& plugin, double sampleRate) const;
    std::string settingsSummary() const;

private:
    std::unique_ptr<vsthost::Plugin> load() const;
    void loadPreset(const vsthost::Plugin& plugin);
    void apply(const vsthost::Plugin& plugin) const;

    const CommandLine& command_;
    std::string file_;
    std::unique_ptr<vsthost::Plugin> first_;
    std::string name_;
    std::optional<ProgramFile> preset_;
    std::vector<std::pair<int, float>> settings_;
    std::vector<std::string> warnings_;
    bool isCindervault_ = false;
};

// Which factory preset --preset names, or null for a program file. A name is
// matched exactly, else in any case if that leaves one; a path (a '/', or the
// extension .fxp) is always a file. Throws RenderError (ExitCode::usage) for
// a name that is neither, or one that is also a file here.
const FactoryPreset* resolvePreset(const std::string& argument);
// The factory preset's own name, the program file as given, or nothing.
std::string presetUsed(const CommandLine& command);

void listParameters(const vsthost::Plugin& plugin, const std::string& pluginName, bool json);
void listFactoryPresets(bool json);
void savePreset(const vsthost::Plugin& plugin, const std::string& target, bool force);

// ---------------------------------------------------------------------------
// Render one output; throws RenderError.

void renderJob(Job& job, const CommandLine& command, const PluginSetup& setup, Mode mode, Progress& progress,
               Report& report);

// ---------------------------------------------------------------------------
// Report.

std::string displayPath(const std::string& path);
std::string joined(const std::vector<std::string>& items);
std::string jsonString(const std::string& text);
std::string jsonReport(const Job& job, const Report& report, const CommandLine& command);
void printHumanReport(FILE* out, const Job& job, const Report& report, Mode mode, const PluginSetup& setup);
void printNotes(const Job& job, const Report& report, const CommandLine& command, bool batch);

} // namespace cindervault::render
