/*
 * Runs the delay as a coroutine on the host, so stopping the host's routines drops the callback; a
 * null host does nothing.
 */
#include "platform/core/Singleton.h"

namespace pileup::Utility {

void Delay::InvokeDelay(Component* host, std::function<void()> function, float delay) {
    if (!host) return;
    host->StartCoroutine(InvokeDelayRoutine(std::move(function), delay));
}

Routine Delay::InvokeDelayRoutine(std::function<void()> function, float delay) {
    co_await WaitForSecondsRealtime(delay);
    if (function) function();
}

}  // namespace pileup::Utility
