// The editor's thread against the decay worker, under ThreadSanitizer: a
// stream of requests (each overtaking the last), results taken as they come,
// and the worker ended in the middle of a measurement and before its first
// request. The worker and the analysis are built into this program,
// instrumented. Any data race fails the run (TSAN_OPTIONS=halt_on_error=1);
// every result taken must be one that was asked for, and the last request's
// must come.
#include "analysis/DecayWorker.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main()
{
    using namespace cindervault;
    int wrong = 0;
    bool lastCame = false;
    {
        analysis::DecayWorker worker(5.0);
        float values[parameterCount] = {0.1f, 0.5f, 1.0f, 0.25f, 0.5f};
        analysis::DecaySummary summary;
        for (int i = 0; i < 40; ++i)
        {
            values[parameterRegen] = 0.1f + 0.005f * static_cast<float>(i);
            worker.request(values, 22050.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
            if (worker.takeResult(summary) &&
                (summary.sampleRate != 22050.0 || summary.values[parameterRegen] > values[parameterRegen]))
                ++wrong;
        }
        for (int waited = 0; waited < 20000 && !lastCame; ++waited)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lastCame = worker.takeResult(summary) && summary.values[parameterRegen] == values[parameterRegen];
        }
        // A long one, abandoned by the destructor.
        const float slow[parameterCount] = {1.0f, 1.0f, 0.3f, 0.5f, 1.0f};
        worker.request(slow, 96000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    {
        analysis::DecayWorker unused;
    }
    if (wrong != 0 || !lastCame)
    {
        std::fprintf(stderr, "%d results that were not asked for; the last request's came: %d\n", wrong,
                     lastCame ? 1 : 0);
        return 1;
    }
    std::printf("no data race between the editor's thread and the decay worker\n");
    return 0;
}
