// The engine's decay of a setting: the same figures as the renderer's impulse
// report (through the built renderer), its seeds without the C library's
// generator, abandoning on request, and the worker that runs it for the editor.
#include "analysis/DecayWorker.h"
#include "analysis/engineDecay.h"
#include "plugin/presets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace cindervault::analysis
{
namespace
{

TEST(CLibraryDrawsTest, DrawTheCLibrarysSequenceForEverySeed)
{
    for (unsigned seed : {0u, 1u, 2u, 12345u, 2147483647u})
    {
        std::srand(seed);
        CLibraryDraws draws(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(draws.next(), static_cast<std::uint32_t>(std::rand())) << seed << " " << i;
    }
}

const FactoryPreset& preset(const char* name)
{
    const FactoryPreset* found = findFactoryPreset(name);
    EXPECT_NE(found, nullptr) << name;
    return found != nullptr ? *found : factoryPresets[0];
}

const std::function<bool()> always = []() { return true; };

#ifdef RENDERER_PATH
// What the renderer's --json line says of an impulse response.
struct RendererFigures
{
    std::string line;
    double number(const std::string& key) const
    {
        std::smatch match;
        const std::regex pattern("\"" + key + "\": (-?[0-9.e+-]+|null)");
        if (!std::regex_search(line, match, pattern) || match[1] == "null") return NAN;
        return std::stod(match[1]);
    }
};

RendererFigures renderImpulse(const std::string& presetName, double rate, double capSeconds)
{
    const std::string output =
        (std::filesystem::temp_directory_path() / ("analysis-test-" + std::to_string(getpid()) + ".wav")).string();
    const std::string command = std::string("'") + RENDERER_PATH + "' --impulse --json -q -f --preset '" + presetName +
                                "' --rate " + std::to_string(static_cast<int>(rate)) + " --tail " +
                                std::to_string(capSeconds) + " '" + output + "'";
    RendererFigures figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return figures;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) figures.line += buffer;
    pclose(pipe);
    std::filesystem::remove(output);
    return figures;
}

// To the digits the renderer's JSON gives (more than its report prints).
void expectFigure(bool measurable, double seconds, double printed, const std::string& what)
{
    if (std::isnan(printed))
    {
        EXPECT_FALSE(measurable) << what;
        return;
    }
    ASSERT_TRUE(measurable) << what;
    EXPECT_NEAR(seconds, printed, 0.0005) << what;
}

TEST(EngineDecayTest, FiguresAreTheRenderersImpulseReport)
{
    const struct
    {
        const char* preset;
        double rate;
        double capSeconds;
    } cases[] = {{"Small Room", 44100.0, 30.0},
                 {"Cathedral", 48000.0, 30.0},
                 {"Default", 96000.0, 30.0},
                 {"Endless Tail", 48000.0, 4.0}};
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.preset) + " at " + std::to_string(c.rate);
        const RendererFigures renderer = renderImpulse(c.preset, c.rate, c.capSeconds);
        ASSERT_FALSE(renderer.line.empty()) << what;
        const DecaySummary summary = measureEngineDecay(preset(c.preset).values, c.rate, c.capSeconds, always);
        EXPECT_FALSE(summary.abandoned);
        EXPECT_EQ(std::llround(summary.analysedSeconds * c.rate), std::llround(renderer.number("frames"))) << what;
        expectFigure(summary.measurable, summary.rt60Seconds, renderer.number("rt60_seconds"), what);
        ASSERT_EQ(summary.bands.size(), 7u) << what;
        for (const BandFigure& band : summary.bands)
            expectFigure(band.measurable, band.rt60Seconds,
                         renderer.number(std::to_string(static_cast<int>(band.centreHz))),
                         what + ", " + std::to_string(band.centreHz) + " Hz");
        EXPECT_NEAR(summary.initialTimeGapSeconds, renderer.number("initial_time_gap_seconds"), 0.000005) << what;
        EXPECT_EQ(summary.longerThanAnalysed, c.capSeconds < 10.0) << what;
        EXPECT_EQ(summary.longerThanAnalysed, renderer.line.find("\"tail_cut_by_cap\": true") != std::string::npos)
            << what;
    }
}
#endif

#ifdef README_PATH
std::string printed(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The README's presets table gives each preset's figures as the renderer's
// report prints them: RT60 at three rates, the 125 Hz and 8 kHz bands and the
// gap at 48 kHz.
TEST(EngineDecayTest, TheReadmesPresetTableIsWhatTheEngineMeasures)
{
    std::ifstream readme(README_PATH);
    std::string line;
    int rows = 0;
    while (std::getline(readme, line))
    {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : cell);
        if (cells.size() < 13) continue;
        const FactoryPreset* found = findFactoryPreset(cells[1].c_str());
        if (found == nullptr) continue;
        ++rows;
        const double rates[] = {44100.0, 48000.0, 96000.0};
        for (int r = 0; r < 3; ++r)
        {
            const DecaySummary summary = measureEngineDecay(found->values, rates[r], 30.0, always);
            ASSERT_TRUE(summary.measurable) << cells[1];
            EXPECT_EQ(cells[7 + r], printed("%.2f s", summary.rt60Seconds)) << cells[1] << " at " << rates[r];
            if (rates[r] != 48000.0) continue;
            EXPECT_EQ(cells[10], printed("%.2f s", summary.bands.front().rt60Seconds)) << cells[1];
            EXPECT_EQ(cells[11], printed("%.2f s", summary.bands.back().rt60Seconds)) << cells[1];
            EXPECT_EQ(cells[12], printed("%.1f ms", summary.initialTimeGapSeconds * 1000.0)) << cells[1];
        }
    }
    EXPECT_EQ(rows, static_cast<int>(factoryPresetCount));
}
#endif

TEST(EngineDecayTest, TheCurveStartsAtZeroAndFallsAndACapIsLongerThanAnalysed)
{
    const DecaySummary capped = measureEngineDecay(preset("Cathedral").values, 48000.0, 2.0, always);
    EXPECT_TRUE(capped.longerThanAnalysed);
    EXPECT_FALSE(capped.measurable);
    for (const BandFigure& band : capped.bands) EXPECT_FALSE(band.measurable) << band.centreHz;
    EXPECT_NEAR(capped.analysedSeconds, 2.0, 0.001);
    ASSERT_GT(capped.curveDb.size(), 300u);
    EXPECT_EQ(capped.curveDb.front(), 0.0f);
    EXPECT_NEAR(static_cast<double>(capped.curveDb.size()) * capped.curveStepSeconds, capped.analysedSeconds,
                capped.curveStepSeconds);
    for (std::size_t i = 1; i < capped.curveDb.size(); ++i) ASSERT_LE(capped.curveDb[i], capped.curveDb[i - 1]) << i;
    EXPECT_GT(capped.initialTimeGapSeconds, 0.0);
}

TEST(EngineDecayTest, ARateNoHostRunsAtHasNoFigures)
{
    for (double rate : {0.0, -48000.0, std::nan(""), 1e300})
    {
        const DecaySummary summary = measureEngineDecay(preset("Default").values, rate, 30.0, always);
        EXPECT_FALSE(summary.abandoned);
        EXPECT_FALSE(summary.measurable);
        EXPECT_EQ(summary.bands.size(), 7u);
        EXPECT_LT(summary.initialTimeGapSeconds, 0.0);
        EXPECT_TRUE(summary.curveDb.empty());
    }
}

TEST(EngineDecayTest, StopsWhenToldAndSaysSo)
{
    int polls = 0;
    const DecaySummary summary =
        measureEngineDecay(preset("Cathedral").values, 48000.0, 30.0, [&polls]() { return ++polls < 50; });
    EXPECT_TRUE(summary.abandoned);
    EXPECT_EQ(polls, 50);
}

// Waits for the worker's next result (the test's own bound on a hang is ctest's timeout).
DecaySummary nextResult(DecayWorker& worker)
{
    DecaySummary summary;
    while (!worker.takeResult(summary)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return summary;
}

TEST(DecayWorkerTest, TheNewestRequestWinsAndEachResultIsTakenOnce)
{
    DecayWorker worker;
    DecaySummary none;
    EXPECT_FALSE(worker.takeResult(none));
    // A long one, overtaken at once by a short one: only the short one comes back.
    worker.request(preset("Cathedral").values, 96000.0);
    worker.request(preset("Small Room").values, 44100.0);
    const DecaySummary small = nextResult(worker);
    EXPECT_EQ(small.sampleRate, 44100.0);
    EXPECT_EQ(small.values[parameterRegen], preset("Small Room").values[parameterRegen]);
    EXPECT_TRUE(small.measurable);
    EXPECT_FALSE(worker.takeResult(none));
    // The same request again changes nothing; a new one is measured.
    worker.request(preset("Small Room").values, 44100.0);
    worker.request(preset("Medium Room").values, 44100.0);
    const DecaySummary medium = nextResult(worker);
    EXPECT_EQ(medium.values[parameterRegen], preset("Medium Room").values[parameterRegen]);
    EXPECT_GT(medium.rt60Seconds, small.rt60Seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(worker.takeResult(none));
}

TEST(DecayWorkerTest, EndsInTheMiddleOfAMeasurementAndUnused)
{
    {
        DecayWorker unused;
    }
    DecayWorker worker(3600.0);
    // Regen 1 at the slowest clock rings for hours: the measurement runs to its hour's cap unless abandoned.
    const float endless[parameterCount] = {1.0f, 1.0f, 0.0f, 0.5f, 0.5f};
    worker.request(endless, 96000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace
} // namespace cindervault::analysis
