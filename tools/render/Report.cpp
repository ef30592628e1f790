// Reporting: the JSON line per output, the report for people and the notes.
#include "tools/render/Command.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace cindervault::render
{

namespace fs = std::filesystem;

// Turns the outcome of a render into text in three forms: a JSON object on one line, a report for
// people, and notes and warnings on stderr. run() calls these functions once the workers are done,
// job by job in plan order. jsonReport takes failed jobs as well and looks at the failure first;
// printHumanReport and printNotes read the render result and are called just for jobs that
// succeeded. Numbers for the JSON pass through jsonNumber and strings through jsonString, which
// keep the line parseable whatever the values are.
std::string displayPath(const std::string& path)
{
    // The path is made absolute and tidied as text, so the file need not exist and symbolic links
    // stay as written: "a/../b.wav" in /work becomes /work/b.wav.
    return path == standardStream ? "standard output" : fs::absolute(path).lexically_normal().string();
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    // The separator depends on the text so far, not on the position: an empty list gives "", and
    // leading empty items leave no comma.
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The result includes its surrounding quotes, so callers add none of their own.
std::string jsonString(const std::string& text)
{
    std::string result = "\"";
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A byte that does not start a well-formed UTF-8 sequence (a file
        // name in another encoding) becomes U+FFFD, so the line stays JSON.
        const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; };
        const unsigned lead = byte(i);
        // The lead byte gives the length of the sequence. 0x80 to 0xC1 are continuation bytes or
        // would start an overlong form, and 0xF5 upwards would pass U+10FFFF, so both get 0; 0xE2,
        // for example, gets 3.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        bool wellFormed = length > 0;
        // Continuation bytes have the form 10xxxxxx. byte() gives 0 past the end, which fails this
        // test, so a sequence cut off by the end of the text counts as malformed.
        for (std::size_t k = 1; k < length; ++k) wellFormed = wellFormed && (byte(i + k) & 0xC0) == 0x80;
        // After 0xE0 a second byte below 0xA0 is an overlong form; after 0xED one from 0xA0
        // upwards encodes a surrogate.
        if (wellFormed && length == 3)
            wellFormed = !(lead == 0xE0 && byte(i + 1) < 0xA0) && !(lead == 0xED && byte(i + 1) >= 0xA0);
        // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one from 0x90 upwards lies
        // beyond U+10FFFF.
        if (wellFormed && length == 4)
            wellFormed = !(lead == 0xF0 && byte(i + 1) < 0x90) && !(lead == 0xF4 && byte(i + 1) >= 0x90);
        if (!wellFormed || length > 1)
        {
            result += wellFormed ? text.substr(i, length) : "\\ufffd";
            i += wellFormed ? length - 1 : 0;
            continue;
        }
        char piece[8] = {c, '\0'};
        if (c == '"' || c == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", c);
        else if (static_cast<unsigned char>(c) < 0x20)
            std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned>(c));
        result += piece;
    }
    return result + "\"";
}

namespace
{

std::string formatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string jsonNumber(double value, const char* format = "%.6g")
{
    // JSON has no infinity or NaN; a silent output's peak in decibels arrives here as minus
    // infinity and becomes null.
    if (!std::isfinite(value)) return "null";
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double decibels(double amplitude)
{
    // An amplitude of 0.5 gives about -6.02 dB. Zero is handled apart, as it has no finite level.
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

} // namespace

std::string jsonReport(const Job& job, const Report& report, const CommandLine& command)
{
    // A failed job ends here, before any field of the result is read. The output may still be
    // empty, when planning failed before one was chosen, and is then null.
    if (report.failure)
        return "{\"input\": " + jsonString(job.input) +
               ", \"output\": " + (job.output.empty() ? "null" : jsonString(job.output)) +
               ", \"error\": " + jsonString(report.error) +
               ", \"exit_code\": " + std::to_string(static_cast<int>(*report.failure)) + "}";
    const RenderResult& result = report.result;
    const std::string preset = presetUsed(command);
    // The frame count covers input and tail together: 96000 and 48000 frames at 48000 Hz give
    // 144000 frames, 2 seconds of input and 1 of tail.
    std::string json =
        "{\"input\": " + (job.input.empty() ? "null" : jsonString(job.input)) +
        ", \"output\": " + jsonString(job.output) + ", \"preset\": " + (preset.empty() ? "null" : jsonString(preset)) +
        ", \"rate\": " + jsonNumber(report.sampleRate, "%.0f") +
        ", \"frames\": " + std::to_string(result.inputFrames + result.tailFrames) +
        ", \"input_seconds\": " + jsonNumber(static_cast<double>(result.inputFrames) / report.sampleRate) +
        ", \"tail_seconds\": " + jsonNumber(static_cast<double>(result.tailFrames) / report.sampleRate) +
        ", \"tail_cut_by_cap\": " + (result.tailCutByCap ? "true" : "false") +
        ", \"warm_up_seconds\": " + jsonNumber(report.warmUpSeconds) +
        ", \"peak_dbfs\": " + jsonNumber(decibels(report.peak), "%.2f") +
        ", \"clipped_samples\": " + std::to_string(report.clipped);
    // The reverberation keys are there just when a decay was analysed; otherwise the object ends
    // after clipped_samples.
    if (report.decay)
    {
        const DecayAnalysis& decay = *report.decay;
        // One lambda serves the broadband analysis and the bands; a fit without a time gives null.
        const auto rt60 = [](const DecayFit& fit)
        { return fit.hasReverberationTime ? jsonNumber(fit.reverberationTimeSeconds, "%.3f") : "null"; };
        json += ", \"rt60_seconds\": " + rt60(decay) +
                ", \"rt60_fit\": " + (decay.hasReverberationTime ? jsonString(decay.fitName) : "null") +
                ", \"rt60_bands\": {";
        // The bands form an object keyed by centre frequency, for example {"125": 1.234, "250":
        // null}; the first key goes without a comma.
        for (std::size_t i = 0; i < decay.bands.size(); ++i)
            json += (i == 0 ? "\"" : ", \"") + jsonNumber(decay.bands[i].centreHz, "%.0f") +
                    "\": " + rt60(decay.bands[i].fit);
        // A negative gap means that no arrival was found.
        json += "}, \"initial_time_gap_seconds\": " +
                (decay.initialTimeGapSeconds >= 0.0 ? jsonNumber(decay.initialTimeGapSeconds, "%.5f") : "null");
    }
    return json + "}";
}

void printHumanReport(FILE* out, const Job& job, const Report& report, Mode mode, const PluginSetup& setup)
{
    const RenderResult& result = report.result;
    const double rate = report.sampleRate;
    const double totalSeconds = static_cast<double>(result.inputFrames + result.tailFrames) / rate;
    const std::string lengths = formatSeconds(totalSeconds) + ": " +
                                formatSeconds(static_cast<double>(result.inputFrames) / rate) + " of input, " +
                                formatSeconds(static_cast<double>(result.tailFrames) / rate) + " of tail";
    if (mode == Mode::demo)
    {
        std::fprintf(out, "%s demo at %g Hz (%s)\n", setup.name().c_str(), rate, setup.settingsSummary().c_str());
        if (!job.dryOutput.empty()) std::fprintf(out, "dry: %s\n", displayPath(job.dryOutput).c_str());
        std::fprintf(out, "wet: %s  (%s)\n", displayPath(job.output).c_str(), lengths.c_str());
        return;
    }
    if (mode == Mode::files)
    {
        std::fprintf(out, "wet: %s  (%s, %s)\n", displayPath(job.output).c_str(), describeFormat(job.format).c_str(),
                     lengths.c_str());
        return;
    }
    // The mode left here depends on report.decay being set: the optional is read without a test.
    const DecayAnalysis& decay = *report.decay;
    std::fprintf(out, "%s impulse response at %g Hz (%s), warmed up for %s\n", setup.name().c_str(), rate,
                 setup.settingsSummary().c_str(), formatSeconds(report.warmUpSeconds).c_str());
    std::fprintf(out, "response: %s  (%s)\n", displayPath(job.output).c_str(), formatSeconds(totalSeconds).c_str());
    // The reason for a missing RT60 is picked in order: a cut by the cap comes before the range
    // reached, because the user can cure it with --tail.
    if (decay.hasReverberationTime)
        std::fprintf(out, "RT60: %.2f s (%s, the decay from -5 to %s dB)\n", decay.reverberationTimeSeconds,
                     decay.fitName.c_str(), decay.fitName == "T30" ? "-35" : "-25");
    else if (result.tailCutByCap)
        std::fprintf(out, "RT60: not measurable (the --tail cap cut the response while it still sounded; raise "
                          "--tail)\n");
    else
        std::fprintf(out, "RT60: not measurable (the response fell %.0f dB; a fit needs 35)\n", decay.recordRangeDb);
    if (!decay.bands.empty())
    {
        std::vector<std::string> bands;
        for (const BandDecay& band : decay.bands)
        {
            char text[48];
            const double centre = band.centreHz;
            // Centres from 1000 Hz are shortened: 125 gives "125 ", 4000 gives "4k ". The time, or
            // "-" without one, follows.
            std::snprintf(text, sizeof text, "%g%s ", centre >= 1000.0 ? centre / 1000.0 : centre,
                          centre >= 1000.0 ? "k" : "");
            bands.push_back(text + (band.fit.hasReverberationTime ? formatSeconds(band.fit.reverberationTimeSeconds)
                                                                  : std::string("-")));
        }
        std::fprintf(out, "RT60 per octave (Hz): %s\n", joined(bands).c_str());
    }
    if (decay.initialTimeGapSeconds >= 0.0)
        std::fprintf(out, "initial time gap: %.1f ms\n", decay.initialTimeGapSeconds * 1000.0);
    else
        std::fprintf(out, "initial time gap: no arrival (the response is silent)\n");
}

void printNotes(const Job& job, const Report& report, const CommandLine& command, bool batch)
{
    // The output is named just in a batch, where a note could concern any of several files.
    const std::string which = batch ? " of '" + job.output + "'" : "";
    if (!job.formatNote.empty() && !command.quiet)
        std::fprintf(stderr, "%s: note: %s\n", programName, job.formatNote.c_str());
    // Warnings are printed even with --quiet; the notes before and after them are not.
    if (report.leftUnscaled)
        std::fprintf(stderr,
                     "%s: warning: the input%s is silent (its peak is below -80 dBFS); --normalize left the output "
                     "unscaled rather than raise the plug-in's floor to full level\n",
                     programName, which.c_str());
    if (report.clipped > 0)
        std::fprintf(stderr,
                     "%s: warning: %lld samples beyond full scale were clipped in the %s output%s; a float format "
                     "(--format wav) keeps them, --normalize 0 avoids them\n",
                     programName, static_cast<long long>(report.clipped), describeFormat(job.format).c_str(),
                     which.c_str());
    // The level is relative to the loudest second, so -23.5 is printed as 23.5 dB below it. The
    // maximum with 0.0 keeps a tail louder than that from showing as a negative distance.
    if (report.result.tailCutByCap && !command.quiet)
        std::fprintf(stderr,
                     "%s: note: the tail%s was still sounding (%.1f dB below its loudest second) when the %g s cap "
                     "cut it%s; raise --tail to let it ring out\n",
                     programName, which.c_str(), std::max(0.0, -report.result.tailLevelDb), command.tailSeconds,
                     report.result.faded ? ", with a fade" : "");
}
} // namespace cindervault::render
