// The decay of the editor's current settings, measured away from the GUI and
// the audio thread: one worker thread of its own (started by the first
// request), on which measureEngineDecay runs. The newest request wins: a
// request abandons the measurement in progress, and a finished result that a
// newer request has overtaken is dropped. The caller's thread waits on a
// computation never: request() and takeResult() hold a lock only long enough
// to hand a request or a result over. It never calls the host.
#pragma once

#include "analysis/engineDecay.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace cindervault::analysis
{

class DecayWorker
{
public:
    // How far a response is followed after the impulse, in seconds: the
    // renderer's default --tail, so that what the editor calls longer than
    // analysed is what the renderer's report calls capped, and every preset
    // has its figures at every rate (the longest, 18.7 s at 44.1 kHz). At
    // 96 kHz a response that runs for most of it takes 0.26 s to measure.
    static constexpr double defaultCapSeconds = 30.0;

    explicit DecayWorker(double capSeconds = defaultCapSeconds) : capSeconds_(capSeconds) {}
    // Abandons a measurement in progress (within a block of the engine) and joins the thread.
    ~DecayWorker();

    DecayWorker(const DecayWorker&) = delete;
    DecayWorker& operator=(const DecayWorker&) = delete;

    // Asks for the decay of these values at this rate. The same values and
    // rate as the newest request change nothing.
    void request(const float (&values)[parameterCount], double sampleRate);

    // True once for each finished result (the newest request's), which is moved into `newest`.
    bool takeResult(DecaySummary& newest);

private:
    struct Request
    {
        float values[parameterCount];
        double sampleRate;
    };

    void run();

    const double capSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> newest_;  // the newest request, until one is made
    std::optional<Request> pending_; // the request the thread has not taken yet
    std::optional<DecaySummary> finished_;
    // Changed under the lock, read without it by the measurement's polls.
    std::atomic<std::uint64_t> generation_{0}; // counts the requests; a measurement of an older one stops
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace cindervault::analysis
