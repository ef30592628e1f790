// A host's main thread against its audio thread, under ThreadSanitizer: value
// flushes, reads, texts and state saves and loads run on one thread while the
// other processes blocks with parameter events, in both sample sizes, on one
// instance. The plug-in is linked in (entry and instance built into this
// program, instrumented) and reached through clap_entry like any host would.
// Any data race fails the run (TSAN_OPTIONS=halt_on_error=1); the values read
// back must always lie in 0..1 and the output must stay finite.
#include "clap/abi/ClapAbi.h"
#include "tests/support/raceVerdict.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" const clap::clap_plugin_entry clap_entry;

namespace
{

// A list of one parameter value event, or none.
struct OneEvent
{
    clap::clap_event_param_value event{};
    bool present = false;
    clap::clap_input_events list{this, &OneEvent::size, &OneEvent::get};

    static std::uint32_t CLAP_ABI size(const clap::clap_input_events* l)
    {
        return static_cast<const OneEvent*>(l->ctx)->present ? 1u : 0u;
    }
    static const clap::clap_event_header* CLAP_ABI get(const clap::clap_input_events* l, std::uint32_t)
    {
        return &static_cast<const OneEvent*>(l->ctx)->event.header;
    }
    void set(std::uint32_t time, clap::clap_id id, double value)
    {
        event.header = {sizeof event, time, clap::coreEventSpaceId, clap::eventParamValue, 0};
        event.param_id = id;
        event.note_id = -1;
        event.port_index = event.channel = event.key = -1;
        event.value = value;
        present = true;
    }
};

struct Bytes
{
    std::uint8_t data[32] = {};
    std::size_t size = 0;
    std::size_t position = 0;
};

std::int64_t CLAP_ABI writeBytes(const clap::clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto* bytes = static_cast<Bytes*>(stream->ctx);
    const std::uint64_t n = size < 7 ? size : 7; // in pieces, as some hosts do
    if (bytes->size + n > sizeof bytes->data) return -1;
    std::memcpy(bytes->data + bytes->size, buffer, static_cast<std::size_t>(n));
    bytes->size += static_cast<std::size_t>(n);
    return static_cast<std::int64_t>(n);
}

std::int64_t CLAP_ABI readBytes(const clap::clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto* bytes = static_cast<Bytes*>(stream->ctx);
    std::uint64_t n = bytes->size - bytes->position;
    if (n > size) n = size;
    if (n > 3) n = 3;
    std::memcpy(buffer, bytes->data + bytes->position, static_cast<std::size_t>(n));
    bytes->position += static_cast<std::size_t>(n);
    return static_cast<std::int64_t>(n);
}

const void* CLAP_ABI noExtension(const clap::clap_host*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap::clap_host*) {}

} // namespace

int main()
{
    const clap::clap_host host = {
        clap::interfaceVersion, nullptr, "tsan", "", "", "1", noExtension, noRequest, noRequest, noRequest};
    std::srand(1);
    if (!clap_entry.init("tsan_test")) return 1;
    const auto* factory = static_cast<const clap::clap_plugin_factory*>(clap_entry.get_factory(clap::pluginFactoryId));
    const clap::clap_plugin* plugin =
        factory->create_plugin(factory, &host, factory->get_plugin_descriptor(factory, 0)->id);
    if (plugin == nullptr || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, 256))
    {
        std::fprintf(stderr, "no running instance\n");
        return 1;
    }
    const auto* params = static_cast<const clap::clap_plugin_params*>(plugin->get_extension(plugin, clap::extParams));
    const auto* state = static_cast<const clap::clap_plugin_state*>(plugin->get_extension(plugin, clap::extState));
    const auto* tail = static_cast<const clap::clap_plugin_tail*>(plugin->get_extension(plugin, clap::extTail));

    std::atomic<bool> done{false};
    std::atomic<unsigned> mainSteps{0};
    std::atomic<int> outOfRange{0};
    std::thread mainThread(
        [&]
        {
            unsigned step = 0;
            OneEvent change;
            while (!done.load())
            {
                const double value = static_cast<double>(step % 13) / 10.0 - 0.1; // -0.1 .. 1.1
                const clap::clap_id id = step % 5;
                change.set(0, id, step % 11 == 0 ? std::nan("") : value);
                params->flush(plugin, &change.list, nullptr);
                double back = -1.0;
                params->get_value(plugin, id, &back);
                if (!(back >= 0.0 && back <= 1.0)) outOfRange.fetch_add(1);
                char text[256];
                params->value_to_text(plugin, id, back, text, sizeof text);
                if (step % 7 == 0)
                {
                    Bytes bytes;
                    clap::clap_ostream out{&bytes, writeBytes};
                    clap::clap_istream in{&bytes, readBytes};
                    if (state->save(plugin, &out)) state->load(plugin, &in);
                }
                mainSteps.store(++step);
            }
        });

    constexpr std::uint32_t frames = 256;
    std::vector<float> inL(frames, 0.25f), inR(frames, -0.25f), outL(frames), outR(frames);
    std::vector<double> dinL(frames, 0.25), dinR(frames, -0.25), doutL(frames), doutR(frames);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    double* dinputs[2] = {dinL.data(), dinR.data()};
    double* doutputs[2] = {doutL.data(), doutR.data()};
    bool finite = plugin->start_processing(plugin);
    OneEvent automation;
    // The two threads overlap for the whole run: processing starts once the
    // main thread is busy and goes on until it has done a fair share of work.
    while (mainSteps.load() == 0) std::this_thread::yield();
    for (std::uint32_t block = 0; (block < 300 || mainSteps.load() < 2000) && finite; ++block)
    {
        const bool dual = block % 2 == 1;
        clap::clap_audio_buffer in{dual ? nullptr : inputs, dual ? dinputs : nullptr, 2, 0, 0};
        clap::clap_audio_buffer out{dual ? nullptr : outputs, dual ? doutputs : nullptr, 2, 0, 0};
        automation.set(block % frames, block % 5, static_cast<double>(block % 9) / 8.0);
        const clap::clap_process process = {
            static_cast<std::int64_t>(block * frames), frames, nullptr, &in, &out, 1, 1, &automation.list, nullptr};
        finite = plugin->process(plugin, &process) == clap::processContinue;
        tail->get(plugin);
        for (std::uint32_t i = 0; i < frames && finite; ++i)
            finite = dual ? std::isfinite(doutL[i]) && std::isfinite(doutR[i])
                          : std::isfinite(outL[i]) && std::isfinite(outR[i]);
    }
    plugin->stop_processing(plugin);
    done.store(true);
    mainThread.join();
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    clap_entry.deinit();
    return cindervault::testsupport::raceVerdict("the main thread and the audio thread", outOfRange.load(), finite);
}
