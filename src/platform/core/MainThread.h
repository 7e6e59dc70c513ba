#pragma once
// Results of background work reach game code only through this queue, drained once per frame
// on the game thread (before the per-frame updates).
#include <functional>

namespace pileup {

class MainThread {
public:
    // Thread-safe: queue a callback to run on the game thread.
    static void Post(std::function<void()> fn);
    // Game thread: run everything queued so far. Returns how many ran.
    static int Drain();
    static int Pending();
};

}  // namespace pileup
