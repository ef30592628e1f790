// cindervault-render: the command line, and the run in the four steps of
// Command.h. The usage and the exit codes are in README.md.
#include "plugin/identity.h"
#include "tools/render/Command.h"
#include "tools/render/PendingFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

namespace cindervault::render
{
namespace
{

// Reads the command line, plans the work, renders the jobs on one or more threads and turns every
// outcome into messages and an exit code. main() parses into a CommandLine and calls run(), which
// plans, sets up the plug-in, lets the workers fill one Report per job and prints them after the
// last worker has ended. A failing job is stored in its Report, so the other jobs go on; errors
// outside a job travel as exceptions to main(). Standard output is kept for audio or reports,
// while errors and warnings go to stderr.
std::string describeFailure(const std::exception& error)
{
    // The what() of bad_alloc is merely a type name in common libraries, so running out of memory
    // gets words of its own.
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "out of memory" : error.what();
}

// Plans the call; an input (or its output) that cannot be rendered has its
// JSON line when it is the one file, as a file of a batch has.
Plan planOrReportTheFile(const CommandLine& command)
{
    try
    {
        return planOutputs(command);
    }
    catch (const RenderError& error)
    {
        // Usage errors concern the command rather than a file, and with --out-dir or --impulse
        // there is no single input to name, so those cases get no JSON line here.
        if (command.json && error.code() != ExitCode::usage && command.outDir.empty() && !command.impulse &&
            !command.files.empty())
        {
            Job job;
            job.input = command.files.front();
            // The output is the second argument or else --output. With neither it stays empty,
            // which jsonReport writes as null.
            job.output = command.files.size() > 1 ? command.files[1] : command.output;
            Report report;
            report.failure = error.code();
            report.error = error.what();
            std::printf("%s\n", jsonReport(job, report, command).c_str());
        }
        // Thrown on, so that main() still prints the error on stderr and returns its exit code;
        // the JSON line comes in addition.
        throw;
    }
}

int run(const CommandLine& command)
{
    // Planning comes before the plug-in is set up, so a command that cannot be planned fails
    // without it.
    Plan plan = planOrReportTheFile(command);
    if (command.listPresets) listFactoryPresets(command.json);
    // The factory presets are the renderer's to list; only the rest needs the plug-in.
    if (plan.mode == Mode::info && !command.listParameters && command.savePreset.empty())
        return static_cast<int>(ExitCode::success);
    PluginSetup setup(command);
    setup.configure(plan.mode != Mode::info);
    for (const std::string& warning : setup.warnings())
        std::fprintf(stderr, "%s: warning: %s\n", programName, warning.c_str());
    // -j without a batch has no effect, which earns a warning rather than an error; the render
    // goes on.
    if (command.jobs > 0 && !plan.batch)
        std::fprintf(stderr,
                     "%s: warning: -j sets how many files of a batch render at once; without --out-dir "
                     "there is one\n",
                     programName);

    // Standard output carries the audio, or the JSON report; the report for
    // people goes to stderr when it cannot go there.
    const bool audioOnStandardOutput = !plan.jobs.empty() && plan.jobs.front().output == standardStream;
    FILE* humanOut = audioOnStandardOutput ? stderr : stdout;
    if (command.listParameters) listParameters(setup.first(), setup.name(), command.json);
    if (plan.mode == Mode::info)
    {
        // Without jobs the preset is saved straight from the configured plug-in. With jobs, saving
        // waits until the rendering is over.
        if (!command.savePreset.empty())
        {
            savePreset(setup.first(), command.savePreset, command.force);
            if (!command.quiet) std::fprintf(humanOut, "preset: %s\n", displayPath(command.savePreset).c_str());
        }
        return static_cast<int>(ExitCode::success);
    }

    double inputSeconds = 0.0;
    for (const Job& job : plan.jobs) inputSeconds += job.inputSeconds;
    // The progress display is on just when stderr is a terminal and --quiet is absent, so logs and
    // pipes stay free of it. It gets the sum of the input lengths and the number of jobs.
    Progress progress(!command.quiet && Progress::stderrIsTerminal(), inputSeconds, static_cast<int>(plan.jobs.size()));

    // Sized before any thread starts and not resized afterwards: each worker writes just the slot
    // of the job it took, so the slots need no lock, and printing by index later follows the
    // plan's order and not the order of completion.
    std::vector<Report> reports(plan.jobs.size());
    std::mutex printing;
    // Shared by the workers. The atomic increment hands out every index once, so no two threads
    // render the same job.
    std::atomic<std::size_t> next{0};
    const auto worker = [&]
    {
        // Taking the next index at the end of a round lets a thread with short files take more of
        // them. A thread that draws an index past the last job stops.
        for (std::size_t i = next++; i < plan.jobs.size(); i = next++)
        {
            // An exception must not leave a thread's function, as that would end the whole
            // process. Caught here, it fails one job and the loop goes on.
            try
            {
                renderJob(plan.jobs[i], command, setup, plan.mode, progress, reports[i]);
            }
            catch (const std::exception& error)
            {
                // A failure of our own names the file; anything else in a batch gets its name.
                const auto* known = dynamic_cast<const RenderError*>(&error);
                // A RenderError brings its own exit code; other exceptions count as a general
                // failure.
                reports[i].failure = known != nullptr ? known->code() : ExitCode::failure;
                const std::string prefix = known != nullptr || !plan.batch ? "" : "'" + plan.jobs[i].input + "': ";
                reports[i].error = prefix + describeFailure(error);
                // Held over both calls, so that messages from two failing jobs do not mix and the
                // progress display is finished before the line is printed.
                const std::lock_guard<std::mutex> lock(printing);
                progress.finish();
                std::fprintf(stderr, "%s: error: %s\n", programName, reports[i].error.c_str());
            }
            // Reached after a failure too, so failed files count as done.
            progress.fileDone();
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // There are no more threads than jobs: 3 files on 8 cores get 3 threads, and -j 2 brings that
    // down to 2.
    const std::size_t threads = std::min<std::size_t>(plan.jobs.size(), command.jobs > 0 ? command.jobs : cores);
    // A single job, or -j 1, runs on the calling thread and no thread is made.
    if (threads <= 1)
    {
        worker();
    }
    else
    {
        std::vector<std::thread> pool;
        for (std::size_t i = 0; i < threads; ++i) pool.emplace_back(worker);
        // The reports may be read only after every join; until then a worker may still be writing
        // to its slot.
        for (std::thread& thread : pool) thread.join();
    }
    progress.finish();

    // A single render that failed saves nothing either.
    if (!command.savePreset.empty() && (plan.batch || !reports.front().failure))
        savePreset(setup.first(), command.savePreset, command.force);

    // Empty as long as no job has failed; otherwise the exit code of the whole run.
    std::optional<ExitCode> failed;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i)
    {
        const Report& report = reports[i];
        // Failures that agree keep their code, mixed ones become the general one. Two jobs failing
        // with ExitCode::output return that code; one of them beside a different failure returns
        // ExitCode::failure, and it stays so whatever follows.
        if (report.failure) failed = !failed || *failed == *report.failure ? *report.failure : ExitCode::failure;
        // A failed job has had its message from the worker, and its result is not one to draw
        // notes from.
        if (!report.failure) printNotes(plan.jobs[i], report, command, plan.batch);
        // With --json failed jobs get their line as well, so a reader finds one object per job.
        if (command.json)
            std::printf("%s\n", jsonReport(plan.jobs[i], report, command).c_str());
        else if (!command.quiet && !report.failure)
            printHumanReport(humanOut, plan.jobs[i], report, plan.mode, setup.name());
    }
    if (!command.quiet && !command.json)
    {
        if (!command.plot.empty() && !failed) std::fprintf(humanOut, "plot: %s\n", displayPath(command.plot).c_str());
        if (!command.savePreset.empty() && (plan.batch || !failed))
            std::fprintf(humanOut, "preset: %s\n", displayPath(command.savePreset).c_str());
    }
    // A batch ends with a tally, because the single errors may be scattered among the other
    // messages.
    if (failed && plan.batch)
        std::fprintf(stderr, "%s: %zu of %zu files failed\n", programName,
                     static_cast<std::size_t>(std::count_if(reports.begin(), reports.end(),
                                                            [](const Report& r) { return r.failure.has_value(); })),
                     plan.jobs.size());
    return static_cast<int>(failed.value_or(ExitCode::success));
}

// Width of the option names in --help. It also sets the wrapping in main(): 80 - 34 leaves 46
// characters for a description.
constexpr std::size_t helpColumn = 34;

std::string exitCodeHelp()
{
    std::string text = "Exit codes:\n";
    // Built from the table of codes, so an entry added there appears in --help by itself.
    for (const ExitCodeMeaning& entry : exitCodeTable)
        text += "  " + std::to_string(static_cast<int>(entry.code)) + "  " + entry.meaning + "\n";
    return text;
}

// A decimal number within a range (a leading zero is no octal, "0x" no hex);
// a whole one is handed on without its leading zeros, so that it is read as
// written.
CLI::Validator decimalWithin(double lowest, double highest, bool whole = false)
{
    return CLI::Validator(
        [lowest, highest, whole](std::string& text)
        {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The character test keeps out forms that strtod would accept, such as "inf", "nan"
            // and "0x10". Empty text is refused by name, since strtod would leave end at its
            // terminator and give 0.
            const bool decimal =
                !text.empty() && text.find_first_not_of(whole ? "0123456789" : "0123456789+-.eE") == std::string::npos;
            // Text such as "1-2" passes the character test, but strtod stops at the minus sign, so
            // end does not reach the terminator.
            if (!decimal || *end != '\0')
                return "'" + text + "' is not a number" + (whole ? " (a whole one, in decimal digits)" : "");
            // A number too large for a double becomes infinity and is refused here like any other
            // above the limit.
            if (!(value >= lowest && value <= highest))
                return "'" + text + "' is outside " + CLI::detail::to_string(lowest) + ".." +
                       CLI::detail::to_string(highest);
            // The text itself is rewritten, "010" to "10", before the parser converts it. That
            // takes effect through transform(); a validator added with check() cannot change the
            // value.
            if (whole) text = std::to_string(std::strtoull(text.c_str(), nullptr, 10));
            // An empty string tells the parser that the value is valid.
            return std::string();
        },
        "NUMBER in " + CLI::detail::to_string(lowest) + ".." + CLI::detail::to_string(highest));
}

// Every value that names a file, a directory, a preset or a format: an empty
// one (an unset variable in a script) would change what the command means.
const CLI::Validator notEmpty([](const std::string& text)
                              { return text.empty() ? std::string("the value is empty") : std::string(); },
                              "", "");

// An argument the parser refused that looks like an option but names a file
// here was meant as one.
std::string dashedFileHint(const std::string& refusal, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        // With an error code exists() does not throw, so a path that cannot be examined just gives
        // no hint. A lone "-" is passed over, since it stands for a standard stream. For a file
        // named -take.wav the hint offers ./-take.wav.
        std::error_code error;
        if (argv[i][0] == '-' && argv[i][1] != '\0' && refusal.find(argv[i]) != std::string::npos &&
            std::filesystem::exists(argv[i], error))
            return std::string("; for the file '") + argv[i] + "', write ./" + argv[i] + " or put -- before it";
    }
    return "";
}

} // namespace
} // namespace cindervault::render

// Whatever escapes still ends in one line and an exit code.
int main(int argc, char** argv)
try
{
    using namespace cindervault::render;
    CommandLine command;
    CLI::App app{"Renders audio through a VST 2.4 plug-in (Cindervault by default), offline, as a\n"
                 "host would. With no input file it renders a built-in demo (drum hits and a\n"
                 "chord) and writes the dry and the wet file. The plug-in is first warmed on\n"
                 "silence; after the input ends it keeps rendering until the reverb tail has died\n"
                 "away (or --tail is reached).",
                 programName};
    app.footer(std::string("Examples:\n"
                           "  cindervault-render                       the demo: -dry.wav and -wet.wav\n"
                           "  cindervault-render vocal.wav             writes vocal-wet.wav beside it\n"
                           "  cindervault-render in.flac out.flac --param Regen=0.8 --param mix=0.3\n"
                           "  cindervault-render --out-dir wet/ *.wav  a batch, rendered in parallel\n"
                           "  sox in.wav -t wav - | cindervault-render - - | ffmpeg -i - out.mp3\n"
                           "  cindervault-render --impulse --plot ir.png\n"
                           "                                           impulse response, RT60, a plot\n"
                           "  cindervault-render in.wav --preset Hall  a factory preset (--list-presets)\n"
                           "  cindervault-render --list-params         names, display texts, values\n\n") +
               exitCodeHelp());
    app.get_formatter()->column_width(helpColumn);

    app.add_option("files", command.files,
                   "INPUT [OUTPUT]: an audio file (WAV, AIFF, FLAC, Ogg, ...; - for standard input) and where to "
                   "write it (- for standard output); with --out-dir, every one an input")
        ->check(notEmpty);
    app.add_option("-o,--output", command.output, "Output file (the same as the second argument)")->check(notEmpty);
    app.add_option("--out-dir", command.outDir, "Render every input into DIR (made if missing) as NAME-wet.EXT")
        ->type_name("DIR")
        ->check(notEmpty);
    // The range starts at 1, so a value of 0 in run() can stand for "not given" and selects one
    // render per core.
    app.add_option("-j,--jobs", command.jobs, "Renders at once in a batch (default: one per core)")
        ->transform(decimalWithin(1, 1024, true));
    app.add_option("--plugin", command.pluginPath, "VST 2.4 plug-in library (.so) to load instead of Cindervault")
        ->check(notEmpty);
    app.add_option("-p,--param", command.parameters,
                   "Set a parameter, by the plug-in's name (any case), short form or index: Regen=0.7, "
                   "mix=0.3; repeatable")
        ->type_name("NAME=VALUE")
        // One setting per --param, so that `-p Regen=0.8 in.wav` leaves in.wav as the input.
        ->check(notEmpty)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app.add_flag("--list-params", command.listParameters, "Print the parameters: names, display texts, values");
    app.add_flag("--list-presets", command.listPresets, "Print the factory presets: names, values, purposes");
    app.add_option("--preset", command.preset, "Start from a factory preset (by name) or a program file (.fxp)")
        ->type_name("NAME|FILE")
        ->check(notEmpty);
    app.add_option("--save-preset", command.savePreset, "Write the settings used as a program file (.fxp)")
        ->type_name("FILE.fxp")
        ->check(notEmpty);
    app.add_option("--block", command.blockSize, "Frames per processing call")
        ->capture_default_str()
        ->transform(decimalWithin(1, 65536, true));
    app.add_option("--tail", command.tailSeconds, "Longest tail after the input, in seconds (0: none)")
        ->capture_default_str()
        ->check(decimalWithin(0.0, 3600.0));
    app.add_option("--fade", command.fadeSeconds, "Fade that ends a tail the --tail cap cuts, in seconds")
        ->capture_default_str()
        ->check(decimalWithin(0.0, 10.0));
    // No default is shown by capture_default_str() here, because the length depends on the
    // plug-in; the description says so instead.
    app.add_option("--warm-up", command.warmUpSeconds,
                   "Silence the plug-in renders (and the output leaves out) before the input, in seconds "
                   "(default: as long as the plug-in needs; 0: a cold start)")
        ->check(decimalWithin(0.0, 3600.0));
    app.add_option("--gain", command.gainDb, "Gain applied to the output, in dB")->check(decimalWithin(-120.0, 60.0));
    app.add_option("--normalize", command.normalizeDbfs, "Scale each output so that its peak is at DBFS (<= 0)")
        ->type_name("DBFS")
        ->check(decimalWithin(-120.0, 0.0));
    app.add_flag("--double", command.useDouble, "Process in double precision (processDoubleReplacing, 64-bit I/O)");
    app.add_option("--format", command.format,
                   "Output format: wav, aiff, flac or ogg, optionally :pcm16, :pcm24, :pcm32, :float, :double "
                   "(default: the output's extension, else the input's; WAV as 32-bit float)")
        ->check(notEmpty);
    app.add_flag("-f,--force", command.force, "Replace output files that exist");
    app.add_flag("--allow-truncated", command.allowTruncated,
                 "Render an input that ends before its header says (cut short) as far as it goes");
    app.add_flag("--impulse", command.impulse,
                 "Render the wet impulse response of the warmed plug-in (without its steady floor); print its "
                 "RT60, broadband and per octave, and its initial time gap");
    app.add_option("--plot", command.plot,
                   "With --impulse: draw the decay curve and a spectrogram (PNG or SVG, gnuplot)")
        ->type_name("FILE.png")
        ->check(notEmpty);
    app.add_option("--rate", command.sampleRate, "Sample rate of the demo and the impulse, in Hz")
        ->capture_default_str()
        ->check(decimalWithin(8000.0, 384000.0));
    // The upper limit is the largest unsigned 32-bit number, 2^32 - 1.
    app.add_option("--seed", command.seed, "Seed of the plug-in's noise (the same seed renders the same bits)")
        ->capture_default_str()
        ->transform(decimalWithin(0, 4294967295.0, true));
    app.add_flag("--json", command.json, "Print one JSON object per output on standard output");
    app.add_flag("-q,--quiet", command.quiet, "Print only warnings and errors");
    app.set_version_flag("--version", std::string(programName) + " " + cindervault::identity::versionString);

    // Every description wrapped beside its column, so that --help fits 80 columns.
    for (CLI::Option* option : app.get_options())
    {
        // The loop must come after the last option is added, or that option's text would stay
        // unwrapped. Reading word by word also folds runs of spaces into one.
        std::string text, line;
        std::istringstream words(option->get_description());
        // The word is appended in the loop's step, after the body has had the chance to break the
        // line. With 40 characters on the line a word of 5 still fits, as 40 + 1 + 5 is 46, while
        // one of 6 starts a new line. A word longer than the column gets a line to itself.
        for (std::string word; words >> word; line += (line.empty() ? "" : " ") + word)
            if (!line.empty() && line.size() + 1 + word.size() > 80 - helpColumn)
            {
                text += line + "\n";
                line.clear();
            }
        option->description(text + line);
    }
    try
    {
        // "--output=" would take the next argument as its value instead.
        for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            if (const std::size_t length = std::strlen(argv[i]);
                length > 3 && argv[i][0] == '-' && argv[i][1] == '-' && argv[i][length - 1] == '=')
                throw CLI::ValidationError(std::string(argv[i], length - 1), "the value is empty");
        app.parse(argc, argv);
    }
    catch (const CLI::Success& e) // --help, --version
    {
        // Success is itself a ParseError in CLI11, so this handler must stand before the next one,
        // or --help would be reported as an error.
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        // The refusal of an empty "--output=" above is a ParseError too and ends here with the
        // usage code.
        std::fprintf(stderr, "%s: error: %s%s (see --help)\n", programName, e.what(),
                     dashedFileHint(e.what(), argc, argv).c_str());
        return static_cast<int>(ExitCode::usage);
    }
    // The rate has a default, so its value alone does not tell whether the user chose it.
    command.rateGiven = app.count("--rate") > 0;

    // Done after parsing, so --help and usage errors return without any change to the signal
    // handling.
    installCleanupOnSignals();
    // A closed pipe downstream is a write error to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    try
    {
        // Resolved inside the try block, so an unknown preset ends in the same kind of message and
        // exit code as a failed render.
        if (!command.preset.empty()) command.factoryPreset = resolvePreset(command.preset);
        // The code is held back until the flush: printed text may still sit in the buffer, and a
        // failed write then replaces even a successful result.
        const int code = run(command);
        // What went to standard output (reports, the parameter list) is checked like every file.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
            throw RenderError(ExitCode::output,
                              std::string("cannot write to standard output: ") + std::strerror(errno));
        return code;
    }
    catch (const std::exception& e)
    {
        // A RenderError keeps its code here as in the workers; other exceptions give the general
        // failure.
        const auto* known = dynamic_cast<const RenderError*>(&e);
        std::fprintf(stderr, "%s: error: %s\n", programName, describeFailure(e).c_str());
        return static_cast<int>(known != nullptr ? known->code() : ExitCode::failure);
    }
}
catch (...)
{
    // A fixed text needs no formatting and no allocation, which suits a failure of unknown kind.
    std::fputs("cindervault-render: error: unexpected failure\n", stderr);
    return 1;
}
