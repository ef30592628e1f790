// The renderer's overhead: rendering costs the plug-in's time plus file I/O
// and nothing more. BM_PluginProcessingOnly times the processing calls alone
// on 60 seconds of stereo audio held in memory; BM_RendererWholeProcess times
// the whole cindervault-render process (start, plug-in load, reading and
// writing the files) on the same audio as a WAV file, without a tail so that
// both process the same frames. BM_RendererOverhead alternates the two and
// reports the overhead in percent as the median of the pairs' ratios, in wall
// time and in processor time (all of the renderer's threads).
// BM_BatchParallelAgainstSequential renders 16 such files as one batch in
// parallel and one after the other, and reports the ratio of the two.
// BM_BatchPlanning plans batches of 1,000 and 10,000 inputs.
//
//   builds/native/bench/render/render_bench --benchmark_min_time=3
#include "tools/vsthost/VstHost.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int sampleRate = 48000;
constexpr int seconds = 60;
constexpr std::size_t frames = static_cast<std::size_t>(sampleRate) * seconds;
constexpr int blockSize = 512; // the renderer's default

// Deterministic music-like input: a decaying tone every half second plus noise.
const std::vector<float>& interleavedInput()
{
    static const std::vector<float> samples = []
    {
        std::vector<float> result(2 * frames);
        std::uint32_t noise = 1;
        for (std::size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i % (sampleRate / 2)) / sampleRate;
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
            const double tone = std::sin(2.0 * 3.14159265358979 * 220.0 * t) * std::exp(-6.0 * t);
            result[2 * i] = static_cast<float>(0.3 * tone + 0.01 * white);
            result[2 * i + 1] = static_cast<float>(0.3 * tone - 0.01 * white);
        }
        return result;
    }();
    return samples;
}

std::string scratchDirectory;

void removeScratchDirectory()
{
    if (!scratchDirectory.empty()) std::filesystem::remove_all(scratchDirectory);
}

const std::string& inputFile()
{
    static const std::string path = []
    {
        char name[] = "/tmp/cindervault-render-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        scratchDirectory = name;
        std::atexit(removeScratchDirectory);
        const std::string file = std::string(name) + "/in.wav";
        SF_INFO info = {};
        info.samplerate = sampleRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
        if (handle == nullptr) std::abort();
        sf_writef_float(handle, interleavedInput().data(), static_cast<sf_count_t>(frames));
        sf_close(handle);
        return file;
    }();
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

struct Timing
{
    double wall = 0.0;
    double cpu = 0.0;
};

double processCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The processing calls alone (the copy of each block into the channel arrays
// included, which only favours this side).
Timing pluginProcessing()
{
    std::srand(1);
    std::string error;
    std::unique_ptr<cindervault::vsthost::Plugin> plugin = cindervault::vsthost::Plugin::load(PLUGIN_PATH, error);
    if (!plugin) std::abort();
    plugin->setSampleRate(static_cast<float>(sampleRate));
    plugin->setBlockSize(blockSize);
    plugin->resume();
    plugin->dispatch(vst2::effStartProcess);
    const std::vector<float>& input = interleavedInput();
    std::vector<float> inL(blockSize), inR(blockSize), outL(blockSize), outR(blockSize);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    const double cpuBefore = processCpuSeconds();
    const auto before = std::chrono::steady_clock::now();
    for (std::size_t start = 0; start < frames; start += blockSize)
    {
        const std::size_t count = std::min<std::size_t>(blockSize, frames - start);
        for (std::size_t i = 0; i < count; ++i)
        {
            inL[i] = input[2 * (start + i)];
            inR[i] = input[2 * (start + i) + 1];
        }
        plugin->processReplacing(inputs, outputs, static_cast<vst2::VstInt32>(count));
        benchmark::DoNotOptimize(outL.data());
    }
    Timing timing;
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    timing.cpu = processCpuSeconds() - cpuBefore;
    plugin->dispatch(vst2::effStopProcess);
    return timing;
}

void BM_PluginProcessingOnly(benchmark::State& state)
{
    interleavedInput();
    for (auto _ : state) state.SetIterationTime(pluginProcessing().wall);
}
BENCHMARK(BM_PluginProcessingOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole process: its wall time, and the processor time of all its threads.
Timing rendererProcess()
{
    const std::string input = inputFile();
    const std::string output = std::filesystem::path(input).parent_path() / "out.wav";
    // The previous run's output goes first, off the clock: replacing it would
    // time the file system freeing 23 MB (on a volume mounted with discard,
    // a wait of its own), which is not the renderer's work.
    std::filesystem::remove(output);
    const auto before = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        execl(RENDERER_PATH, RENDERER_PATH, input.c_str(), output.c_str(), "--force", "--tail", "0", "--quiet",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    Timing timing;
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    timing.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) timing.wall = -1.0;
    return timing;
}

void BM_RendererWholeProcess(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double elapsed = rendererProcess().wall;
        if (elapsed < 0.0)
        {
            state.SkipWithError("cindervault-render failed");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_RendererWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// The two, alternated so that both see the same machine (this one is shared
// and its speed drifts), compared by their fastest runs.
void BM_RendererOverhead(benchmark::State& state)
{
    std::vector<double> wallRatios, cpuRatios, wholeWalls, pluginWalls;
    for (auto _ : state)
    {
        const Timing whole = rendererProcess();
        const Timing plugin = pluginProcessing();
        if (whole.wall < 0.0)
        {
            state.SkipWithError("cindervault-render failed");
            break;
        }
        wallRatios.push_back(whole.wall / plugin.wall);
        cpuRatios.push_back(whole.cpu / plugin.cpu);
        wholeWalls.push_back(whole.wall);
        pluginWalls.push_back(plugin.wall);
        state.SetIterationTime(whole.wall);
    }
    if (wallRatios.empty()) return;
    // Each pair ran back to back; the median of the pairs' ratios is steady
    // where the machine's speed drifts between pairs.
    state.counters["whole_ms"] = median(wholeWalls) * 1000.0;
    state.counters["plugin_only_ms"] = median(pluginWalls) * 1000.0;
    state.counters["overhead_pct"] = (median(wallRatios) - 1.0) * 100.0;
    state.counters["cpu_overhead_pct"] = (median(cpuRatios) - 1.0) * 100.0;
    state.counters["realtime_x"] = seconds / median(wholeWalls);
}
BENCHMARK(BM_RendererOverhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A batch of 16 one-minute files: rendered in parallel (-j, one job per core
// by default) against one after the other (-j 1), alternated, compared by
// the median of the pairs' ratios.
constexpr int batchFiles = 16;

const std::vector<std::string>& batchInputs()
{
    static const std::vector<std::string> paths = []
    {
        const std::filesystem::path directory = std::filesystem::path(inputFile()).parent_path();
        std::vector<std::string> result;
        for (int i = 0; i < batchFiles; ++i)
        {
            const std::filesystem::path copy = directory / ("take" + std::to_string(i) + ".wav");
            std::filesystem::copy_file(inputFile(), copy, std::filesystem::copy_options::overwrite_existing);
            result.push_back(copy.string());
        }
        std::filesystem::create_directories(directory / "batch");
        return result;
    }();
    return paths;
}

double batchProcess(const char* jobs)
{
    const std::string outDir = (std::filesystem::path(inputFile()).parent_path() / "batch").string();
    std::vector<std::string> arguments = {RENDERER_PATH, "--out-dir", outDir, "-j",     jobs,
                                          "--force",     "--tail",    "0",    "--quiet"};
    for (const std::string& input : batchInputs()) arguments.push_back(input);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto before = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        execv(RENDERER_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}

void BM_BatchParallelAgainstSequential(benchmark::State& state)
{
    const std::string jobs = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    batchInputs();
    std::vector<double> ratios, parallelWalls, sequentialWalls;
    for (auto _ : state)
    {
        const double parallel = batchProcess(jobs.c_str());
        const double sequential = batchProcess("1");
        if (parallel < 0.0 || sequential < 0.0)
        {
            state.SkipWithError("cindervault-render failed");
            break;
        }
        ratios.push_back(parallel / sequential);
        parallelWalls.push_back(parallel);
        sequentialWalls.push_back(sequential);
        state.SetIterationTime(parallel);
    }
    if (ratios.empty()) return;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["parallel_ms"] = median(parallelWalls) * 1000.0;
    state.counters["sequential_ms"] = median(sequentialWalls) * 1000.0;
    state.counters["parallel_over_sequential"] = median(ratios);
}
BENCHMARK(BM_BatchParallelAgainstSequential)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Planning a batch alone: N inputs (links to one short file) whose outputs
// all exist already, so that every one is named, checked and refused before
// anything renders. The whole process, per input; it grows linearly with N.
void BM_BatchPlanning(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const std::filesystem::path directory =
        std::filesystem::path(inputFile()).parent_path() / ("plan" + std::to_string(count));
    std::vector<std::string> arguments = {RENDERER_PATH, "--quiet", "--out-dir", (directory / "wet").string()};
    std::filesystem::create_directories(directory / "wet");
    for (int i = 0; i < count; ++i)
    {
        const std::filesystem::path input = directory / ("in" + std::to_string(i) + ".wav");
        std::error_code ignored;
        std::filesystem::create_symlink(inputFile(), input, ignored);
        std::FILE* taken = std::fopen((directory / "wet" / ("in" + std::to_string(i) + "-wet.wav")).c_str(), "w");
        if (taken != nullptr) std::fclose(taken);
        arguments.push_back(input.string());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state)
    {
        const auto before = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0)
        {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            execv(RENDERER_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 6)
        {
            state.SkipWithError("cindervault-render did not refuse every output");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchPlanning)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
