// The editor as a host runs it, under a private X server: what an idle editor
// costs, and what an open, animating editor costs the audio thread.
//
//   builds/native/bench/editor_host_bench [--benchmark_filter=...]
//
// IdleEditor: the VST 3 editor attached to a window of ours and served by a
// run loop on this thread for 10 s while nothing changes (after a second for
// the first decay to be drawn). Counted: the editor's blits (XPutImage calls,
// caught here on their way to Xlib) and the process's CPU time (all its
// threads, the decay worker's included) as a share of one core.
//
// AudioThread: the CLAP plug-in processing 256-frame blocks at 48 kHz on an
// audio thread of its own, paced as a sound card would (a block every 5.3 ms),
// Regen automated in every block, in rounds of a second that alternate
// between no editor and the editor open on this thread following the
// automation (redrawing its knob and measuring each new decay on its worker).
// Measured: the audio thread's own CPU time per block, the medians of each
// kind, and the median of the pairs' ratios.
#include "tests/support/xSession.h"
#include "tools/claphost/ClapHost.h"
#include "tools/vst3host/Vst3Host.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

std::atomic<long> blits{0};

} // namespace

// Interposed on Xlib for the plug-in, which is loaded after this program and
// so finds this definition first; the real call follows.
extern "C" int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY,
                         int destinationX, int destinationY, unsigned width, unsigned height)
{
    using Real = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XPutImage"));
    ++blits;
    return real(display, drawable, gc, image, sourceX, sourceY, destinationX, destinationY, width, height);
}

namespace
{

using namespace std::chrono_literals;
using cindervault::testsupport::HostLoop;
using cindervault::testsupport::HostWindow;
using cindervault::testsupport::XServer;

XServer& server()
{
    static XServer instance;
    return instance;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void IdleEditor(benchmark::State& state)
{
    using namespace cindervault::vst3host;
    if (!server().running()) return state.SkipWithError("no Xvfb");
    std::string error;
    auto module = Module::open(CINDERVAULT_VST3_BUNDLE, error);
    if (!module) return state.SkipWithError(error.c_str());
    vst3::PClassInfo info{};
    module->factory()->getClassInfo(0, &info);
    auto instance = Instance::create(*module->factory(), info.cid, error);
    HostApplication application;
    EditRecorder handler;
    instance->component().initialize(&application);
    instance->controller().initialize(&application);
    instance->controller().setComponentHandler(&handler);
    PlugFrame frame;
    HostWindow window(600, 320);
    vst3::IPlugView* view = instance->controller().createView("editor");
    view->setFrame(&frame);
    if (view->attached(reinterpret_cast<void*>(window.id()), vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk)
        return state.SkipWithError("not attached");
    HostLoop loop(
        [&](std::vector<HostLoop::Watch>& watches, std::vector<HostLoop::Timer>& timers)
        {
            watches.clear();
            timers.clear();
            for (const PlugFrame::Watch& w : frame.watches())
                watches.push_back({w.fd, [w] { w.handler->onFDIsSet(w.fd); }});
            for (const PlugFrame::Timer& t : frame.timers())
                timers.push_back({static_cast<int>(t.milliseconds), [t] { t.handler->onTimer(); }});
        });
    loop.run(1000ms); // the first decay, drawn
    for (auto _ : state)
    {
        const long blitsBefore = blits.load();
        const double cpuBefore = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int ticksBefore = loop.timerCalls();
        loop.run(10s);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["repaints"] = static_cast<double>(blits.load() - blitsBefore);
        state.counters["timer_calls"] = static_cast<double>(loop.timerCalls() - ticksBefore);
        state.counters["cpu_percent_of_a_core"] = 100.0 * (processSeconds() - cpuBefore) / wall;
    }
    view->removed();
    view->setFrame(nullptr);
    view->release();
    instance->controller().setComponentHandler(nullptr);
    instance->component().terminate();
    instance->controller().terminate();
}
BENCHMARK(IdleEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The audio thread's CPU time per block over one round (paced blocks, Regen
// automated each block), the host's loop serving the editor meanwhile if it
// is open.
double audioRound(cindervault::claphost::Instance& instance, HostLoop& loop, int blocks)
{
    using namespace cindervault::claphost;
    constexpr int frames = 256;
    const auto blockPeriod = std::chrono::microseconds(1000000 * frames / 48000);
    std::vector<float> input(frames);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (int i = 0; i < frames; ++i)
        input[static_cast<std::size_t>(i)] = std::sin(0.05f * static_cast<float>(i)) * 0.25f;
    std::atomic<bool> done{false};
    double audioSeconds = 0.0;
    std::thread audio(
        [&]
        {
            EventList automation;
            const float* const in[2] = {input.data(), input.data()};
            float* const out[2] = {left.data(), right.data()};
            auto due = std::chrono::steady_clock::now();
            for (int block = 0; block < blocks; ++block)
            {
                std::this_thread::sleep_until(due);
                due += blockPeriod;
                automation.clear();
                automation.addValue(0, 0, 0.3 + 0.6 * std::fabs(std::sin(block * 0.01)));
                const double before = threadSeconds();
                instance.process(in, out, frames, &automation);
                audioSeconds += threadSeconds() - before;
            }
            done = true;
        });
    while (!done) loop.run(30ms);
    audio.join();
    return audioSeconds / blocks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds alternate: one without the editor, one with it opened for the
// round, so that both see the machine as it is at the time; the ratio is the
// median of the pairs' ratios (1: the editor costs the audio thread nothing).
void AudioThread(benchmark::State& state)
{
    using namespace cindervault::claphost;
    if (!server().running()) return state.SkipWithError("no Xvfb");
    std::string error;
    auto module = Module::load(CINDERVAULT_CLAP_PLUGIN, error);
    if (!module) return state.SkipWithError(error.c_str());
    Host host;
    auto instance = Instance::create(*module, host, "com.brackenfold.cindervault", error);
    if (!instance || !instance->activate(48000.0) || !instance->startProcessing())
        return state.SkipWithError("no instance");
    const clap::clap_plugin* plugin = &instance->plugin();
    const clap::clap_plugin_gui& gui = *instance->gui();
    HostWindow window(600, 320);
    const auto* fdCalls =
        static_cast<const clap::clap_plugin_posix_fd_support*>(plugin->get_extension(plugin, clap::extPosixFdSupport));
    const auto* timerCalls =
        static_cast<const clap::clap_plugin_timer_support*>(plugin->get_extension(plugin, clap::extTimerSupport));
    HostLoop loop(
        [&](std::vector<HostLoop::Watch>& watches, std::vector<HostLoop::Timer>& timers)
        {
            watches.clear();
            timers.clear();
            for (const Host::Descriptor& d : host.descriptors())
                watches.push_back({d.fd, [=] { fdCalls->on_fd(plugin, d.fd, clap::posixFdRead); }});
            for (const Host::Timer& t : host.timers())
                timers.push_back({static_cast<int>(t.periodMilliseconds), [=] { timerCalls->on_timer(plugin, t.id); }});
        });
    constexpr int blocksPerRound = 188; // a second of audio, in real time
    constexpr int pairs = 9;
    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> ratios;
    long repaints = 0;
    for (auto _ : state)
    {
        for (int pair = 0; pair < pairs; ++pair)
        {
            without.push_back(audioRound(*instance, loop, blocksPerRound));
            clap::clap_window parent{};
            parent.api = clap::windowApiX11;
            parent.x11 = window.id();
            if (!gui.create(plugin, clap::windowApiX11, false) || !gui.set_parent(plugin, &parent) || !gui.show(plugin))
                return state.SkipWithError("no editor");
            const long blitsBefore = blits.load();
            with.push_back(audioRound(*instance, loop, blocksPerRound));
            repaints += blits.load() - blitsBefore;
            gui.destroy(plugin);
            ratios.push_back(with.back() / without.back());
        }
    }
    state.counters["us_per_block_without"] = median(without) * 1e6;
    state.counters["us_per_block_with_editor"] = median(with) * 1e6;
    state.counters["ratio_median"] = median(ratios);
    state.counters["repaints_per_round"] = static_cast<double>(repaints) / pairs;
}
BENCHMARK(AudioThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
