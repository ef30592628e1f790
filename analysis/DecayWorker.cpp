// The worker thread that measures the editor's decay; see DecayWorker.h.
#include "analysis/DecayWorker.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace cindervault::analysis
{

DecayWorker::~DecayWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot test its wait condition, miss this change and
        // then sleep through the notification.
        stopping_ = true;
    }
    wake_.notify_all();
    // Without a successful request there is no thread, and joining would throw.
    if (thread_.joinable()) thread_.join();
}

void DecayWorker::request(const float (&values)[parameterCount], double sampleRate)
{
    Request request{};
    std::copy(values, values + parameterCount, request.values);
    request.sampleRate = sampleRate;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Compared with `newest_`, not `pending_`, which is empty once the worker has taken it:
        // repeating a request already being measured does not restart it.
        if (newest_ && newest_->sampleRate == sampleRate &&
            std::equal(values, values + parameterCount, newest_->values))
            return;
        newest_ = request;
        pending_ = request;
        // From here the running measurement's `keepGoing` returns false.
        ++generation_;
        if (!thread_.joinable())
        {
            try
            {
                thread_ = std::thread([this]() { run(); });
            }
            catch (const std::system_error&)
            {
                // No thread to be had: no decay is shown, and the next request tries again.
                newest_.reset();
                // With both cleared, the same values pass the duplicate check again.
                pending_.reset();
                return;
            }
        }
    }
    wake_.notify_all();
}

bool DecayWorker::takeResult(DecaySummary& newest)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) return false;
    newest = std::move(*finished_);
    finished_.reset();
    return true;
}

void DecayWorker::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        // A request made during a measurement is not lost: `pending_` is already set, so this
        // returns without sleeping.
        wake_.wait(lock, [this]() { return stopping_ || pending_.has_value(); });
        if (stopping_) return;
        const Request request = *pending_;
        pending_.reset();
        // Read under the same lock as the request, so the two belong together.
        const std::uint64_t generation = generation_;
        lock.unlock();

        const auto keepGoing = [this, generation]() { return !stopping_ && generation_ == generation; };
        std::optional<DecaySummary> summary;
        try
        {
            summary = measureEngineDecay(request.values, request.sampleRate, capSeconds_, keepGoing);
        }
        catch (const std::bad_alloc&)
        {
            // Not enough memory for this one: nothing to show until the next request.
        }

        lock.lock();
        // Checked again under the lock, as a request may arrive after the last poll: taken at
        // generation 4, a result is dropped if the count is now 5.
        if (summary && !summary->abandoned && generation_ == generation) finished_ = std::move(summary);
    }
}

} // namespace cindervault::analysis
