// A host's parameter and chunk thread against its audio thread, under
// ThreadSanitizer: setParameter, getParameter, setChunk, getChunk and the text
// requests run while both processing entries run on one instance. Any data race
// on the parameter values fails the run (TSAN_OPTIONS=halt_on_error=1). The
// values seen by the audio thread must always lie in 0..1.
#include "tests/support/raceVerdict.h"
#include "vst/CindervaultVst.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// Every opcode but the version query is answered with 0, so the instance runs without any other
// service from its host.
vst2::VstIntPtr VST_CALL host(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

} // namespace

// The main thread plays the audio thread while one writer changes and reads parameters and chunks
// on the same record. The writer has no step limit; it stops only through done.
int main()
{
    // A fixed seed makes whatever the instance draws from rand() the same in each run.
    std::srand(1);
    vst2::AudioEffect* effect = vst2::createEffectInstance(&host);
    if (effect == nullptr)
    {
        std::fprintf(stderr, "no effect instance\n");
        return 1;
    }
    vst2::AEffect* record = effect->getAeffect();
    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};

    std::thread writer(
        [&]
        {
            unsigned step = 0;
            while (!done.load())
            {
                // The remainders 13 and 5 have no common factor, so within 65 steps each index
                // meets each value, including those below 0 and above 1.
                const float value = static_cast<float>(step % 13) / 10.0f - 0.1f; // -0.1 .. 1.1
                const vst2::VstInt32 index = static_cast<vst2::VstInt32>(step % 5);
                record->setParameter(record, index, value);
                const float back = record->getParameter(record, index);
                // Written as a negated range test so that a NaN, for which both comparisons are
                // false, is counted too.
                if (!(back >= 0.0f && back <= 1.0f)) outOfRange.fetch_add(1);
                char text[vst2::kVstMaxParamStrLen + 1];
                record->dispatcher(record, vst2::effGetParamDisplay, index, 0, text, 0.0f);
                if (step % 7 == 0)
                {
                    const float chunk[5] = {value, 1.0f - value, 0.5f, value * 0.5f, 0.25f};
                    // The chunk rewrites all five parameters at once; value -0.1 also puts 1.1
                    // into the second slot.
                    record->dispatcher(record, vst2::effSetChunk, 0, sizeof chunk, const_cast<float*>(chunk), 0.0f);
                    void* data = nullptr;
                    record->dispatcher(record, vst2::effGetChunk, 0, 0, &data, 0.0f);
                }
                ++step;
            }
        });

    constexpr int frames = 256;
    std::vector<float> inL(frames, 0.25f), inR(frames, -0.25f), outL(frames), outR(frames);
    std::vector<double> dinL(frames, 0.25), dinR(frames, -0.25), doutL(frames), doutR(frames);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    double* dinputs[2] = {dinL.data(), dinR.data()};
    double* doutputs[2] = {doutL.data(), doutR.data()};
    for (int block = 0; block < 300; ++block)
    {
        // Even blocks use floats and odd blocks doubles, so each entry runs 150 times.
        if (block % 2 == 0)
            record->processReplacing(record, inputs, outputs, frames);
        else
            record->processDoubleReplacing(record, dinputs, doutputs, frames);
    }
    done.store(true);
    // Joining comes before the counter is read and before effClose, after which the record must
    // not be used.
    writer.join();

    bool finite = true;
    for (int i = 0; i < frames; ++i)
        finite = finite && std::isfinite(outL[static_cast<std::size_t>(i)]) &&
                 std::isfinite(doutR[static_cast<std::size_t>(i)]);
    record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f);
    return cindervault::testsupport::raceVerdict("the parameter thread and the audio thread", outOfRange.load(),
                                                 finite);
}
