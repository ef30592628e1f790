// The editor's drawing alone: one full repaint of the view (controls, preset
// button, the decay panel with a measured curve) at scale 1 and at scale 2.
#include "editor/EditorView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{

using namespace cindervault;
using namespace cindervault::editor;

class FixedHost final : public EditorHost
{
public:
    float parameterValue(int index) override { return factoryPresets[6].values[index]; }
    void beginEdit(int) override {}
    void performEdit(int, float) override {}
    void endEdit(int) override {}
    void choosePreset(int) override {}
};

void fullRepaint(benchmark::State& state)
{
    FixedHost host;
    EditorView view(host, ValueText::threeDecimalsRounded, 48000.0);
    view.setScale(static_cast<double>(state.range(0)) / 2.0);
    view.tick();
    while (view.decayIsPending())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        view.tick();
    }
    for (auto _ : state)
    {
        view.invalidate();
        benchmark::DoNotOptimize(view.paint());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(view.width() * view.height());
}
// The argument is twice the scale: 2 is scale 1, 3 is 1.5, 4 is 2.
BENCHMARK(fullRepaint)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
