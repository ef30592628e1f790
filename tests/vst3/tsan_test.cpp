// A host's edit thread against its audio thread, under ThreadSanitizer: the
// controller's parameter calls and texts, the component's state loads and
// saves, the controller's component state and the tail query run while one
// instance processes 32- and 64-bit blocks carrying parameter changes on
// another thread. Any data race fails the run (TSAN_OPTIONS=halt_on_error=1).
// The values both sides read back must always lie in 0..1.
#include "tests/support/raceVerdict.h"
#include "tools/vst3host/Vst3Host.h"
#include "vst3/factory.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using cindervault::vst3host::Instance;
using cindervault::vst3host::MemoryStream;
using cindervault::vst3host::ParameterChanges;

// NaN fails both comparisons, so a value that is not a number counts as out of range too.
bool inRange(double value) { return value >= 0.0 && value <= 1.0; }

} // namespace

int main()
{
    // The seed is set before the instance is created, so whatever creation draws from rand() is
    // the same in each run.
    std::srand(1);
    vst3::IPluginFactory& factory = *cindervault::pluginFactory();
    vst3::PClassInfo info{};
    std::string error;
    // The error text is filled by a failed create. If the class info itself is refused, create is
    // not called and the text stays empty.
    std::unique_ptr<Instance> instance =
        factory.getClassInfo(0, &info) == vst3::kResultOk ? Instance::create(factory, info.cid, error) : nullptr;
    if (!instance)
    {
        std::fprintf(stderr, "no instance: %s\n", error.c_str());
        return 1;
    }
    instance->component().initialize(nullptr);
    instance->controller().initialize(nullptr);
    // The last argument agrees with the 256 frames of the blocks below. The setup names 64-bit
    // samples, although every other block is sent as 32-bit.
    if (cindervault::vst3host::activate(*instance, 48000.0, vst3::kSample64, 256) != vst3::kResultOk)
    {
        std::fprintf(stderr, "activation failed\n");
        return 1;
    }

    // Both threads touch these two, so they are atomic; plain variables would themselves be a race
    // and fail the run.
    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};
    std::thread editor(
        [&]
        {
            vst3::IComponent& component = instance->component();
            vst3::IEditController& controller = instance->controller();
            unsigned step = 0;
            while (!done.load())
            {
                const double value = static_cast<double>(step % 13) / 10.0 - 0.1; // -0.1 .. 1.1
                // 5 and 13 share no factor, so 65 steps bring each parameter together with each of
                // the 13 values, including the two outside 0..1.
                const auto id = static_cast<vst3::ParamID>(step % 5);
                controller.setParamNormalized(id, value);
                if (!inRange(controller.getParamNormalized(id))) outOfRange.fetch_add(1);
                vst3::String128 text{};
                controller.getParamStringByValue(id, value, text);
                // It starts out of range, so an accepted text that leaves the value unwritten is
                // counted as well.
                vst3::ParamValue back = -1.0;
                if (controller.getParamValueByString(id, text, back) == vst3::kResultOk && !inRange(back))
                    outOfRange.fetch_add(1);
                if (step % 7 == 0)
                {
                    const float values[5] = {static_cast<float>(value), static_cast<float>(1.0 - value), 0.5f,
                                             static_cast<float>(value * 0.5), 0.25f};
                    std::vector<std::uint8_t> bytes(sizeof values);
                    std::memcpy(bytes.data(), values, sizeof values);
                    MemoryStream load(bytes);
                    component.setState(&load);
                    MemoryStream save;
                    component.getState(&save);
                    // The component has just written to this stream, so it goes back to the start
                    // before the controller reads the same bytes.
                    save.rewind();
                    controller.setComponentState(&save);
                    instance->processor().getTailSamples();
                }
                ++step;
            }
        });

    constexpr int frames = 256;
    std::vector<float> left(frames, 0.25f), right(frames, -0.25f);
    std::vector<double> leftDouble(frames, 0.25), rightDouble(frames, -0.25);
    float* const channels[2] = {left.data(), right.data()};
    double* const channelsDouble[2] = {leftDouble.data(), rightDouble.data()};
    ParameterChanges changes;
    bool finite = true;
    for (int block = 0; block < 300; ++block)
    {
        changes.clear();
        // The offset stays inside the block and the value runs from 0 to 1.25. Block 10, for
        // example, sends 10 / 8 = 1.25 to parameter 0 at frame 10.
        changes.add(static_cast<vst3::ParamID>(block % 5), block % frames, static_cast<double>(block % 11) / 8.0);
        // In place, as hosts process; each block names its own sample size.
        if (block % 2 == 0)
            cindervault::vst3host::processStereo(instance->processor(), channelsDouble, channelsDouble, frames,
                                                 &changes);
        else
            cindervault::vst3host::processStereo(instance->processor(), channels, channels, frames, &changes);
        // The flag is sticky, so one bad block is remembered to the end. One sample of each buffer
        // pair is looked at, since blocks alternate between them.
        finite = finite && std::isfinite(left[0]) && std::isfinite(rightDouble[frames - 1]);
    }
    // The editor loops until it sees this flag, so it must be set before the join, which would
    // otherwise wait forever. The instance may be deactivated and terminated after the join, when
    // no other thread uses it.
    done.store(true);
    editor.join();

    cindervault::vst3host::deactivate(*instance);
    instance->controller().terminate();
    instance->component().terminate();
    instance.reset();
    return cindervault::testsupport::raceVerdict("the edit thread and the audio thread", outOfRange.load(), finite);
}
