/*
 * Passes callbacks from any thread to the one calling Drain, through a queue guarded by a mutex.
 */
#include "platform/core/MainThread.h"

#include <mutex>
#include <vector>

#include "platform/core/Log.h"

namespace pileup {

namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
}  // namespace

void MainThread::Post(std::function<void()> fn) {
    std::lock_guard lock(gMutex);
    gQueue.push_back(std::move(fn));
}

int MainThread::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(gMutex);
        // Taking the whole batch lets callbacks run unlocked, so they may Post; such work waits
        // for the next Drain.
        batch.swap(gQueue);
    }
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            // A std::exception is logged and the batch goes on.
            Log::Error(std::string("Game-thread callback failed: ") + e.what());
        }
    }
    return static_cast<int>(batch.size());
}

int MainThread::Pending() {
    std::lock_guard lock(gMutex);
    return static_cast<int>(gQueue.size());
}

}  // namespace pileup
